// How the engine's messages reach the window: which wait for the window's
// answer, the stored answers, -1 after DoQuit or without a window, and the
// exit code of a completed operation.
#include "CConfirmDialog.h"
#include "CDebugWindow.h"
#include "CErrorDialog.h"
#include "CQVGUIDoc.h"
#include "PictureButton.h"
#include "ShellFixture.h"

#include "engine/core/EngineAllocation.h"
#include "engine/core/EngineMessage.h"
#include "utils/log/CLogger.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include <sys/stat.h>
#include <cstdint>
#include <fstream>

namespace {

void* number(int value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

DialogParams* dialogRecord(int confirmButton, int cancelButton) {
    auto* record = EngineAllocation::New<DialogParams>();
    *record = DialogParams{"Erase?", "Your cartridge has a game on it.\r\nErase it?", confirmButton, cancelButton};
    return record;
}

ErrorReportParams* errorRecord() {
    auto* record = EngineAllocation::New<ErrorReportParams>();
    *record = ErrorReportParams{157, "Not the same", "The cartridge differs.", "", 1};
    return record;
}

void press(QWidget* widget, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class DispatchTest : public ShellFixture {};

TEST_F(DispatchTest, ProgressWaitsForTheWindowStateMessagesArePosted) {
    CQVGUIDoc& document = MakeFrame({"/plug", "2", "/burn", "game.zpk"}).Document();
    auto* progress = EngineAllocation::New<ProgressParams>();
    *progress = ProgressParams{0, 42, 75};
    int seenByTheEngineThread = -2;
    std::atomic<bool> done{false};
    std::thread engine([&] {
        ShellCallback::Callback(EM_Progress, progress);
        seenByTheEngineThread = document.Values().percent; // the window has handled it already
        ShellCallback::Callback(EM_SetProgressText, EngineAllocation::CopyText("Writing"));
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    engine.join();
    EXPECT_EQ(seenByTheEngineThread, 42);
    EXPECT_EQ(document.Values().progressText, "Writing");
    EXPECT_EQ(document.Values().secondsRemaining, 75);

    // A posted state arrives only once the window runs its messages.
    EXPECT_EQ(ShellCallback::Callback(EM_SetLinkState, number(2)), -1);
    EXPECT_EQ(document.Values().linkState, 0);
    Pump(10);
    EXPECT_EQ(document.Values().linkState, 2);
    ShellCallback::Callback(EM_SetINetState, number(3));
    ShellCallback::Callback(EM_SetDataDir, number(2));
    Pump(10);
    EXPECT_EQ(document.Values().inetState, 3);
    EXPECT_EQ(document.Values().dataDir, 2);
}

TEST_F(DispatchTest, DialogAnswersAreStoredPerDialogAndReturned) {
    MakeFrame({"/plug", "2"});
    WhenShown<CConfirmDialog>([](CConfirmDialog* dialog) { dialog->RightButton()->click(); });
    EXPECT_EQ(CallFromEngineThread(EM_ConfirmScreen, dialogRecord(3, 0)), 1);
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Confirmation), 1);

    WhenShown<CConfirmDialog>([](CConfirmDialog* dialog) { press(dialog, Qt::Key_Escape); });
    EXPECT_EQ(CallFromEngineThread(EM_SuccessScreen, dialogRecord(3, 0)), 0);
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Success), 0);
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Confirmation), 1);

    WhenShown<CErrorDialog>([](CErrorDialog* dialog) { dialog->findChild<PictureButton*>("ERR_RETRY")->click(); });
    EXPECT_EQ(CallFromEngineThread(EM_ErrorReportScreen, errorRecord()), 1);
    WhenShown<CErrorDialog>([](CErrorDialog* dialog) { dialog->findChild<PictureButton*>("ERR_CANCEL")->click(); });
    EXPECT_EQ(CallFromEngineThread(EM_ErrorReportScreen, errorRecord()), 0);
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Error), 0);
}

TEST_F(DispatchTest, AfterDoQuitEverythingIsAnsweredWithMinusOne) {
    MakeFrame({"/plug", "2"});
    EXPECT_EQ(CallFromEngineThread(EM_DoQuit, nullptr), -1);
    EXPECT_EQ(shell.State(), ShellCallback::QuitState::DoQuitReceived);
    // No dialog shows and nobody waits: the call returns on this very thread.
    EXPECT_EQ(ShellCallback::Callback(EM_ConfirmScreen, dialogRecord(3, 0)), -1);
    EXPECT_EQ(ShellCallback::Callback(EM_Progress, EngineAllocation::New<ProgressParams>()), -1);
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    EXPECT_FALSE(m_frame->isVisible());
}

