/*
 * Tests of the engine's own flow, driven through a recording callback with the run mode set on the
 * command-line singleton before each engine is built. Each test writes minimal settings and a
 * one-entry error catalogue into temporary app data, and clears the singleton and the shared
 * recorder. Answers to screens are queued on the recorder before the request that asks them, and
 * results are judged from the recorded message types, texts and numbers. GateClock lets a test
 * hold the fake script inside a pause until it chooses to release it.
 */
#include "engine/operations/CEngine.h"
#include "engine/operations/QVCommandLine.h"

#include "utils/files/FileManager.h"
#include "utils/threads/CMREvent.h"
#include "utils/threads/Clock.h"

#include "RecordingCallback.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qvtest::Message;
using qvtest::Received;
using qvtest::RecordingCallback;

// Names the error catalogue and sets the quit text "Bye for now" that several tests expect.
const char kSettings[] = R"(<configuration>
  <nvPair><errors-file>control/errors.xml</errors-file></nvPair>
  <nvPair><progress-text-quit>Bye for now</progress-text-quit></nvPair>
</configuration>)";

// A clock whose pauses wait until the test opens the gate.
class GateClock : public Clock {
public:
    // Time moves only when SleepMs returns.
    uint64_t NowMs() override { return m_now; }
    void SleepMs(unsigned long ms) override {
        // Each pause blocks on the gate; after it passes, the slept milliseconds are added, so
        // NowMs reflects them.
        m_gate.IsSignalled(0xFFFFFFFFul);
        m_now += ms;
    }
    void open() { m_gate.Signal(); }

private:
    CMREvent m_gate;
    // Atomic because the script's thread advances it while other threads may read it.
    std::atomic<uint64_t> m_now{0};
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        appData.write("control/base.config.xml", kSettings);
        // The catalogue holds only 130; other numbers, such as 136 below, are still reported by
        // their number.
        appData.write("control/errors.xml", "<errors><error><value>130</value><title>Oops</title></error></errors>");
        QVCommandLine::Shutdown();
        // The recorder is one shared instance, so earlier tests' messages must be cleared.
        recorder.reset();
    }
    void TearDown() override {
        // The engine is destroyed before the command line it was built from.
        engine.reset();
        QVCommandLine::Shutdown();
    }
    void makeEngine(QVCommandLine::RunMode mode, Clock& clock) {
        QVCommandLine::get()->runMode = mode;
        engine = std::make_unique<CEngine>(nullptr, QVCommandLine::get(), RecordingCallback::instance(), clock);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> result;
        for (const Received& m : recorder.messages())
            if (m.type == Message::SetProgressText)
                result.push_back(m.text);
        return result;
    }

    qvtest::TempAppData appData;
    RecordingCallback& recorder = RecordingCallback::instance();
    ManualClock clock;
    std::unique_ptr<CEngine> engine;
};

TEST_F(EngineTest, QuitWithNothingRunningSendsTheTextOnceAndDoQuitLast) {
    makeEngine(QVCommandLine::ClientToQV, clock);
    engine->QuitAppReq();
    ASSERT_TRUE(recorder.waitFor(Message::DoQuit));
    // Exactly two messages: the quit text, then DoQuit.
    EXPECT_EQ(recorder.types(), (std::vector<Message>{Message::SetProgressText, Message::DoQuit}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Bye for now"}));
}

TEST_F(EngineTest, FakeEnginePlaysItsScript) {
    makeEngine(QVCommandLine::FakeEngine, clock);
    // One confirmation answer, 1, is queued for the script's question.
    recorder.answer(Message::ConfirmScreen, 1);
    // No file exists at this path, yet the expected texts below show the fake engine's script
    // running.
    engine->RunACP(FileManager::makeLocation("/no/such/script.tws"));
    // The script does not end the program: it ends, and the program waits.
    ASSERT_TRUE(recorder.waitForText("somebody stop me"));
    engine->QuitAppReq();
    ASSERT_TRUE(recorder.waitFor(Message::DoQuit));
    auto messages = recorder.messages();
    // The quit text follows the script (once more if the script's thread had
    // not quite returned when the quit was asked).
    std::vector<std::string> script = texts();
    // Drops the trailing quit texts, which appear once or twice, before comparing the script's own
    // texts.
    while (!script.empty() && script.back() == "Bye for now")
        script.pop_back();
    EXPECT_EQ(script,
              (std::vector<std::string>{"--- starting ---", "its alive!", "progressing now...", "somebody stop me"}));
    EXPECT_EQ(texts().back(), "Bye for now");
    std::vector<std::pair<Message, int>> states;
    int progress = 0, confirmations = 0;
    for (const Received& m : messages) {
        if (m.type == Message::SetINetState || m.type == Message::SetLinkState || m.type == Message::SetDataDir)
            states.emplace_back(m.type, m.number);
        progress += m.type == Message::Progress;
        confirmations += m.type == Message::ConfirmScreen;
    }
    const Message internet = Message::SetINetState, station = Message::SetLinkState;
    EXPECT_EQ(states, (std::vector<std::pair<Message, int>>{{internet, 0},
                                                            {station, 0},
                                                            {internet, 1},
                                                            {station, 1},
                                                            {Message::SetDataDir, 2},
                                                            {internet, 3},
                                                            {station, 3},
                                                            {internet, 2},
                                                            {station, 2},
                                                            {internet, 0},
                                                            {station, 0}}));
    EXPECT_EQ(confirmations, 1);
    // 100 steps 50 ms apart pass the 333 ms throttle about every seventh
    // step, plus the forced 100 % and clearing at the end.
    EXPECT_GT(progress, 10);
    EXPECT_LT(progress, 20);
    EXPECT_EQ(messages.back().type, Message::DoQuit);
}

TEST_F(EngineTest, QuitDuringTheFakeScriptWaitsForItsEnd) {
    GateClock gate;
    makeEngine(QVCommandLine::FakeEngine, gate);
    // An empty location is enough for the fake script.
    engine->RunACP(FileLocation());
    // The quit is asked while the script is blocked in its first pause.
    engine->QuitAppReq();
    // A snapshot taken at once, with no wait.
    auto types = recorder.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), Message::DoQuit), 0) << "the script is still paused";
    // Releasing the pause lets the script finish, and only then does the quit go out.
    gate.open();
    ASSERT_TRUE(recorder.waitFor(Message::DoQuit));
    auto last = texts();
    ASSERT_GE(last.size(), 2u);
    // The last script text comes just before the quit text.
    EXPECT_EQ(last[last.size() - 2], "somebody stop me");
}

