// InstallDriver through dlopen, on a fake sysfs tree, rules folder and udevadm:
// the station's rules are installed and applied to connected stations, or only
// installed when none is connected.
#include "FakeMachine.h"
#include "FitwellLibrary.h"
#include "StationDevices.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <regex>
#include <string>

namespace fitwell::testsupport {
namespace {

// The installed file's name. ExpectRulesInstalled and the replacement tests require the rules
// folder to hold exactly this one entry after a successful InstallDriver.
constexpr char kRulesName[] = "70-quorva-station.rules";

// The station's identifiers in the order the installer must try them.
const char* const kStationIds[] = {"USB\\VID_5A1D&PID_0001", "USB\\VID_5A1D&PID_0002", "USB\\VID_1D5A&PID_0100",
                                   "USB\\VID_1D5A&PID_0200"};

// m_library is a reference taken from FitwellLibrary::Shared(), while m_machine is a plain member,
// so each test starts from its own fake machine with no devices, rules or udevadm calls.
class InstallDriverTest : public testing::Test {
protected:
    // An ASSERT in SetUp ends the test, so no test body calls InstallDriver when the library
    // failed to load.
    void SetUp() override { ASSERT_TRUE(m_library.IsLoaded()); }

    // Runs InstallDriver and keeps what it printed in m_messages.
    int Install(const char* rulesFile) {
        // Capturing stderr around only this call makes m_messages hold exactly what InstallDriver
        // printed. The tests compare it whole, for example an empty string on success.
        testing::internal::CaptureStderr();
        const int result = m_library.InstallDriver(rulesFile);
        m_messages = testing::internal::GetCapturedStderr();
        return result;
    }

