/*
 * Tests that EngineReporter turns numbered errors, dialogs, progress and state changes into the
 * calls the program receives, with RecordingCallback standing in for the program. Each test gets a
 * temporary app-data folder holding a settings file and an error catalogue, a freshly reset shared
 * recorder, and a ManualClock, so the progress throttle depends only on the test's own Advance
 * calls. The assertions fix the catalogue texts, the quiet mode's defaults, which replies count as
 * confirming, the refusal of dialog indexes outside the tables, and when progress is sent or held
 * back.
 */
#include "engine/core/EngineReporter.h"

#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"
#include "utils/threads/Clock.h"

#include "RecordingCallback.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using qvtest::Message;
using qvtest::Received;
using qvtest::RecordingCallback;

// Settings for the reporter: the catalogue's path, the texts and buttons of confirmation 2
// (erase), and two success messages, of which the tests show index 0 (install) enabled and index 1
// (diag) disabled. The line break inside the erase text checks the conversion to \r\n.
const char kSettings[] = R"(<configuration>
  <nvPair><errors-file>control/errors.xml</errors-file></nvPair>
  <nvPair><confirm-dlg-erase-title>Erase?</confirm-dlg-erase-title></nvPair>
  <nvPair><confirm-dlg-erase-text>a
b</confirm-dlg-erase-text></nvPair>
  <nvPair><confirm-dlg-erase-confirm-button>4</confirm-dlg-erase-confirm-button></nvPair>
  <nvPair><confirm-dlg-erase-cancel-button>1</confirm-dlg-erase-cancel-button></nvPair>
  <nvPair><success-dlg-diag-enable>0</success-dlg-diag-enable></nvPair>
  <nvPair><success-dlg-install-enable>1</success-dlg-install-enable></nvPair>
  <nvPair><success-dlg-install-title>Done</success-dlg-install-title></nvPair>
  <nvPair><success-dlg-install-confirm-button>3</success-dlg-install-confirm-button></nvPair>
</configuration>)";

// Entry 130 serves as the catch-all for unknown numbers. The URL of 161 repeats %value% and
// carries %linkerid%, which checks that every occurrence is expanded; with no linker selected the
// linker id becomes -1.
const char kCatalogue[] = R"(<errors>
  <error><value>130</value><title>Oops</title><desc>Something went wrong.</desc></error>
  <error><value>161</value><title>No cartridge</title><desc>Line one
line two</desc><url>http://help/%value%/again/%value%?cs=%linkerid%</url><displayFlag>2</displayFlag></error>
  <error><value>216</value><title>Port</title><desc>Join the group.</desc></error>
</errors>)";

class EngineReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        appData.write("control/base.config.xml", kSettings);
        appData.write("control/errors.xml", kCatalogue);
        recorder.reset();
        // Built after both files are written and the recorder reset, so no message or queued
        // answer of an earlier test reaches it.
        callback = Ref<EngineReporter>::Adopt(new EngineReporter(RecordingCallback::instance(), clock));
    }

    qvtest::TempAppData appData;
    RecordingCallback& recorder = RecordingCallback::instance();
    ManualClock clock;
    Ref<EngineReporter> callback;
};

TEST_F(EngineReporterTest, ErrorReportCarriesTheCatalogueTexts) {
    // The recorder's answer comes back as the report's own result.
    recorder.answer(Message::ErrorReportScreen, 1);
    EXPECT_EQ(callback->ErrorReportScreen(161, 0), 1);
    auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, Message::ErrorReportScreen);
    EXPECT_EQ(messages[0].number, 161);
    EXPECT_EQ(messages[0].title, "No cartridge");
    // The catalogue's "\n" arrives as "\r\n".
    EXPECT_EQ(messages[0].text, "Line one\r\nline two");
    EXPECT_EQ(messages[0].url, "http://help/161/again/161?cs=-1");
    EXPECT_EQ(messages[0].displayFlag, 2);
}

// What the failure concerned, as the part that failed said it, follows the
// catalogue's description.
TEST_F(EngineReporterTest, ErrorReportAddsTheSubjectOfTheFailure) {
    // StatusSubject holds the subject for number 216; the report appends it to the description
    // after a blank line.
    StatusSubject::Set(216, "/dev/ttyUSB0 (group dialout) may not be opened");
    callback->ErrorReportScreen(216, 0);
    auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Join the group.\r\n\r\n/dev/ttyUSB0 (group dialout) may not be opened");
}

TEST_F(EngineReporterTest, UnknownErrorsUseTheCatchAllEntry) {
    callback->ErrorReportScreen(777, 0);
    auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 777) << "the number stays the error's own";
    EXPECT_EQ(messages[0].title, "Oops");
}

