// The diagnostics' runs against the station emulator: retries and loops,
// the web connection test, the version check before the tests, the chip
// select under test, a stop in the middle and what the estimate learns.
#include "DiagTaskFixture.h"

#include "engine/operations/CEngineTask.h"
#include "engine/operations/EngineRequest.h"
#include "engine/operations/QVCommandLine.h"
#include "engine/update/VersionCheck.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace cartridgetest {
namespace {

using qvtest::Message;
using qvtest::Received;

TEST_F(DiagTaskTest, RetryReconnectsAndStartsAgainAtTheFirstTest) {
    ASSERT_TRUE(Start("am29f040"));
    ASSERT_TRUE(cartridge.Control("fault status erase-sector 196 1")); // the first erase only
    recorder.answer(Message::ErrorReportScreen, 1);
    EXPECT_EQ(Run(DiagMode::ShortDiag), 110);
    EXPECT_EQ(ErrorReports(), std::vector<int>{196});
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(CountOf(lines, "--- Test 1 / 15 ---"), 2u);
    EXPECT_EQ(CountOf(lines, "--- Test 5 / 15 ---"), 2u) << "the pattern's first erase failed";
    EXPECT_EQ(CountOf(lines, "--- Test 6 / 15 ---"), 1u);
    EXPECT_EQ(Of(Message::SuccessScreen).size(), 1u);
}

TEST_F(DiagTaskTest, AStationThatCannotBeFoundAgainIsReportedAsNoStation) {
    qvtest::ScopedEnvironment noSerialPorts("QV_SERIAL_PORTS", cartridge.File("no-such-port").c_str());
    ASSERT_TRUE(Start("am29f040"));
    Before(3, 15, "unplug");
    recorder.answer(Message::ErrorReportScreen, 1);
    recorder.answer(Message::ErrorReportScreen, 0);
    EXPECT_EQ(Run(DiagMode::ShortDiag), 220);
    const std::vector<int> reports = ErrorReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], 220);
}

