// The real QV2002 program: usage and version, runs without a display, the
// single running instance and the requests later starts hand to it, signals
// as the user's cancel, and the image operations and web content sessions
// against the station emulator and the stand-in server, checked by exit
// codes, logs and files.
#include "EmulatedStation.h"
#include "ProgramRun.h"
#include "QvServerProcess.h"
#include "TempAppData.h"
#include "WholeFile.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kRunTimeoutMs = ProgramRun::kRunTimeoutMs;

TEST(Program, UsageAndVersionGoToStandardOutput) {
    ProgramRun run;
    std::string output;
    EXPECT_EQ(run.Run({"/?"}, &output), 0);
    for (const char* text : {"/burn", "Write ZPK file to cartridge", "/quiet, /Q", "Quiet Mode", "/plug value"})
        EXPECT_NE(output.find(text), std::string::npos) << text;
    EXPECT_EQ(run.Run({"-v"}, &output), 0);
    EXPECT_NE(output.find("version 2.1.0.0"), std::string::npos) << output;

    // Standard output on a full device: a failure, said, not a success.
    for (const char* option : {"--help", "-v"}) {
        SCOPED_TRACE(option);
        QProcess full;
        full.setStandardOutputFile(QStringLiteral("/dev/full"));
        run.Start(full, {QString::fromLatin1(option)});
        EXPECT_EQ(ProgramRun::Finish(full, kRunTimeoutMs), 1);
        EXPECT_EQ(full.readAllStandardError().toStdString(),
                  "QV2002: cannot write to standard output: No space left on device\n");
    }
}

TEST(Program, QuietRunWithoutDisplayWorksHeadless) {
    ProgramRun run;
    run.environment.remove(QStringLiteral("DISPLAY"));
    run.environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    run.environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const int exitCode = run.Run({"/quiet", "/verify", "missing.zpk"});
    EXPECT_NE(exitCode, -1);
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(exitCode, 110);
    EXPECT_NE(run.Log().find("Application exit code is " + std::to_string(exitCode)), std::string::npos);

    std::string output;
    EXPECT_EQ(run.Run({"/verify", "missing.zpk"}, &output), 1); // a window needs a display
    EXPECT_NE(output.find("add /quiet"), std::string::npos) << output;
}

// A quiet run that fails says which error it was on standard error, in one
// line, with the file or the ports concerned; its number is the exit code.
TEST(Program, QuietFailureSaysWhatWentWrongInOneLine) {
    ProgramRun run;
    run.environment.insert(QStringLiteral("QV_USB_STATION"), QString::fromStdString(run.Path("no-station.sock")));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string port = ttyname(slave);
    const struct group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    ASSERT_EQ(chown(port.c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
    ASSERT_EQ(chmod(port.c_str(), 0), 0);
    run.environment.insert(QStringLiteral("QV_SERIAL_PORTS"), QString::fromStdString(port));
    run.enforceFilePermissions = true;
    const std::string missing = run.Path("missing.zpk");
    // Given where a content script belongs: an image, and a misspelt name.
    const std::string image = run.Path("game.zpk");
    { std::ofstream(image) << "ZPK20000 an image's header"; }
    const std::string misspelt = run.Path("my game.tws");
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string line;
    } cases[] = {
        {{"/quiet", "/verify", QString::fromStdString(missing)},
         138,
         "QV2002: error 138: Couldn't open the cartridge file \u2014 " + missing + ": No such file or directory\n"},
        {{"/quiet", QString::fromStdString(image)},
         120,
         "QV2002: error 120: The download instructions are damaged \u2014 " + image +
             " is a cartridge image, not a content script: use /burn to write it\n"},
        {{"/quiet", QString::fromStdString(misspelt)},
         136,
         "QV2002: error 136: The download instructions weren't found \u2014 " + misspelt +
             " does not exist: check the file's name and folder\n"},
        {{"/quiet", "/save", QString::fromStdString(run.Path("saved.zpk"))},
         216,
         "QV2002: error 216: Quorva may not use the station's port \u2014 " + port +
             " (group dialout) may not be opened: join the group dialout (sudo adduser " + getpwuid(getuid())->pw_name +
             " dialout) and log in again, or install the station's udev rule from the Quorva package\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        std::string output, errors;
        EXPECT_EQ(run.Run(c.arguments, &output, &errors), c.exitCode);
        EXPECT_EQ(errors, c.line);
        EXPECT_EQ(output, "");
    }
    close(slave);
    close(master);
}

TEST(Program, SecondStartBringsTheFirstForwardAndEnds) {
    ProgramRun run;
    QProcess first;
    run.Start(first, {"/plug", "2"}); // waits on its start screen
    ASSERT_TRUE(run.WaitForLog("Command Line :"));

    std::string output;
    EXPECT_EQ(run.Run({"/plug", "2"}, &output), 0);
    EXPECT_NE(output.find("running already"), std::string::npos) << output;
    EXPECT_TRUE(run.WaitForLog("A second start asked for the window"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // A run with a data folder of its own does not meet the first one.
    ProgramRun other;
    QProcess separate;
    other.Start(separate, {"/plug", "2"});
    EXPECT_TRUE(other.WaitForLog("Command Line :"));
    EXPECT_FALSE(separate.waitForFinished(300));
    separate.kill();
    separate.waitForFinished();
    first.kill();
    first.waitForFinished();
}

void sendSignal(const QProcess& process, int signal) {
    ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), signal), 0);
}

// Signals the program and checks that it ended as a stopped run does: with
// 240, its log closed with its last lines, its socket removed.
void expectStoppedBy(int signal, QProcess& program, const ProgramRun& run) {
    sendSignal(program, signal);
    EXPECT_EQ(ProgramRun::Finish(program, kRunTimeoutMs), 240);
    EXPECT_TRUE(run.LogClosed()) << run.Log();
    EXPECT_TRUE(run.Sockets().empty());
}

// A signal is the user's cancel: a run waiting on its start screen ends with
// 240, its log closed with its last lines and its socket removed.
TEST(Program, SignalsEndAnIdleRunAsStopped) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ProgramRun run;
        QProcess program;
        run.Start(program, {"/plug", "2"});
        ASSERT_TRUE(run.WaitForLog("Window shown"));
        ASSERT_EQ(run.Sockets().size(), 1u);
        expectStoppedBy(signal, program, run);
        EXPECT_NE(run.Log().find(" came; the run ends as when the user cancels it"), std::string::npos);
    }
}