TEST_F(DispatchTest, WithoutMainWindowOrForUnknownTypesTheAnswerIsMinusOne) {
    EXPECT_EQ(ShellCallback::Callback(EM_ConfirmScreen, dialogRecord(3, 0)), -1);
    MakeFrame({"/plug", "2"});
    EXPECT_EQ(ShellCallback::Callback(77, nullptr), -1);
    DestroyFrame();
    EXPECT_EQ(CallFromEngineThread(EM_ErrorReportScreen, errorRecord()), -1);
}

TEST_F(DispatchTest, LogLinesReachTheDebugWindowWhileItExists) {
    CMainFrame& frame = MakeFrame({"/plug", "2"});
    char line[] = "a line with nowhere to go";
    EXPECT_EQ(CallFromEngineThread(EM_LogLine, line), -1);
    CDebugWindow* window = frame.OpenDebugWindow();
    frame.Document().Log()->Message("line for the window");
    ASSERT_TRUE(WaitUntil([&] { return window->Text().contains("line for the window"); }));
}

TEST_F(DispatchTest, ShortcutMessagesMakeAndRemoveTheLauncher) {
    const std::string desktop = appData.common().Path() + "/Desktop";
    mkdir(desktop.c_str(), 0755);
    const std::string configHome = qgetenv("XDG_CONFIG_HOME").toStdString();
    mkdir(configHome.c_str(), 0755);
    std::ofstream(configHome + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << desktop << "\"\n";
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString(), desktop);

    MakeFrame({"/plug", "2"});
    EXPECT_EQ(CallFromEngineThread(EM_CreateShortCut, EngineAllocation::CopyText("/opt/quorva/qv2002")), -1);
    const std::string launcher = desktop + "/Quorva.desktop";
    struct stat status {};
    ASSERT_TRUE(WaitUntil([&] { return stat(launcher.c_str(), &status) == 0; }));
    EXPECT_NE(qvtest::readWholeFile(launcher).find("Exec=\"/opt/quorva/qv2002/QV2002\""), std::string::npos);

    ShellCallback::Callback(EM_RemoveShortCut, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return stat(launcher.c_str(), &status) != 0; }));
}

TEST_F(DispatchTest, FileArgumentsReachTheEngineAsGiven) {
    const std::string name = "my \"odd\" file.zpk";
    CQVGUIDoc& document = MakeFrame({"/plug", "2", "/save", name}).Document();
    EXPECT_EQ(document.FileName(), name);
    EXPECT_EQ(document.RunMode(), 5);
}

TEST_F(DispatchTest, QuitDuringTheCompletionPauseKeepsTheResult) {
    CQVGUIDoc& document = MakeFrame({"/plug", "2", "/burn", "a.zpk"}).Document();
    document.SetCompletionDelay(60000); // the pause is still running at the quit
    document.SetSession(CQVGUIDoc::SessionState::Quitting);
    ShellCallback::Callback(EM_CommandComplete, number(240));
    ShellCallback::Callback(EM_DoQuit, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    EXPECT_EQ(document.ExitCode(), 240);
}

// Completion ends the program with the result only in the modes of one
// operation (a web content session is one); the others keep running.
struct CompletionCase {
    const char* name;
    std::vector<std::string> arguments;
    bool takesExitCode;
};

void PrintTo(const CompletionCase& completion, std::ostream* out) {
    *out << completion.name;
}

class CompletionTest : public ShellFixture, public testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionTest, ExitCodeOnlyInTheOperationModes) {
    std::vector<std::string> arguments = {"/plug", "2"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    CQVGUIDoc& document = MakeFrame(arguments).Document();
    document.SetCommandComplete(false);
    ShellCallback::Callback(EM_CommandComplete, number(157));
    ASSERT_TRUE(WaitUntil([&] { return document.CommandComplete(); }));
    Pump(20);
    EXPECT_EQ(document.ExitCode(), GetParam().takesExitCode ? 157 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    RunModes, CompletionTest,
    testing::Values(CompletionCase{"Diagnostics", {"/diag"}, true}, CompletionCase{"Burn", {"/burn", "a.zpk"}, true},
                    CompletionCase{"Save", {"/save", "a.zpk"}, true},
                    CompletionCase{"Convert", {"/convert", "a.zpk"}, true},
                    CompletionCase{"Verify", {"/verify", "a.zpk"}, true}, CompletionCase{"Update", {"/update"}, true},
                    CompletionCase{"Development", {"/dev"}, false}, CompletionCase{"Fake", {"/fake"}, false},
                    CompletionCase{"ContentSession", {"a.tws"}, true},
                    CompletionCase{"SessionToDisk", {"/disk", "a.tws", "b.zpk"}, true}),
    [](const testing::TestParamInfo<CompletionCase>& parameter) { return std::string(parameter.param.name); });

} // namespace
