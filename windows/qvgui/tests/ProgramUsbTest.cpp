// The real QV2002 program with a station plugged into a USB port, reached
// through libusb: the emulator's station behind an emulated device in a
// umockdev testbed. This test runs under umockdev's preload library, and so
// does every program it starts (the library and the testbed's folder are in
// the environment they inherit); the station answers on this process's
// testbed thread. Each program ends before its station goes.
#include "EmulatedUsbStation.h"
#include "ProgramRun.h"
#include "UsbTestbed.h"

#include "Eventually.h"
#include "WholeFile.h"

#include "podlink/CPodLinkB.h"
#include "podlink/protocol/StationProtocol.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using qvstation::UsbStationShape;

constexpr size_t kChipSize = 512 * 1024;

// A cartridge of one AM29F040 on chip select 5, holding data.
std::string Pattern() {
    std::string data(kChipSize, '\xFF');
    for (size_t i = 0; i < 150000; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

// The program's device line for a station of that shape.
std::string DeviceLine(const UsbStationShape& shape) {
    char line[100];
    std::snprintf(line, sizeof(line), "USB driver: VendorID=%x ProductID=%x DeviceVersionID=%x AuxID=4", shape.vendor,
                  shape.product, shape.release);
    return line;
}

// The testbed first, so that the runs' environment names it; the program
// looks for a station on USB only (no emulator socket, no serial ports).
class UsbProgramFixture {
public:
    UsbProgramFixture() {
        run.environment.remove(QStringLiteral("QV_USB_STATION"));
        run.environment.insert(QStringLiteral("QV_SERIAL_PORTS"), QString());
    }

    void Plug(const UsbStationShape& shape = {}, const std::string& contents = std::string()) {
        station = std::make_unique<qvstation::EmulatedUsbStation>(testbed, shape);
        if (!contents.empty())
            qvtest::writeWholeFile(station->File("cs5.bin"), contents);
        std::string error;
        ASSERT_TRUE(station->UseChips("<chip cs=\"5\" model=\"AM29F040\" data=\"cs5.bin\"/>", error)) << error;
        ASSERT_TRUE(station->Plug(error)) << error;
    }
    std::string Image() const { return run.Path("cartridge.zpk"); }
    QString ImageArgument() const { return QString::fromStdString(Image()); }

    qvstation::UsbTestbed testbed;
    ProgramRun run;
    std::unique_ptr<qvstation::EmulatedUsbStation> station;
};

struct IdentifierCase {
    const char* name;
    UsbStationShape shape;
};

void PrintTo(const IdentifierCase& identifier, std::ostream* out) {
    *out << identifier.name;
}

class UsbProgramTest : public UsbProgramFixture, public testing::TestWithParam<IdentifierCase> {};

// Every identifier, each with another layout of its descriptors: a save, the
// long diagnostics (which erase the cartridge and write their own image),
// then a burn of the saved image and a verify that it is back. Each run opens
// the station afresh; the diagnostics' own connection and the flash work
// queue's are never open at once, or the second claim would be refused.
TEST_P(UsbProgramTest, ImageOperationsAndDiagnosticsRunThroughLibusb) {
    const UsbStationShape& shape = GetParam().shape;
    const std::string content = Pattern();
    Plug(shape, content);

    // Each run's log (a run starts it afresh) names the device.
    auto runs = [&](const QStringList& arguments) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const int exitCode = run.Run(arguments);
        EXPECT_NE(run.Log().find(DeviceLine(shape)), std::string::npos) << run.Log();
        return exitCode == 110;
    };
    ASSERT_TRUE(runs({"/quiet", "/save", ImageArgument()}));
    ASSERT_TRUE(runs({"/quiet", "/xdiag", "/noweb"}));
    EXPECT_NE(qvtest::readWholeFile(station->File("cs5.bin")), content) << "the diagnostics wrote the cartridge";
    ASSERT_TRUE(runs({"/quiet", "/burn", ImageArgument()}));
    EXPECT_TRUE(runs({"/quiet", "/verify", ImageArgument()}));
    EXPECT_EQ(qvtest::readWholeFile(station->File("cs5.bin")), content);
}

const IdentifierCase kIdentifiers[] = {
    {"Id5a1d_0001", {0x5A1D, 0x0001, 0x0207, 0x02, 0x81, 64, false, ""}},
    {"Id5a1d_0002_HighSpeedSecondInterface", {0x5A1D, 0x0002, 0x0310, 0x01, 0x82, 512, true, ""}},
    {"Id1d5a_0100_HeldByAKernelDriver", {0x1D5A, 0x0100, 0x0100, 0x04, 0x83, 64, false, "usbserial_generic"}},
    {"Id1d5a_0200_HighSpeedHeldByAKernelDriver", {0x1D5A, 0x0200, 0x0205, 0x0B, 0x8C, 512, true, "quorva"}},
};

INSTANTIATE_TEST_SUITE_P(EveryIdentifier, UsbProgramTest, testing::ValuesIn(kIdentifiers),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class UsbProgramFailureTest;

// A quiet run that goes wrong with a station on USB: its exit code, and the
// one line on standard error that names what to do.
struct FailureCase {
    const char* name;
    std::function<void(UsbProgramFailureTest&)> arrange;
    int exitCode;
    std::function<std::string(UsbProgramFailureTest&)> errorLine;
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

class UsbProgramFailureTest : public UsbProgramFixture, public testing::TestWithParam<FailureCase> {
public:
    ~UsbProgramFailureTest() override {
        if (m_master >= 0) {
            close(m_slave);
            close(m_master);
        }
    }
    // A serial port of the dialout group that nobody may open, searched too.
    std::string RefusedSerialPort() {
        if (m_master < 0) {
            EXPECT_EQ(openpty(&m_master, &m_slave, nullptr, nullptr, nullptr), 0);
            m_port = ttyname(m_slave);
            const struct group* dialout = getgrnam("dialout");
            EXPECT_NE(dialout, nullptr);
            EXPECT_EQ(chown(m_port.c_str(), static_cast<uid_t>(-1), dialout ? dialout->gr_gid : 0), 0);
            EXPECT_EQ(chmod(m_port.c_str(), 0), 0);
            run.environment.insert(QStringLiteral("QV_SERIAL_PORTS"), QString::fromStdString(m_port));
        }
        return m_port;
    }
    // Another program that has the station open.
    void OpenElsewhere() {
        m_elsewhere = std::make_unique<CPodLinkB>(nullptr, CPodLinkB::kUsb);
        ASSERT_EQ(m_elsewhere->APIOpen(), 110);
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_port;
    std::unique_ptr<CPodLinkB> m_elsewhere;
};

const FailureCase kFailures[] = {
    {"NoStation", [](UsbProgramFailureTest&) {}, 220,
     [](UsbProgramFailureTest&) {
         return std::string("QV2002: error 220: Can't find the Quorva station\n");
     }},
    // The program obeys the files' permissions, as it would for a user.
    {"NotPermittedAndASerialPortNeither",
     [](UsbProgramFailureTest& test) {
         test.Plug();
         test.station->DenyAccess();
         test.RefusedSerialPort();
         test.run.enforceFilePermissions = true;
     },
     216,
     [](UsbProgramFailureTest& test) {
         return "QV2002: error 216: Quorva may not use the station's port \u2014 " + test.station->DevicePath() +
                " (group root) may not be opened: install the station's udev rule from the Quorva package; " +
                test.RefusedSerialPort() + " (group dialout) may not be opened: join the group dialout (sudo adduser " +
                getpwuid(getuid())->pw_name +
                " dialout) and log in again, or install the station's udev rule from the Quorva package\n";
     }},
    {"InUseByAnotherProgram",
     [](UsbProgramFailureTest& test) {
         test.Plug();
         test.OpenElsewhere();
     },
     217,
     [](UsbProgramFailureTest& test) {
         return "QV2002: error 217: Another program is using the station \u2014 " + test.station->DevicePath() +
                " is in use by another program\n";
     }},
};

TEST_P(UsbProgramFailureTest, EndsWithItsStatusAndSaysWhatToDo) {
    const FailureCase& failure = GetParam();
    failure.arrange(*this);
    std::string output, errors;
    EXPECT_EQ(run.Run({"/quiet", "/save", ImageArgument()}, &output, &errors), failure.exitCode) << run.Log();
    EXPECT_EQ(errors, failure.errorLine(*this));
}

INSTANTIATE_TEST_SUITE_P(FailurePaths, UsbProgramFailureTest, testing::ValuesIn(kFailures),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A station pulled out in the middle of a burn: the write in flight ends, the
// cartridge check that follows finds no station and the run ends with its
// status, never waiting for a station that is gone.
TEST(UsbProgramUnplugTest, AStationPulledOutMidBurnEndsTheRun) {
    UsbProgramFixture fixture;
    fixture.Plug({}, Pattern());
    ASSERT_EQ(fixture.run.Run({"/quiet", "/save", fixture.ImageArgument()}), 110);
    // The cartridge holds the image already: a change-only burn would write
    // nothing, and the pull has to come while a write is in flight.
    fixture.run.SetSetting("change-only-write", "0");

    fixture.station->HoldAnswersFrom(static_cast<uint8_t>(podlink::StationCommand::Write));
    QProcess program;
    fixture.run.Start(program, {"/quiet", "/burn", fixture.ImageArgument()});
    ASSERT_TRUE(qvtest::Eventually([&] { return fixture.station->AnswersHeld() > 0; }));
    fixture.station->Unplug();
    // Far below the time-outs of a station that stays silent.
    EXPECT_EQ(ProgramRun::Finish(program, 15000), 163) << fixture.run.Log();
    EXPECT_NE(fixture.run.Log().find("Poll Task - no response to Cartridge detect!"), std::string::npos);
}

// The plug-in screen that asks for the station says when it is plugged in
// and when it is pulled out, told by libusb's hot-plug callbacks rather than
// by looking every second.
TEST(UsbProgramPlugInTest, TheStartScreenNoticesTheStation) {
    UsbProgramFixture fixture;
    QProcess program;
    fixture.run.Start(program, {"/plug", "2"});
    ASSERT_TRUE(fixture.run.WaitForLog("Watching for the station on USB (libusb's hot-plug callbacks)"))
        << fixture.run.Log();

    fixture.Plug({.vendor = 0x1D5A, .product = 0x0200});
    const std::string where = fixture.station->DevicePath();
    EXPECT_TRUE(fixture.run.WaitForLog("Station plugged in: 1d5a:0200 at " + where, 5000)) << fixture.run.Log();
    fixture.station->Unplug();
    EXPECT_TRUE(fixture.run.WaitForLog("Station unplugged: 1d5a:0200 at " + where, 5000)) << fixture.run.Log();
    ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    EXPECT_EQ(ProgramRun::Finish(program, ProgramRun::kRunTimeoutMs), 240);
}

} // namespace