    // Checks what a successful install must leave: only kRulesName in the folder, bytes equal to
    // the source rules file, and permission bits of exactly 0644. The 07777 mask drops only the
    // file-type bits, so a setuid, setgid or sticky bit would also fail.
    void ExpectRulesInstalled() {
        EXPECT_EQ(m_machine.InstalledRules(), std::vector<std::string>{kRulesName});
        const std::string installed = m_machine.RulesFolder() + "/" + kRulesName;
        EXPECT_EQ(qvtest::readWholeFile(installed), qvtest::readWholeFile(QV_STATION_RULES));
        struct stat status {};
        ASSERT_EQ(stat(installed.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0644u);
    }

    FitwellLibrary& m_library = FitwellLibrary::Shared();
    FakeMachine m_machine;
    std::string m_messages;
};

// Null and empty paths both return -1 with the same message. A device matching the first
// identifier is connected, so even with a station present nothing is written and udevadm is not
// run.
TEST_F(InstallDriverTest, NoPathShowsTheMessageAndTouchesNothing) {
    m_machine.AddUsbDevice("1-1", 0x5A1D, 0x0001);
    // The static_cast gives the braced list one element type, const char*; nullptr and "" alone
    // would deduce different types.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(path == nullptr ? "null" : "empty");
        EXPECT_EQ(Install(path), -1);
        EXPECT_EQ(m_messages, "Quorva: path to INF file not specified\n");
    }
    EXPECT_TRUE(m_machine.InstalledRules().empty());
    EXPECT_TRUE(m_machine.UdevadmCalls().empty());
}

// Neither device matches an identifier. 0x5A1D/0x0003 shares the vendor of the first two
// identifiers but not a product, so a match needs both numbers. The expected result is an install
// with no udevadm call.
TEST_F(InstallDriverTest, WithoutAStationTheRulesArePreinstalled) {
    m_machine.AddUsbDevice("1-1", 0x046D, 0xC52B); // some other device
    m_machine.AddUsbDevice("1-2", 0x5A1D, 0x0003); // the station's maker, another product
    // An interface entry named like "1-1:1.0" is added, and the expected result does not change,
    // so it must not be counted as a station.
    m_machine.AddUsbInterface("1-1:1.0");
    EXPECT_EQ(Install(QV_STATION_RULES), 0);
    EXPECT_EQ(m_messages, "");
    ExpectRulesInstalled();
    EXPECT_TRUE(m_machine.UdevadmCalls().empty());
}

// 0x1D5A/0x0100 is the third identifier. The rules are reloaded first, then a change is triggered
// on exactly the path AddUsbDevice returned.
TEST_F(InstallDriverTest, AConnectedStationGetsTheRulesApplied) {
    const std::string station = m_machine.AddUsbDevice("3-4", 0x1D5A, 0x0100);
    EXPECT_EQ(Install(QV_STATION_RULES), 0);
    EXPECT_EQ(m_messages, "");
    ExpectRulesInstalled();
    EXPECT_EQ(m_machine.UdevadmCalls(),
              (std::vector<std::string>{"control --reload", "trigger --action=change " + station}));
}

// A non-zero exit and a missing udevadm both give -42 with no message. In both cases the rules
// file must still be installed as on success.
TEST_F(InstallDriverTest, WhenUdevCannotApplyTheRulesARestartIsNeeded) {
    m_machine.AddUsbDevice("1-1", 0x5A1D, 0x0002);
    const struct {
        const char* name;
        int exitCode; // -1: no such program
    } cases[] = {{"udevadm fails", 1}, {"udevadm missing", -1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.exitCode < 0)
            m_machine.UseMissingUdevadm();
        else
            m_machine.UseUdevadm(test.exitCode);
        EXPECT_EQ(Install(QV_STATION_RULES), -42);
        EXPECT_EQ(m_messages, "");
        ExpectRulesInstalled();
    }
}

// Devices for the fourth and second identifiers are connected. Only the two second-identifier
// devices are triggered, in one call, in the order they were added. So the earliest identifier in
// kStationIds order that has a device decides, and the fourth-identifier device is left out.
TEST_F(InstallDriverTest, TheFirstIdentifierWithAStationWins) {
    m_machine.AddUsbDevice("1-1", 0x1D5A, 0x0200);                            // fourth identifier
    const std::string first = m_machine.AddUsbDevice("1-2", 0x5A1D, 0x0002);  // second
    const std::string second = m_machine.AddUsbDevice("2-1", 0x5A1D, 0x0002); // second again
    EXPECT_EQ(Install(QV_STATION_RULES), 0);
    EXPECT_EQ(m_machine.UdevadmCalls(),
              (std::vector<std::string>{"control --reload", "trigger --action=change " + first + " " + second}));
}

// Each case must return -2 and print the errno value as "Setup API error N". For example, a rules
// folder below a plain file gives ENOTDIR.
TEST_F(InstallDriverTest, FailuresShowTheSystemError) {
    const std::string rulesFolder = m_machine.RulesFolder();
    const std::string plainFile = m_machine.Root() + "/plain-file";
    qvtest::writeWholeFile(plainFile, "x");
    const std::string wrongName = m_machine.Root() + "/station.inf";
    qvtest::writeWholeFile(wrongName, qvtest::readWholeFile(QV_STATION_RULES));
    const std::string folderNamedAsRules = m_machine.Root() + "/folder.rules";
    ASSERT_EQ(mkdir(folderNamedAsRules.c_str(), 0755), 0);
    // Reading a FIFO would wait for a writer that never comes.
    const std::string fifoNamedAsRules = m_machine.Root() + "/fifo.rules";
    ASSERT_EQ(mkfifo(fifoNamedAsRules.c_str(), 0644), 0);
    const std::string linkToDevice = m_machine.Root() + "/device.rules";
    // A .rules name that links to /dev/null. Expecting EINVAL means the link is followed and its
    // device target is refused as a rules file.
    ASSERT_EQ(symlink("/dev/null", linkToDevice.c_str()), 0);
    const struct {
        const char* name;
        std::string rulesFile;
        std::string rulesFolder;
        int systemError;
    } cases[] = {
        // A rules folder below a plain file cannot be written by root either.
        {"unusable rules folder", QV_STATION_RULES, plainFile + "/rules.d", ENOTDIR},
        {"missing rules file", m_machine.Root() + "/missing.rules", rulesFolder, ENOENT},
        {"not a rules file name", wrongName, rulesFolder, EINVAL},
        {"a folder as rules file", folderNamedAsRules, rulesFolder, EINVAL},
        {"a FIFO as rules file", fifoNamedAsRules, rulesFolder, EINVAL},
        {"a link to a device as rules file", linkToDevice, rulesFolder, EINVAL},
    };
    // Without a station the failure is the pre-install's; with one, the
    // failed install is tried again as a pre-install and fails the same way.
    for (const char* station : {"no station", "station connected"}) {
        // The comparison goes through std::string because comparing the two const char* would
        // compare addresses. The device is added once and stays for every later case.
        if (station == std::string("station connected"))
            m_machine.AddUsbDevice("1-1", 0x5A1D, 0x0001);
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(station) + ", " + test.name);
            m_machine.UseRulesFolder(test.rulesFolder);
            EXPECT_EQ(Install(test.rulesFile.c_str()), -2);
            EXPECT_EQ(m_messages, "Quorva: Setup API error " + std::to_string(test.systemError) + "\n");
        }
    }
    // After all twelve runs, udevadm was never called and the normal rules folder is still empty.
    // So no failure went on to apply rules or left a file behind.
    EXPECT_TRUE(m_machine.UdevadmCalls().empty());
    m_machine.UseRulesFolder(rulesFolder);
    EXPECT_TRUE(m_machine.InstalledRules().empty());
}

