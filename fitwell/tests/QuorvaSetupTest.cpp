// quorva-setup, what an administrator runs: it makes the one shared data
// folder when asked (group users, sticky, no inherited access list) and
// installs the station's udev rules when asked.
#include "AclTestSupport.h"
#include "ProgramRun.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

// QV_BIN_DIR must be a string literal, since it is joined to "/quorva-setup" at compile time. The
// tests run the built program rather than a library call.
const std::string kProgram = QV_BIN_DIR "/quorva-setup";

// Uses lstat, so a symbolic link is described as itself and not as its target. On failure it
// records a test failure naming the path and returns the zeroed struct.
struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Run twice, and once over a folder an earlier version made (its default
// access list let the group change every file made in it).
TEST(QuorvaSetup, MakesTheSharedFolderSticky) {
    qvtest::TemporaryFolder root;
    // Skips when the temporary folder has no access-list support. This is checked before the group
    // and root requirements.
    if (const std::optional<std::string> reason = fitwell::testsupport::MissingAclSupport(root.Path()))
        GTEST_SKIP() << *reason;
    const struct group* users = getgrnam("users");
    if (users == nullptr || geteuid() != 0)
        GTEST_SKIP() << "needs the group \"users\" and root";
    qvtest::ScopedEnvironment shared("QV_COMMON_APPDATA", root.Path().c_str());
    const std::string folder = root.File("Tollwick/Quorva");
    qvtest::writeWholeFile(folder + "/control/.keep", "");
    // Gives the folder and control a default entry for users beforehand. The runs must therefore
    // remove existing default entries, not merely avoid adding them.
    ASSERT_EQ(system(("setfacl -m d:g:users:rw " + folder + " " + folder + "/control").c_str()), 0);

    // The second run starts from the first run's result. The program must succeed and report the
    // same again over a folder it already set up.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        qvtest::ProgramResult result = qvtest::RunProgram(kProgram, {"--shared"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(folder + ": shared with the group users"), std::string::npos) << result.out;
        for (const std::string& path : {folder, folder + "/control", folder + "/flash", folder + "/pages"}) {
            SCOPED_TRACE(path);
            const struct stat info = statOf(path);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            // 03775 is setgid and sticky plus rwxrwxr-x. Setgid on a directory makes entries
            // created in it take its group, which the st_gid check pairs with.
            EXPECT_EQ(info.st_mode & 07777, 03775u);
            EXPECT_EQ(info.st_gid, users->gr_gid);
            EXPECT_EQ(fitwell::testsupport::Getfacl(path).find("default:"), std::string::npos)
                << "nothing made in it is the group's to change";
        }
        // The parent must stay 0755, so only Quorva and its three subfolders are opened to the
        // group.
        EXPECT_EQ(statOf(root.File("Tollwick")).st_mode & 07777, 0755u);
    }
}

// The rules go where libFitwell installs them (a test folder here), from the
// copy that sits with the libraries.
TEST(QuorvaSetup, InstallsTheUdevRulesWhenAsked) {
    qvtest::TemporaryFolder root;
    qvtest::ScopedEnvironment shared("QV_COMMON_APPDATA", root.File("appdata").c_str());
    qvtest::ScopedEnvironment rulesFolder("QV_UDEV_RULES_DIR", root.File("rules.d").c_str());
    qvtest::ScopedEnvironment sysfs("QV_SYSFS_ROOT", root.File("sys").c_str());
    // "true" exits 0 without doing anything, so applying rules succeeds without touching the real
    // udev.
    qvtest::ScopedEnvironment udevadm("QV_UDEVADM", "true");
    // Writing a placeholder file is what creates rules.d before the run.
    qvtest::writeWholeFile(root.File("rules.d/.keep"), "");

    qvtest::ProgramResult result = qvtest::RunProgram(kProgram, {"--udev-rules"});
    EXPECT_NE(result.out.find("udev rules are installed"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(qvtest::readWholeFile(root.File("rules.d/70-quorva-station.rules")),
              qvtest::readWholeFile(QV_SOURCE_DIR "/fitwell/70-quorva-station.rules"));
    struct stat info {};
    // lstat must fail on appdata/Tollwick, showing that --udev-rules alone makes no shared folder.
    EXPECT_NE(lstat(root.File("appdata/Tollwick").c_str(), &info), 0) << "no shared folder unless asked";
}

TEST(QuorvaSetup, RefusesWhatItCannotDo) {
    qvtest::TemporaryFolder root;
    qvtest::ScopedEnvironment shared("QV_COMMON_APPDATA", root.Path().c_str());
    qvtest::writeWholeFile(root.File("elsewhere/.keep"), "");
    // Tollwick is a symbolic link to another folder, so the --shared case must refuse it rather
    // than create Quorva through it.
    ASSERT_EQ(symlink(root.File("elsewhere").c_str(), root.File("Tollwick").c_str()), 0);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, 2, "quorva-setup: nothing to do: name --shared, --udev-rules or both"},
        {{"extra"}, 2, "unexpected argument 'extra'"},
        {{"--shared"}, 1, "a link or a file in its place is refused"},
    };
    // Usage errors must exit 2 and the refused link must exit 1. Each message is looked for
    // anywhere in stderr.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        qvtest::ProgramResult result = qvtest::RunProgram(kProgram, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    struct stat info {};
    EXPECT_NE(lstat(root.File("elsewhere/Quorva").c_str(), &info), 0) << "nothing was made through the link";
}

} // namespace