// A later start hands its request to a program that waits on its start
// screen: that program does the work (with the file named where the later
// start ran) and ends with its result; the later start ends with 0.
TEST(Program, ASecondStartHandsItsRequestToAnIdleProgram) {
    ProgramRun run;
    QProcess first;
    run.Start(first, {"/plug", "2"});
    ASSERT_TRUE(run.WaitForLog("Window shown"));

    const std::string elsewhere = run.Path("elsewhere");
    fs::create_directories(elsewhere);
    std::string output;
    EXPECT_EQ(run.Run({"/quiet", "/verify", "missing.zpk"}, &output, nullptr, elsewhere), 0);
    EXPECT_NE(output.find("took the request"), std::string::npos) << output;
    EXPECT_EQ(ProgramRun::Finish(first, kRunTimeoutMs), 138); // the image cannot be opened
    EXPECT_NE(run.Log().find("Caller - ZPK Verify <" + elsewhere + "/missing.zpk>"), std::string::npos) << run.Log();
}

// A socket left behind by a program that was killed answers nobody: the next
// start removes it and becomes the running program.
TEST(Program, ASocketLeftByAKilledRunDoesNotBlockTheNextStart) {
    ProgramRun run;
    QProcess killed;
    run.Start(killed, {"/plug", "2"});
    ASSERT_TRUE(run.WaitForLog("Window shown"));
    killed.kill();
    killed.waitForFinished();
    ASSERT_EQ(run.Sockets().size(), 1u) << "the killed run left its socket";
    fs::remove(run.DataDirectory() + "/QV2002.twx");

    QProcess next;
    run.Start(next, {"/plug", "2"});
    EXPECT_TRUE(run.WaitForLog("Window shown"));
    EXPECT_FALSE(next.waitForFinished(300)) << next.readAllStandardError().toStdString();
    expectStoppedBy(SIGTERM, next, run);
}

// Burn, save, verify and convert against the emulated station.
class ImageOperations : public testing::Test {
protected:
    static constexpr size_t kChipSize = 512 * 1024;

    void SetUp() override {
        if (!fs::exists(qvstation::StationProcess::DefaultExecutable()))
            GTEST_SKIP() << "qvstation is not built";
        // An engine without the image workers reports every image operation
        // as unavailable; the operations are tested once they are there.
        run.Run({"/quiet", "/convert", "missing.zpk"});
        if (run.Log().find("is not available in this build") != std::string::npos)
            GTEST_SKIP() << "libEngine has no image workers yet (restore, save, verify, convert)";
        run.environment.insert(QStringLiteral("QV_USB_STATION"), QString::fromStdString(station.Socket()));
    }

