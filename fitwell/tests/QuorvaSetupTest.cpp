// quorva-setup, the program the package runs after installing: it makes the
// shared data folder open to the group users and fills it with the default
// data, keeping what was changed since, and installs the station's udev rules
// when asked.
#include "AclTestSupport.h"
#include "ProgramRun.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <grp.h>

#include <optional>
#include <string>

namespace {

const std::string kProgram = QV_BIN_DIR "/quorva-setup";
const std::string kDefaults = QV_SOURCE_DIR "/data";

TEST(QuorvaSetup, MakesTheSharedFolderAndFillsItOnce) {
    qvtest::TemporaryFolder root;
    if (const std::optional<std::string> reason = fitwell::testsupport::MissingAclSupport(root.Path()))
        GTEST_SKIP() << *reason;
    const struct group* users = getgrnam("users");
    if (users == nullptr)
        GTEST_SKIP() << "this system has no group \"users\"";
    qvtest::ScopedEnvironment shared("QV_COMMON_APPDATA", root.Path().c_str());
    const std::string folder = root.File("Tollwick/Quorva");

    qvtest::ProgramResult first = qvtest::RunProgram(kProgram, {"--defaults", kDefaults});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find(folder + ": "), std::string::npos) << first.out;
    EXPECT_EQ(qvtest::readWholeFile(folder + "/control/errors.xml"),
              qvtest::readWholeFile(kDefaults + "/control/errors.xml"));
    const std::string usersEntry = "group:" + std::to_string(users->gr_gid) + ":rw";
    EXPECT_NE(fitwell::testsupport::Getfacl(folder).find(usersEntry), std::string::npos);
    EXPECT_NE(fitwell::testsupport::Getfacl(folder + "/control/errors.xml").find(usersEntry), std::string::npos)
        << "the copies inherit the folder's access list";

    qvtest::writeWholeFile(folder + "/control/base.config.xml", "<configuration/>");
    qvtest::ProgramResult second = qvtest::RunProgram(kProgram, {"--defaults", kDefaults});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("0 files copied, 0 renewed, 1 kept"), std::string::npos) << second.out;
    EXPECT_EQ(qvtest::readWholeFile(folder + "/control/base.config.xml"), "<configuration/>");
}

// The rules go where libFitwell installs them (a test folder here), from the
// copy that sits with the libraries.
TEST(QuorvaSetup, InstallsTheUdevRulesWhenAsked) {
    qvtest::TemporaryFolder root;
    qvtest::ScopedEnvironment shared("QV_COMMON_APPDATA", root.File("appdata").c_str());
    qvtest::ScopedEnvironment rulesFolder("QV_UDEV_RULES_DIR", root.File("rules.d").c_str());
    qvtest::ScopedEnvironment sysfs("QV_SYSFS_ROOT", root.File("sys").c_str());
    qvtest::ScopedEnvironment udevadm("QV_UDEVADM", "true");
    qvtest::writeWholeFile(root.File("rules.d/.keep"), "");

    qvtest::ProgramResult result = qvtest::RunProgram(kProgram, {"--defaults", kDefaults, "--udev-rules"});
    EXPECT_NE(result.out.find("udev rules are installed"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(qvtest::readWholeFile(root.File("rules.d/70-quorva-station.rules")),
              qvtest::readWholeFile(QV_SOURCE_DIR "/fitwell/70-quorva-station.rules"));
}

TEST(QuorvaSetup, RefusesWhatItCannotDo) {
    qvtest::TemporaryFolder root;
    qvtest::ScopedEnvironment shared("QV_COMMON_APPDATA", root.Path().c_str());
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        // A build tree has no installed defaults.
        {{}, 2, "quorva-setup: no installed default data here; name it with --defaults"},
        {{"--defaults", root.File("none")}, 1, "no default data at"},
        {{"extra"}, 2, "unexpected argument 'extra'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        qvtest::ProgramResult result = qvtest::RunProgram(kProgram, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
