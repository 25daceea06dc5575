// How the engine's messages reach the window: which wait for the window's
// answer, the stored answers, -1 after DoQuit or without a window, and the
// exit code of a completed operation.
#include "CConfirmDialog.h"
#include "CDebugWindow.h"
#include "CErrorDialog.h"
#include "CQVGUIDoc.h"
#include "PictureButton.h"
#include "ShellFixture.h"

#include "utils/log/CLogger.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include <sys/stat.h>
#include <algorithm>
#include <fstream>

namespace {

DialogParams dialogRecord(int confirmButton, int cancelButton) {
    return DialogParams{"Erase?", "Your cartridge has a game on it.\r\nErase it?", confirmButton, cancelButton};
}

ErrorReportParams errorRecord() {
    return ErrorReportParams{157, "Not the same", "The cartridge differs.", "", 1};
}

void press(QWidget* widget, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class DispatchTest : public ShellFixture {
protected:
    // A desktop folder of the test's own, where the launcher goes; its path.
    std::string UseTemporaryDesktop() {
        const std::string desktop = appData.common().Path() + "/Desktop";
        mkdir(desktop.c_str(), 0755);
        const std::string configHome = qgetenv("XDG_CONFIG_HOME").toStdString();
        mkdir(configHome.c_str(), 0755);
        std::ofstream(configHome + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << desktop << "\"\n";
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString(), desktop);
        return desktop;
    }
};

TEST_F(DispatchTest, ProgressWaitsForTheWindowStateMessagesArePosted) {
    CQVGUIDoc& document = MakeFrame({"/plug", "2", "/burn", "game.zpk"}).Document();
    int seenByTheEngineThread = -2;
    RunOnEngineThread([&] {
        shell.Progress(ProgressParams{0, 42, 75});
        seenByTheEngineThread = document.Values().percent; // the window has handled it already
        shell.SetProgressText("Writing");
    });
    EXPECT_EQ(seenByTheEngineThread, 42);
    EXPECT_EQ(document.Values().progressText, "Writing");
    EXPECT_EQ(document.Values().secondsRemaining, 75);

    // A posted state arrives only once the window runs its messages.
    shell.SetLinkState(2);
    EXPECT_EQ(document.Values().linkState, 0);
    Pump(10);
    EXPECT_EQ(document.Values().linkState, 2);
    shell.SetINetState(3);
    shell.SetDataDir(2);
    Pump(10);
    EXPECT_EQ(document.Values().inetState, 3);
    EXPECT_EQ(document.Values().dataDir, 2);
}

TEST_F(DispatchTest, DialogAnswersAreStoredPerDialogAndReturned) {
    MakeFrame({"/plug", "2"});
    WhenShown<CConfirmDialog>([](CConfirmDialog* dialog) { dialog->RightButton()->click(); });
    EXPECT_EQ(AskFromEngineThread([&] { return shell.ConfirmScreen(dialogRecord(3, 0)); }), 1);
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Confirmation), 1);

    WhenShown<CConfirmDialog>([](CConfirmDialog* dialog) { press(dialog, Qt::Key_Escape); });
    EXPECT_EQ(AskFromEngineThread([&] { return shell.SuccessScreen(dialogRecord(3, 0)); }), 0);
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Success), 0);
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Confirmation), 1);

    WhenShown<CErrorDialog>([](CErrorDialog* dialog) { dialog->findChild<PictureButton*>("ERR_RETRY")->click(); });
    EXPECT_EQ(AskFromEngineThread([&] { return shell.ErrorReportScreen(errorRecord()); }), 1);
    WhenShown<CErrorDialog>([](CErrorDialog* dialog) { dialog->findChild<PictureButton*>("ERR_CANCEL")->click(); });
    EXPECT_EQ(AskFromEngineThread([&] { return shell.ErrorReportScreen(errorRecord()); }), 0);
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Error), 0);
}

// A question asked on the window's own thread (the engine does so inside
// some requests) shows its dialog at once, without a round trip.
TEST_F(DispatchTest, AQuestionOnTheWindowThreadIsAskedDirectly) {
    MakeFrame({"/plug", "2"});
    WhenShown<CConfirmDialog>([](CConfirmDialog* dialog) { dialog->RightButton()->click(); });
    EXPECT_EQ(shell.ConfirmScreen(dialogRecord(3, 0)), 1);
}

TEST_F(DispatchTest, AfterDoQuitEverythingIsAnsweredWithMinusOne) {
    CQVGUIDoc& document = MakeFrame({"/plug", "2"}).Document();
    RunOnEngineThread([&] { shell.DoQuit(); });
    EXPECT_EQ(shell.State(), ShellCallback::QuitState::DoQuitReceived);
    // No dialog shows and nobody waits: the call returns on this very thread.
    EXPECT_EQ(shell.ConfirmScreen(dialogRecord(3, 0)), -1);
    shell.Progress(ProgressParams{0, 42, 5});
    shell.SetLinkState(2);
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_EQ(document.Values().percent, -1) << "nothing reaches the window any more";
    EXPECT_EQ(document.Values().linkState, 0);
}

TEST_F(DispatchTest, WithoutMainWindowTheAnswerIsMinusOne) {
    EXPECT_EQ(shell.ConfirmScreen(dialogRecord(3, 0)), -1);
    MakeFrame({"/plug", "2"});
    DestroyFrame();
    EXPECT_EQ(AskFromEngineThread([&] { return shell.ErrorReportScreen(errorRecord()); }), -1);
}