    // A cartridge with one 512 KiB chip on chip select 5 holding data.
    void MakeCartridge(const std::string& name, const std::string& data) {
        qvtest::writeWholeFile(station.File(name + "-cs5.bin"), data);
    }
    void StartStation(const std::string& cartridge, const std::vector<std::string>& extraArguments = {}) {
        station.Process().Kill();
        station.UseChips("<chip cs=\"5\" model=\"AM29F040\" data=\"" + cartridge + "-cs5.bin\"/>");
        std::string error;
        ASSERT_TRUE(station.Start(error, extraArguments)) << error;
    }
    // A burn that stays in its chip erase for minutes (the emulator's chip
    // times made 20 times longer), started and waited for until it erases.
    void StartLongBurn(QProcess& program) {
        MakeCartridge("slow", Pattern());
        StartStation("slow", {"--timing", "realistic", "--time-scale", "20"});
        const std::string image = run.Path("image.zpk");
        qvtest::writeWholeFile(run.Path("content.bin"), Pattern().substr(0, 4096));
        QProcess zpktool;
        zpktool.start(
            QStringLiteral(QV_BIN_DIR "/zpktool"),
            {"create", QString::fromStdString(image), QString::fromStdString("0x1400000:" + run.Path("content.bin"))});
        ASSERT_TRUE(zpktool.waitForFinished(20000));
        run.Start(program, {"/quiet", "/burn", QString::fromStdString(image)});
        ASSERT_TRUE(run.WaitForLog("Caller - SetDataDir(mode = 2)"));
    }
    static std::string Pattern() {
        std::string data(kChipSize, '\xFF');
        for (size_t i = 0; i < 200000; ++i)
            data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return data;
    }

    ProgramRun run;
    qvstation::EmulatedStation station;
};

TEST_F(ImageOperations, SaveBurnVerifyAndConvert) {
    const std::string content = Pattern();
    MakeCartridge("full", content);
    StartStation("full");
    const std::string image = run.Path("saved.zpk");
    ASSERT_EQ(run.Run({"/quiet", "/save", QString::fromStdString(image)}), 110);
    ASSERT_TRUE(fs::exists(image));
    EXPECT_EQ(run.Run({"/quiet", "/verify", QString::fromStdString(image)}), 110);

    MakeCartridge("blank", std::string(kChipSize, '\xFF'));
    StartStation("blank");
    std::string output, errors;
    ASSERT_EQ(run.Run({"/quiet", "/burn", QString::fromStdString(image)}, &output, &errors), 110);
    EXPECT_EQ(output + errors, "") << "a quiet run that succeeds is silent";
    station.Process().Kill();
    EXPECT_EQ(qvtest::readWholeFile(station.File("blank-cs5.bin")), content);

    std::string changed = content;
    changed[1000] = static_cast<char>(changed[1000] ^ 0x01);
    MakeCartridge("changed", changed);
    StartStation("changed");
    EXPECT_EQ(run.Run({"/quiet", "/verify", QString::fromStdString(image)}), 157);

    const std::string before = qvtest::readWholeFile(image);
    ASSERT_EQ(run.Run({"/quiet", "/convert", QString::fromStdString(image)}), 110);
    EXPECT_NE(qvtest::readWholeFile(image), before);
    StartStation("full");
    EXPECT_EQ(run.Run({"/quiet", "/verify", QString::fromStdString(image)}), 110);
}

// An image made from a raw file with zpktool, as people make them, burns and
// verifies.
TEST_F(ImageOperations, ImageMadeWithZpktoolBurnsAndVerifies) {
    const std::string content = Pattern().substr(0, 100000);
    qvtest::writeWholeFile(run.Path("content.bin"), content);
    const std::string image = run.Path("made.zpk");
    QProcess zpktool;
    zpktool.start(
        QStringLiteral(QV_BIN_DIR "/zpktool"),
        {"create", QString::fromStdString(image), QString::fromStdString("0x1400000:" + run.Path("content.bin"))});
    ASSERT_TRUE(zpktool.waitForFinished(20000));
    ASSERT_EQ(zpktool.exitCode(), 0) << zpktool.readAllStandardError().toStdString();

    MakeCartridge("blank", std::string(kChipSize, '\xFF'));
    StartStation("blank");
    ASSERT_EQ(run.Run({"/quiet", "/burn", QString::fromStdString(image)}), 110);
    EXPECT_EQ(run.Run({"/quiet", "/verify", QString::fromStdString(image)}), 110);
    station.Process().Kill();
    EXPECT_EQ(qvtest::readWholeFile(station.File("blank-cs5.bin")).substr(0, content.size()), content);
}

// A signal stops a running operation at its next safe point: a save ends
// with 240, not with its result, and the program closes its log.
TEST_F(ImageOperations, ASignalStopsARunningSave) {
    MakeCartridge("full", Pattern());
    StartStation("full", {"--timing", "realistic", "--time-scale", "20"});
    QProcess program;
    run.Start(program, {"/quiet", "/save", QString::fromStdString(run.Path("saved.zpk"))});
    ASSERT_TRUE(run.WaitForLog("Caller - SetDataDir(mode = 3)")); // reading
    expectStoppedBy(SIGTERM, program, run);
}