// The newer file keeps the installed name but has one extra line. The second install must leave a
// single entry holding the new bytes, not the old ones beside or instead of them.
TEST_F(InstallDriverTest, AnUpdatedRulesFileReplacesTheInstalledOne) {
    const std::string newer = m_machine.Root() + "/" + kRulesName;
    qvtest::writeWholeFile(newer, qvtest::readWholeFile(QV_STATION_RULES) + "# newer\n");
    EXPECT_EQ(Install(QV_STATION_RULES), 0);
    EXPECT_EQ(Install(newer.c_str()), 0);
    EXPECT_EQ(m_machine.InstalledRules(), std::vector<std::string>{kRulesName});
    EXPECT_EQ(qvtest::readWholeFile(m_machine.RulesFolder() + "/" + kRulesName), qvtest::readWholeFile(newer));
}

// A symbolic link already sits at the installed name. Afterwards its target must still read
// "keep\n" and lstat must see a regular file, so the link was replaced rather than written
// through.
TEST_F(InstallDriverTest, ALinkPlantedInTheRulesFolderIsReplacedNotWrittenThrough) {
    const std::string victim = m_machine.Root() + "/victim";
    qvtest::writeWholeFile(victim, "keep\n");
    const std::string installed = m_machine.RulesFolder() + "/" + kRulesName;
    ASSERT_EQ(symlink(victim.c_str(), installed.c_str()), 0);

    EXPECT_EQ(Install(QV_STATION_RULES), 0);
    EXPECT_EQ(qvtest::readWholeFile(victim), "keep\n");
    struct stat status {};
    ASSERT_EQ(lstat(installed.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    ExpectRulesInstalled();
}

// Ties three lists together. HardwareIds() must equal kStationIds in text and order. Its vendor
// and product numbers must equal the hex fields of that text. The shipped rules must hold a line
// for each pair.
TEST(StationRulesTest, TheShippedRulesCoverEveryIdentifierInOrder) {
    const auto& identifiers = CStationDevices::HardwareIds();
    ASSERT_EQ(identifiers.size(), std::size(kStationIds));
    const std::string rules = qvtest::readWholeFile(QV_STATION_RULES);
    ASSERT_FALSE(rules.empty());
    // Only upper-case hex digits match, so an identifier with lower-case digits fails regex_match
    // and stops the test.
    const std::regex idText(R"(USB\\VID_([0-9A-F]{4})&PID_([0-9A-F]{4}))");
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        SCOPED_TRACE(kStationIds[index]);
        EXPECT_STREQ(identifiers[index].text, kStationIds[index]);
        std::cmatch parts;
        ASSERT_TRUE(std::regex_match(kStationIds[index], parts, idText));
        EXPECT_EQ(identifiers[index].vendor, std::stoul(parts[1].str(), nullptr, 16));
        EXPECT_EQ(identifiers[index].product, std::stoul(parts[2].str(), nullptr, 16));

        // Lowercased because the rule lines are matched in lower case; for example "5A1D" must
        // appear as ATTR{idVendor}=="5a1d".
        std::string vendor = parts[1].str(), product = parts[2].str();
        for (std::string* text : {&vendor, &product})
            for (char& letter : *text)
                letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        // The rule must start the file or follow a newline, with the attributes in exactly this
        // order including GROUP and MODE. Anything after MODE up to the line end is allowed.
        const std::regex rule("(^|\\n)ATTR\\{idVendor\\}==\"" + vendor + "\", ATTR\\{idProduct\\}==\"" + product +
                              "\", GROUP=\"users\", MODE=\"0660\"[^\\n]*");
        EXPECT_TRUE(std::regex_search(rules, rule));
    }
}

} // namespace
} // namespace fitwell::testsupport