TEST_F(DiagTaskTest, LoopingKindsRepeatTheListUntilATestFails) {
    qvserver::testing::QvServerProcess server(std::string(QV_BIN_DIR) + "/qvserver", cartridge.Folder().Path());
    ASSERT_TRUE(server.Started()) << server.StartError();
    server.WriteFile("check.html", "ok");
    struct Case {
        DiagMode kind;
        int count;
        size_t webChecks; // the long list reaches for the web once per run
    } cases[] = {{DiagMode::LoopingShortDiag, 15, 2}, {DiagMode::LoopingLongDiag, 24, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        NewCase();
        const size_t requestsBefore = server.Requests().size();
        EmulatedCartridge station;
        station.UseSample("am29f040");
        ASSERT_TRUE(station.Start());
        ControlLinesTo(station);
        config::main().setValue("acp-diag-connection", server.Url("/check.html"));
        // The final write of the second list fails.
        Before(c.count, c.count, "fault status write 195 1", 2);
        EXPECT_EQ(Run(c.kind), 195);
        EXPECT_EQ(ErrorReports(), std::vector<int>{195});
        EXPECT_TRUE(Of(Message::SuccessScreen).empty());
        const std::vector<std::string> lines = LogLines();
        const std::string first = "--- Test 1 / " + std::to_string(c.count) + " ---";
        EXPECT_EQ(CountOf(lines, first), 2u);
        EXPECT_EQ(server.Requests().size() - requestsBefore, c.webChecks);
        ControlLinesTo(cartridge);
    }
}

TEST_F(DiagTaskTest, WebTestLogsTheAnswerAndNeverFailsTheRun) {
    qvserver::testing::QvServerProcess server(std::string(QV_BIN_DIR) + "/qvserver", cartridge.Folder().Path());
    ASSERT_TRUE(server.Started()) << server.StartError();
    server.WriteFile("check.html", "ok");
    ASSERT_TRUE(Start("am29f040"));
    const std::string url = server.Url("/check.html");
    struct Case {
        const char* rule;
        const char* timeout;
        std::string logLine;
    } cases[] = {
        {"", nullptr, "ZirAZI connection test to " + url + " passed"},
        {"/check.html status=503\n", nullptr, "ZirAZI connection test to " + url + " failed with status code 503"},
        {"/check.html delay=5000\n", "1", "ZirAZI connection test to " + url + " failed with status code 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        NewCase();
        server.SetRules(c.rule);
        config::main().setValue("acp-diag-connection", url);
        config::main().setValue("acp-diag-timeout", c.timeout != nullptr ? c.timeout : "0");
        EXPECT_EQ(Run(DiagMode::ShortDiag), 110);
        EXPECT_TRUE(Contains(LogLines(), c.logLine));
        ASSERT_FALSE(server.Requests().empty());
        EXPECT_EQ(server.Requests().back().method, "HEAD");
    }
}

TEST_F(DiagTaskTest, UnknownChipSelectIsRefused) {
    diagSettings.station.primaryChipSelect = 3;
    ASSERT_TRUE(Start("am29f040"));
    EXPECT_EQ(Run(DiagMode::ShortDiag), 139);
    EXPECT_EQ(ErrorReports(), std::vector<int>{139});
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(Contains(lines, "Error Unknown Chip Select (3)"));
    EXPECT_FALSE(Contains(lines, "--- Test 1 / 15 ---"));
}

TEST_F(DiagTaskTest, AnUpdateChosenAtTheVersionCheckEndsTheRunUntested) {
    ASSERT_TRUE(Start("am29f040"));
    qvserver::testing::QvServerProcess server(std::string(QV_BIN_DIR) + "/qvserver", cartridge.Folder().Path());
    ASSERT_TRUE(server.Started()) << server.StartError();
    RequireNewerVersion(server);
    versionCheck = std::make_unique<VersionCheck>(clock, "2.0.1.7");
    EXPECT_EQ(Run(DiagMode::ShortDiag), 235) << "not passed: nothing was tested";
    EXPECT_TRUE(Of(Message::SuccessScreen).empty());
    EXPECT_TRUE(ErrorReports().empty());
    EXPECT_FALSE(Contains(LogLines(), "DiagInitialize"));
    EXPECT_EQ(Setting("successful-installation-flag"), -1);
}

// The engine task gives the diagnostics the version check of its sessions,
// unforced: while the check's interval runs the web is not asked and the
// tests run; once it is over, an update chosen there ends the run untested.
TEST_F(DiagTaskTest, TheEngineTaskHandsItsVersionCheckToTheDiagnostics) {
    ASSERT_TRUE(Start("am29f040"));
    qvserver::testing::QvServerProcess server(std::string(QV_BIN_DIR) + "/qvserver", cartridge.Folder().Path());
    ASSERT_TRUE(server.Started()) << server.StartError();
    struct Case {
        const char* name;
        long checkedHoursAgo; // the interval is 24 hours
        int result;
        size_t documentRequests;
    } cases[] = {{"WithinTheInterval", 1, 110, 0}, {"IntervalOver", 48, 235, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCase();
        RequireNewerVersion(server);
        config::main().setValue("versioning-interval", 24L);
        config::main().setValue("versioning-lastdate", static_cast<long>(clock.UnixTime() - c.checkedHoursAgo * 3600));
        const size_t before = RequestsOf(server, "/update/version.xml");
        Ref<CEngineTask> engineTask =
            Ref<CEngineTask>::Adopt(new CEngineTask(callback, clock, EngineRequest(QVCommandLine())));
        engineTask->RunDiagnostics();
        ASSERT_TRUE(recorder.waitFor(Message::CommandComplete));
        EXPECT_EQ(Of(Message::CommandComplete)[0].number, c.result);
        EXPECT_EQ(RequestsOf(server, "/update/version.xml") - before, c.documentRequests);
        engineTask->ShutdownThread(0xFFFFFFFFul);
    }
}

// The final write puts each record on the chip its address names, whichever
// chip select is under test: the image's records of chip select 5 land on
// chip select 5, never at the same offsets of the chip tested.
TEST_F(DiagTaskTest, FinalWriteFollowsTheRecordsWindowsNotTheChipSelectUnderTest) {
    diagSettings.station.primaryChipSelect = 0;
    ASSERT_TRUE(Start("am29f032b-x4"));
    ASSERT_EQ(Run(DiagMode::ShortDiag), 110);
    ExpectFinalImage(cartridge.ReadChip("am29f032b-x4-cs5.bin"));
    EXPECT_TRUE(AllErased(cartridge.ReadChip("am29f032b-x4-cs0.bin")));
}

// A clock whose first pause asks the run to stop, as a quit would.
class StopOnSleepClock : public ManualClock {
public:
    void SleepMs(unsigned long milliseconds) override {
        slept += milliseconds;
        ManualClock::SleepMs(milliseconds);
        if (task != nullptr) {
            task->ShutdownThread(0); // from the task's own thread: only asks
        }
    }
    CDiagTask* task = nullptr;
    unsigned long slept = 0;
};

TEST_F(DiagTaskTest, AStopCutsThePowerCyclePauseShort) {
    ASSERT_TRUE(Start("am29f040"));
    StopOnSleepClock pauses;
    task = std::make_unique<CDiagTask>(callback, pauses, diagSettings, nullptr);
    pauses.task = task.get();
    EXPECT_EQ(Run(DiagMode::ShortDiag), 240);
    EXPECT_LT(pauses.slept, 3000u);
    EXPECT_GT(pauses.slept, 0u);
    EXPECT_TRUE(ErrorReports().empty());
    EXPECT_TRUE(Contains(LogLines(), "--- Test 10 / 15 ---"));
    task.reset();
}

// A clock that moves on a little each time it is read, so that every test
// takes time.
class TickingClock : public ManualClock {
public:
    uint64_t NowMs() override {
        Advance(50);
        return ManualClock::NowMs();
    }
};

TEST_F(DiagTaskTest, APassedRunTeachesTheEstimateOfTheNext) {
    ASSERT_TRUE(Start("am29f040"));
    TickingClock ticking;
    // The callback sends a changed estimate only a third of a second after
    // the last one: it keeps the same time.
    Ref<EngineReporter> timed = Ref<EngineReporter>::Adopt(new EngineReporter(recorder, ticking));
    task = std::make_unique<CDiagTask>(timed, ticking, diagSettings, nullptr);
    ASSERT_EQ(Run(DiagMode::ShortDiag), 110);
    for (const Received& m : Of(Message::Progress)) {
        EXPECT_LE(m.seconds, 0) << "nothing learned yet";
    }
    recorder.reset();
    ASSERT_EQ(Run(DiagMode::ShortDiag), 110);
    long last = 0;
    for (int index = 0; index < 15; ++index) {
        char key[32];
        std::snprintf(key, sizeof key, "diags-01-a4-4-%03d", index);
        const long time = Setting(key);
        EXPECT_GE(time, last) << key;
        last = time;
    }
    EXPECT_GT(last, 0);
    const std::vector<Received> progress = Of(Message::Progress);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const Received& m) { return m.seconds > 0; }))
        << "the second run estimates the time left";
    task.reset();
}

} // namespace
} // namespace cartridgetest