TEST_F(DispatchTest, LogLinesReachTheDebugWindowWhileItExists) {
    CMainFrame& frame = MakeFrame({"/plug", "2"});
    char line[] = "a line with nowhere to go";
    shell.SetLogLinesWanted(true);
    RunOnEngineThread([&] { ShellCallback::LogHook(line); });
    CDebugWindow* window = frame.OpenDebugWindow();
    EXPECT_FALSE(window->Text().contains(line));
    frame.Document().Log()->Message("line for the window");
    ASSERT_TRUE(WaitUntil([&] { return window->Text().contains("line for the window"); }));
}

// Scripts and people read the log: what the shell writes of each message
// stays word for word. Progress and its texts write nothing.
TEST_F(DispatchTest, EachMessageIsLoggedWordForWord) {
    UseTemporaryDesktop();
    MakeFrame({"/plug", "2"});
    WhenShown<QDialog>([](QDialog* dialog) { dialog->reject(); }, Repeat::EveryTime);
    RunOnEngineThread([&] {
        shell.ErrorReportScreen(errorRecord());
        shell.ConfirmScreen(DialogParams{"Erase?", "Erase it?", 3, 0});
        shell.SuccessScreen(DialogParams{"Well done", "All written.", 3, -1});
        shell.Progress(ProgressParams{0, 42, 75});
        shell.SetProgressText("Writing");
        shell.SetLinkState(2);
        shell.SetINetState(3);
        shell.SetDataDir(1);
        shell.CommandComplete(110);
        shell.CreateShortCut("");
        shell.RemoveShortCut();
        shell.DoQuit();
    });
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    DestroyFrame(); // the log is closed
    const std::vector<std::string> expected = {
        "Caller - ErrorReportScreen( errorNumber, Title, Descr, URLString, flag )",
        "                            157, Not the same, The cartridge differs., , 1",
        "Caller - (pre)ConfirmScreen( Title, Msg, ConfirmState, CancelState)",
        "                            Erase?,Erase it?,3,0",
        "", // the next line begins with a line feed
        "Caller - (post)SendMessage = WM_CONFIRMDIALOG",
        "Caller - SuccessScreen( Question, ConfirmState, CancelState)",
        "             title=Well done, txt=All written., conf=3 canc=-1",
        "Caller - (post)SendMessage = WM_SUCCESSDIALOG",
        "Caller - SetLinkState(mode = 2)",
        "Caller - SetINetState(mode = 3)",
        "Caller - SetDataDir(mode = 1)",
        "Caller - Command Complete callback",
        "Caller - Create ShortCut(  )",
        "Caller - Remove ShortCut",
        "Caller - DoQuit()",
    };
    // The window's own lines (the exit code, the end) come in between.
    std::vector<std::string> logged;
    for (const std::string& line : appData.logLines())
        if (line.empty() || line.rfind("Caller - ", 0) == 0 || line.rfind("  ", 0) == 0)
            logged.push_back(line);
    logged.erase(logged.begin(), std::find(logged.begin(), logged.end(), expected.front()));
    EXPECT_EQ(logged, expected);
}

TEST_F(DispatchTest, ShortcutMessagesMakeAndRemoveTheLauncher) {
    const std::string desktop = UseTemporaryDesktop();
    MakeFrame({"/plug", "2"});
    RunOnEngineThread([&] { shell.CreateShortCut("/opt/quorva/qv2002"); });
    const std::string launcher = desktop + "/Quorva.desktop";
    struct stat status {};
    ASSERT_TRUE(WaitUntil([&] { return stat(launcher.c_str(), &status) == 0; }));
    EXPECT_NE(qvtest::readWholeFile(launcher).find("Exec=\"/opt/quorva/qv2002/QV2002\""), std::string::npos);

    shell.RemoveShortCut();
    EXPECT_TRUE(WaitUntil([&] { return stat(launcher.c_str(), &status) != 0; }));
}

// A launcher that cannot be made is logged; only a run that is not quiet
// also says so in a window: a quiet run has nobody to press OK.
TEST_F(DispatchTest, AFailedLauncherIsShownOnlyOutsideQuietMode) {
    const std::string desktop = UseTemporaryDesktop();
    mkdir((desktop + "/Quorva.desktop").c_str(), 0755); // a folder where the launcher goes
    int warnings = 0;
    WhenShown<QMessageBox>(
        [&warnings](QMessageBox* box) {
            ++warnings;
            box->accept();
        },
        Repeat::EveryTime);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int warnings;
    } cases[] = {{"Interactive", {"/plug", "2"}, 1}, {"Quiet", {"/plug", "2", "/quiet"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings = 0;
        DestroyFrame(); // the case before's window goes first: it takes the shell's window with it
        CMainFrame& frame = MakeFrame(c.arguments);
        shell.SetLogLinesWanted(true);
        CDebugWindow* window = frame.OpenDebugWindow();
        RunOnEngineThread([&] { shell.CreateShortCut("/opt/quorva/qv2002"); });
        ASSERT_TRUE(WaitUntil([&] { return window->Text().contains("Caller - Save failed!"); }));
        Pump(100);
        EXPECT_EQ(warnings, c.warnings);
    }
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
    shell.CommandComplete(240);
    shell.DoQuit();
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
    shell.CommandComplete(157);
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