TEST_F(EngineReporterTest, QuietModeAnswersDefaultsWithoutCallingTheProgram) {
    callback = Ref<EngineReporter>::Adopt(
        new EngineReporter(RecordingCallback::instance(), clock, EngineReporter::Mode::Quiet));
    int answer = -5;
    // In quiet mode the last argument is the answer: ErrorReportScreen returns it, while the
    // dialogs store it in answer and return 110.
    EXPECT_EQ(callback->ErrorReportScreen(161, 1), 1);
    EXPECT_EQ(callback->ConfirmScreen(2, &answer, 1), 110);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(callback->SuccessScreen(0, &answer, 0), 110);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(EngineReporterTest, ConfirmationCarriesItsConfiguredTexts) {
    recorder.answer(Message::ConfirmScreen, 1);
    int answer = 0;
    EXPECT_EQ(callback->ConfirmScreen(2, &answer, 0), 110);
    EXPECT_EQ(answer, 1);
    Received m = recorder.messages().at(0);
    EXPECT_EQ(m.type, Message::ConfirmScreen);
    EXPECT_EQ(m.title, "Erase?");
    EXPECT_EQ(m.text, "a\r\nb");
    EXPECT_EQ(m.confirmButton, 4);
    EXPECT_EQ(m.cancelButton, 1);

    recorder.reset();
    // Confirmation 5 has no settings but is still shown, with an empty title and button 0.
    EXPECT_EQ(callback->ConfirmScreen(5, &answer, 0), 110);
    m = recorder.messages().at(0);
    EXPECT_EQ(m.title, "") << "a dialog without configuration is empty, with retry and cancel";
    EXPECT_EQ(m.confirmButton, 0);
}

// Only the confirming reply confirms: -1 (no window to ask, or the program
// ending) must not count as yes.
TEST_F(EngineReporterTest, OnlyAReplyOfOneConfirms) {
    for (const auto& [reply, expected] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{-1, 0}}) {
        SCOPED_TRACE(reply);
        // Reset each round, because an answer that is the last one queued stays; without the reset
        // the previous reply would answer again.
        recorder.reset();
        int answer = 7;
        recorder.answer(Message::ConfirmScreen, reply);
        EXPECT_EQ(callback->ConfirmScreen(2, &answer, 1), 110);
        EXPECT_EQ(answer, expected);
        answer = 7;
        recorder.answer(Message::SuccessScreen, reply);
        EXPECT_EQ(callback->SuccessScreen(0, &answer, 1), 110);
        EXPECT_EQ(answer, expected);
    }
}

TEST_F(EngineReporterTest, SuccessDialogs) {
    int answer = 7;
    EXPECT_EQ(callback->SuccessScreen(1, &answer, 0), 110);
    // Success message 1 is disabled in kSettings, so no SuccessScreen is sent and answer keeps 7.
    EXPECT_EQ(answer, 7) << "a disabled success message leaves the answer alone";
    EXPECT_EQ(recorder.types(), (std::vector<Message>{Message::SetDataDir})) << "only the direction animation stops";

    recorder.reset();
    recorder.answer(Message::SuccessScreen, 1);
    EXPECT_EQ(callback->SuccessScreen(0, &answer, 0), 110);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(recorder.types(), (std::vector<Message>{Message::SetDataDir, Message::SuccessScreen}));
    EXPECT_EQ(recorder.messages()[1].title, "Done");
}

TEST_F(EngineReporterTest, DialogIndexesOutsideTheTablesAreRefused) {
    for (int index : {-1, 6, 1000}) {
        SCOPED_TRACE(index);
        int answer = -3;
        EXPECT_EQ(callback->ConfirmScreen(index, &answer, 1), Status::UnexpectedError);
        EXPECT_EQ(answer, 1);
        // Confirmation 6 is refused, while 5 was accepted above; success messages are refused from
        // 4 on, so 6 maps to 4 here. Even a refused dialog stores the default in answer.
        EXPECT_EQ(callback->SuccessScreen(index == 6 ? 4 : index, &answer, 0), Status::UnexpectedError);
        EXPECT_EQ(answer, 0);
    }
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(EngineReporterTest, ProgressThrottle) {
    struct Step {
        uint64_t advanceMs;
        int percent, seconds;
        bool sent;
    } steps[] = {
        {0, 10, 50, true},     // the first is always sent
        {10, 11, 49, false},   // changed within 333 ms of the last sending
        {1000, 11, 49, true},  // changed (from what was sent) after 333 ms
        {1000, 11, 49, false}, // unchanged and not forced
        {400, 12, 48, true},   // changed after 333 ms
        {1, 13, 0, true},      // forced by 0 seconds left
        {1, 13, 0, false},     // unchanged: nothing new to show, forced or not
        {1, 14, -1, true},     // forced by unknown seconds
        {1, 100, 5, true},     // forced by 100 %
        {1, 100, 5, false},
    };
    // Running count of the messages that should have arrived. Each step advances the clock before
    // reporting: the third step comes 1010 ms after the first sending, past 333 ms, so it is sent.
    int expected = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.percent << "% " << s.seconds << " s");
        clock.Advance(s.advanceMs);
        callback->Progress(0, s.percent, s.seconds);
        expected += s.sent;
        EXPECT_EQ(recorder.messages().size(), static_cast<size_t>(expected));
    }
    // The final step repeats 100 % and is held back, so the step before it stays the last message.
    Received last = recorder.messages().back();
    EXPECT_EQ(last.percent, 100);
    EXPECT_EQ(last.seconds, 5);
}

TEST_F(EngineReporterTest, StateMessagesCarryTheirNumbers) {
    // These state messages pass straight through, unthrottled and in order.
    callback->SetLinkState(3);
    callback->SetINetState(2);
    callback->SetDataDir(1);
    callback->CommandComplete(157);
    callback->SetProgressText("hello");
    callback->DoQuit();
    auto m = recorder.messages();
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0].type, Message::SetLinkState);
    EXPECT_EQ(m[0].number, 3);
    EXPECT_EQ(m[1].number, 2);
    EXPECT_EQ(m[2].type, Message::SetDataDir);
    EXPECT_EQ(m[3].type, Message::CommandComplete);
    EXPECT_EQ(m[3].number, 157);
    EXPECT_EQ(m[4].text, "hello");
    EXPECT_EQ(m[5].type, Message::DoQuit);
}

} // namespace