TEST_F(EngineTest, MissingContentScriptIsReportedWithRetryThenTheRunEnds) {
    makeEngine(QVCommandLine::ClientToQV, clock);
    // Answers are used in order: the first report retries, the second gives up, so there are two
    // reports.
    recorder.answer(Message::ErrorReportScreen, 1); // retry once
    recorder.answer(Message::ErrorReportScreen, 0);
    engine->RunACP(appData.dataDirectory().Child("missing.tws"));
    ASSERT_TRUE(recorder.waitFor(Message::DoQuit));
    std::vector<int> reported;
    int completed = -1;
    for (const Received& m : recorder.messages()) {
        if (m.type == Message::ErrorReportScreen)
            reported.push_back(m.number);
        if (m.type == Message::CommandComplete)
            completed = m.number;
    }
    // The same error is reported both times and becomes the completion number.
    EXPECT_EQ(reported, (std::vector<int>{136, 136}));
    EXPECT_EQ(completed, 136);
}

// Diagnostics are not part of this build, and the web update has no version
// document to read in these settings: neither may end as a success.
TEST_F(EngineTest, OperationsWithoutTheirPartAreNeverReportedAsSuccess) {
    struct Case {
        QVCommandLine::RunMode mode;
        void (CEngine::*operation)();
    } cases[] = {{QVCommandLine::Diag, &CEngine::RunDiag}, {QVCommandLine::WebUpdate, &CEngine::WebUpdate}};
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.mode));
        // The old engine is destroyed before the record is cleared, so nothing it sends lands in
        // the next case's record.
        engine.reset();
        recorder.reset();
        makeEngine(test.mode, clock);
        ((*engine).*test.operation)();
        ASSERT_TRUE(recorder.waitFor(Message::CommandComplete));
        auto messages = recorder.messages();
        EXPECT_EQ(messages.back().type, Message::CommandComplete);
        EXPECT_NE(messages.back().number, 110);
    }
}

// In development mode the window stays up between commands: once an
// operation has reported its failure, the display goes back to idle before
// the completion. Other modes end the program with the operation.
TEST_F(EngineTest, DevelopmentModeResetsTheDisplayAfterAnOperation) {
    struct Case {
        QVCommandLine::RunMode mode;
        std::vector<Message> afterTheReport;
    } cases[] = {
        {QVCommandLine::Dev,
         {Message::SetProgressText, Message::SetLinkState, Message::SetINetState, Message::SetDataDir,
          Message::CommandComplete}},
        {QVCommandLine::Convert, {Message::CommandComplete}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.mode));
        engine.reset();
        recorder.reset();
        makeEngine(test.mode, clock);
        // The missing file makes the conversion fail and report an error.
        engine->ZPKConvert(appData.dataDirectory().Child("missing.zpk"));
        ASSERT_TRUE(recorder.waitFor(Message::CommandComplete));
        const std::vector<Message> types = recorder.types();
        const auto report = std::find(types.begin(), types.end(), Message::ErrorReportScreen);
        ASSERT_NE(report, types.end());
        std::vector<Message> after(report + 1, types.end());
        // Progress messages are removed because the test does not fix how many there are.
        std::erase(after, Message::Progress);
        EXPECT_EQ(after, test.afterTheReport);
    }
}

TEST_F(EngineTest, DecliningTheStartupQuestionOpensNothingAndQuits) {
    makeEngine(QVCommandLine::ClientToQV, clock);
    // Answer 0 declines the question.
    recorder.answer(Message::ConfirmScreen, 0);
    engine->NoActionStartup();
    ASSERT_TRUE(recorder.waitFor(Message::DoQuit));
    EXPECT_EQ(recorder.types(),
              (std::vector<Message>{Message::ConfirmScreen, Message::SetProgressText, Message::DoQuit}));
}

TEST_F(EngineTest, ProgressTextsOnlyWhenForcedOutsideDevelopmentMode) {
    makeEngine(QVCommandLine::Burn, clock);
    // In Burn mode the unforced text is dropped. texts() is read without waiting, which relies on
    // the text being sent before SetProgressText returns.
    engine->SetProgressText("hidden", false);
    engine->SetProgressText("shown", true);
    EXPECT_EQ(texts(), (std::vector<std::string>{"shown"}));
    engine.reset();
    recorder.reset();
    // In development mode, unforced texts go out as well.
    makeEngine(QVCommandLine::Dev, clock);
    engine->SetProgressText("verbose", false);
    EXPECT_EQ(texts(), (std::vector<std::string>{"verbose"}));
}

} // namespace