// While a program works, a later start's request is refused with a word on
// what the program is busy with, and a non-zero exit code.
TEST_F(ImageOperations, ASecondStartIsToldThatTheProgramIsBusy) {
    QProcess program;
    StartLongBurn(program);
    std::string output;
    EXPECT_EQ(run.Run({"/quiet", "/verify", "other.zpk"}, &output), 1);
    EXPECT_NE(output.find("another QV2002 is busy with a burn; try again when it has finished"), std::string::npos)
        << output;
    program.kill();
    program.waitForFinished();
}

// A chip erase goes on for minutes: the first signal waits for it, a second
// one ends the program at once, with 240 and without its socket.
TEST_F(ImageOperations, ASecondSignalEndsTheProgramAtOnce) {
    QProcess program;
    StartLongBurn(program);
    sendSignal(program, SIGTERM);
    ASSERT_TRUE(run.WaitForLog("Engine QuitAppReq Request"));
    sendSignal(program, SIGTERM);
    // Far below the stop time limit (40 s) that would end it otherwise.
    EXPECT_EQ(ProgramRun::Finish(program, 15000), 240);
    EXPECT_TRUE(run.Sockets().empty());
}

// A stop that takes longer than the setting "stop-time-limit" ends the
// program without the engine, with a last line in the closed log.
TEST_F(ImageOperations, AStopThatTakesTooLongEndsAtTheTimeLimit) {
    run.SetSetting("stop-time-limit", "1");
    QProcess program;
    StartLongBurn(program);
    expectStoppedBy(SIGTERM, program, run);
    EXPECT_NE(run.Log().find("The run did not stop within 1 s: it ends now"), std::string::npos);
}

// A damaged descriptor of the chip present is reported as such (123), not
// taken for a cartridge that differs from the image (157).
TEST_F(ImageOperations, ADamagedDescriptorIsReportedAsADescriptorError) {
    MakeCartridge("full", Pattern());
    StartStation("full");
    const std::string image = run.Path("saved.zpk");
    ASSERT_EQ(run.Run({"/quiet", "/save", QString::fromStdString(image)}), 110);
    const std::string descriptor = run.DataDirectory() + "/flash/am29f040.xml";
    qvtest::writeWholeFile(descriptor, qvtest::readWholeFile(descriptor) + "<damaged");
    EXPECT_EQ(run.Run({"/quiet", "/verify", QString::fromStdString(image)}), 123);
}

// A web content session ends the program with its result, so that a script
// can tell a good session from a failed one.
TEST(Program, WebSessionsEndWithTheirResult) {
    ProgramRun run;
    qvtest::TemporaryFolder serverFolder;
    qvserver::testing::QvServerProcess server(QV_BIN_DIR "/qvserver", serverFolder.Path());
    ASSERT_TRUE(server.Started()) << server.StartError();
    server.CopyIntoRoot(qvserver::testing::BuiltSitesFolder());
    const std::string script = run.Path("write.tws");
    server.WriteContentScript(script, 'S', "/sample/write/session.xml");
    // The success page goes to a stand-in browser opener.
    const std::string opener = run.Path("bin/xdg-open");
    fs::create_directories(run.Path("bin"));
    qvtest::writeWholeFile(opener, "#!/bin/sh\nexit 0\n");
    fs::permissions(opener, fs::perms::owner_all);
    run.environment.insert(QStringLiteral("PATH"), QString::fromStdString(run.Path("bin") + ":/usr/bin:/bin"));
    qvstation::EmulatedStation station;
    station.UseSample("am29f040");
    std::string error;
    ASSERT_TRUE(station.Start(error)) << error;
    run.environment.insert(QStringLiteral("QV_USB_STATION"), QString::fromStdString(station.Socket()));
    const QString scriptArgument = QString::fromStdString(script);
    const QString output = QString::fromStdString(run.Path("out.zpk"));

    EXPECT_EQ(run.Run({"/quiet", scriptArgument}), 110);
    EXPECT_EQ(run.Run({"/quiet", "/disk", scriptArgument, output}), 110);
    // The cartridge now holds the sample's log: reading scripts upload it.
    const std::string readScript = run.Path("read.tws");
    server.WriteContentScript(readScript, 'R', "/sample/read/session.xml");
    const QString readArgument = QString::fromStdString(readScript);
    EXPECT_EQ(run.Run({"/quiet", readArgument}), 110);
    EXPECT_EQ(run.Run({"/quiet", "/disk", readArgument, QString::fromStdString(run.Path("log.zpk"))}), 110);
    server.SetRules("/sample/read/session.xml keyword=upload_nouser");
    EXPECT_EQ(run.Run({"/quiet", readArgument}), 181);
    server.SetRules("/sample/write/content.zpk status=503");
    EXPECT_EQ(run.Run({"/quiet", scriptArgument}), 137);
    EXPECT_EQ(run.Run({"/quiet", "/disk", scriptArgument, output}), 137);
}

} // namespace
