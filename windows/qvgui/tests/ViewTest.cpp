// The view: screens by window mode, the plug-in screen's buttons, the bar,
// the time line, the animations and the quit question by session state.
#include "AnimationControl.h"
#include "CDebugWindow.h"
#include "CEngineCaller.h"
#include "CErrorDialog.h"
#include "CQVGUIDoc.h"
#include "CQVGUIView.h"
#include "PictureButton.h"
#include "ShellFixture.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

class ViewTest : public ShellFixture {
protected:
    CQVGUIView& View() { return m_frame->View(); }
    CQVGUIDoc& Document() { return m_frame->Document(); }
    AnimationControl* Animation(CQVGUIView::ControlId id) { return View().Animation(id); }

    // The development mode shows the progress screen and starts no work.
    CMainFrame& MakeProgressScreen() {
        CMainFrame& frame = MakeFrame({"/dev"});
        EXPECT_TRUE(WaitUntil([&] { return Document().EngineCaller() != nullptr; }));
        return frame;
    }

    void AnswerQuitQuestion(QMessageBox::StandardButton answer) {
        WhenShown<QMessageBox>([answer](QMessageBox* box) {
            EXPECT_EQ(box->text(), CQVGUIView::QuitQuestionText());
            box->button(answer)->click();
        });
    }

    QImage Picture() { return View().grab().toImage(); }
};

TEST_F(ViewTest, PlugInScreenContinueRunsTheWorkToItsEnd) {
    MakeFrame({"/plug", "2", "/verify", "missing.zpk"});
    EXPECT_EQ(Document().WindowMode(), 10);
    EXPECT_TRUE(View().Button(CQVGUIView::PlugContinueId)->isVisible());
    EXPECT_TRUE(View().Button(CQVGUIView::PlugCancelId)->isVisible());
    EXPECT_FALSE(View().Button(CQVGUIView::CancelPillId)->isVisible());
    Pump(50);
    EXPECT_EQ(Document().EngineCaller(), nullptr); // nothing starts by itself

    // Whatever the engine reports about the missing file is cancelled.
    WhenShown<CErrorDialog>([](CErrorDialog* dialog) { dialog->findChild<PictureButton*>("ERR_CANCEL")->click(); },
                            Repeat::EveryTime);
    View().Button(CQVGUIView::PlugContinueId)->click();
    EXPECT_EQ(Document().Session(), CQVGUIDoc::SessionState::Started);
    EXPECT_EQ(Document().WindowMode(), 8);
    EXPECT_FALSE(View().Button(CQVGUIView::PlugContinueId)->isVisible());
    EXPECT_EQ(View().findChild<QLabel*>("PlugInStationLine"), nullptr) << "the work opens the station itself";
    EXPECT_TRUE(Animation(CQVGUIView::DirectionAnimationId)->isVisible());
    EXPECT_TRUE(Animation(CQVGUIView::StationAnimationId)->isVisible());

    // The completion ends the program with the engine's result.
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 30000));
    EXPECT_NE(Document().ExitCode(), 0);
    EXPECT_NE(Document().ExitCode(), 110);
    EXPECT_EQ(shell.State(), ShellCallback::QuitState::DoQuitReceived);
}

// The start screen that asks for the station on USB says when it is plugged
// in and when it is pulled out, to screen readers too. The station here
// is the emulator's socket, which the watch looks for every second (a station
// on a USB port is told of at once: the real program's test).
TEST_F(ViewTest, UsbStartScreenSaysWhenTheStationComesAndGoes) {
    qvtest::TemporaryFolder folder;
    const std::string path = folder.File("usb.sock");
    qvtest::ScopedEnvironment socketVariable("QV_USB_STATION", path.c_str());
    MakeFrame({"/plug", "2"});
    QLabel* line = View().findChild<QLabel*>("PlugInStationLine");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Waiting.");

    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_TRUE(WaitUntil([&] { return line->text() == "Plugged in."; }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), "Plugged in.");
    close(listener);
    unlink(path.c_str());
    EXPECT_TRUE(WaitUntil([&] { return line->text() == "Unplugged."; }));

    DestroyFrame();
    MakeFrame({"/plug", "4"});
    EXPECT_EQ(View().findChild<QLabel*>("PlugInStationLine"), nullptr) << "a screen that does not ask for it";
}

TEST_F(ViewTest, BarAndTimeLineFollowTheProgress) {
    MakeProgressScreen();
    const QImage empty = Picture();
    const QPoint insideHalfBar(122 + 100, 248);
    const QRect timeLine(220, 268, 200, 14);

    Document().SetProgress(0, 50, 3725);
    const QImage half = Picture();
    EXPECT_NE(half.pixel(insideHalfBar), empty.pixel(insideHalfBar));
    EXPECT_NE(half.copy(timeLine), empty.copy(timeLine));
    EXPECT_NE(half.copy(224, 134, 70, 54), empty.copy(224, 134, 70, 54)); // the percentage

    Document().SetProgress(0, 10, 5);
    EXPECT_EQ(Picture().pixel(insideHalfBar), empty.pixel(insideHalfBar)); // the shorter bar leaves no trace

    Document().SetProgress(0, -1, -1);
    const QImage cleared = Picture();
    EXPECT_EQ(cleared.copy(100, 130, 300, 160), empty.copy(100, 130, 300, 160));

    Document().SetProgressText("Writing your game");
    EXPECT_NE(Picture().copy(42, 206, 458, 32), empty.copy(42, 206, 458, 32));
}

// At 100 percent the bar fills its track to the rounded end, and "100%"
// stays inside its oval, whose edge nothing of it may cross.
TEST_F(ViewTest, AFullBarReachesTheEndAndThePercentageFitsItsOval) {
    MakeProgressScreen();
    const QImage empty = Picture();
    Document().SetProgress(0, 100, 0);
    const QImage full = Picture();
    for (int x = 383; x <= 391; ++x)
        EXPECT_NE(full.pixel(x, 248), empty.pixel(x, 248)) << "the track shows through at x = " << x;
    // Right of the oval (centre 259, half width 50) and left of it.
    EXPECT_EQ(full.copy(308, 130, 30, 40), empty.copy(308, 130, 30, 40));
    EXPECT_EQ(full.copy(180, 130, 30, 40), empty.copy(180, 130, 30, 40));
    EXPECT_NE(full.copy(224, 134, 70, 30), empty.copy(224, 134, 70, 30)) << "the percentage is drawn";
}

// The engine may report the same figures again and again; each report that
// shows nothing new must cost the window nothing.
TEST_F(ViewTest, ValuesSetAgainUnchangedMarkNothing) {
    MakeProgressScreen();
    int updates = 0;
    QObject::connect(&Document(), &CQVGUIDoc::ViewUpdateNeeded, [&updates] { ++updates; });
    struct Step {
        int percent, seconds;
        const char* text;
        bool marks;
    };
    const Step steps[] = {
        {50, 10, "Writing", true}, {50, 10, "Writing", false}, {50, 9, "Writing", true},
        {51, 9, "Writing", true},  {51, 9, "Checking", true},  {51, 9, "Checking", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.percent << "% " << step.seconds << " s " << step.text);
        updates = 0;
        Document().SetProgress(0, step.percent, step.seconds);
        Document().SetProgressText(step.text);
        EXPECT_EQ(updates != 0, step.marks);
    }
}

// What the screen draws is in the view's accessible description, for screen
// readers, and follows the progress.
TEST_F(ViewTest, ScreenReadersHearTheProgress) {
    MakeProgressScreen();
    Document().SetProgressText("Writing your game");
    Document().SetProgress(0, 70, 3725);
    EXPECT_EQ(View().accessibleDescription(),
              QStringLiteral("Writing your game. 70 percent complete. Left: 1 hr 2 mins 5 secs."));
    // The percentage is a progress bar with its value, not only words.
    auto* bar = View().findChild<QProgressBar*>("progressBar");
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 70);
    EXPECT_FALSE(accessible->state().invisible);
    Document().SetProgress(0, 100, 0);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 100);
    Document().SetProgress(0, -1, -1);
    EXPECT_EQ(View().accessibleDescription(), QStringLiteral("Writing your game."));
    EXPECT_TRUE(accessible->state().invisible) << "no progress, no bar";
}

// A window started with work takes the keyboard at once: Escape is its
// cancel button, which asks before quitting.
TEST_F(ViewTest, AWindowStartedWithWorkTakesTheKeyboard) {
    bool asked = false;
    WhenShown<QMessageBox>([&asked](QMessageBox* box) {
        asked = true;
        box->button(QMessageBox::No)->click();
    });
    CMainFrame& frame = MakeFrame({"/fake"});
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &frame; }, 2000));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focused, &escape);
    EXPECT_TRUE(WaitUntil([&] { return asked; }, 2000));
}

TEST_F(ViewTest, AnimationsShowTheStatesAndDirection) {
    MakeProgressScreen();
    AnimationControl* station = Animation(CQVGUIView::StationAnimationId);
    AnimationControl* internet = Animation(CQVGUIView::InternetAnimationId);
    AnimationControl* direction = Animation(CQVGUIView::DirectionAnimationId);
    EXPECT_EQ(direction->CurrentFrame(), 9);

    Document().SetLinkState(2);
    Document().SetINetState(3);
    EXPECT_EQ(station->CurrentFrame(), 3);
    EXPECT_EQ(internet->CurrentFrame(), 2);
    Document().SetLinkState(7); // unknown: unchanged
    EXPECT_EQ(station->CurrentFrame(), 3);

    Document().SetDataDir(2);
    EXPECT_TRUE(direction->Playing());
    EXPECT_EQ(direction->LoopFirst(), 14);
    Document().SetDataDir(3);
    EXPECT_EQ(direction->LoopFirst(), 10);
    ASSERT_TRUE(WaitUntil([&] { return direction->CurrentFrame() != 10; }));
    const int running = direction->CurrentFrame();
    Document().SetDataDir(3); // the reading loop is not started again
    EXPECT_EQ(direction->CurrentFrame(), running);

    Document().SetAnimationFrozen(true);
    EXPECT_FALSE(direction->Playing());
    EXPECT_EQ(direction->CurrentFrame(), 9);
    Document().SetAnimationFrozen(false);
    EXPECT_EQ(direction->LoopFirst(), 10);
    Document().SetDataDir(0);
    EXPECT_FALSE(direction->Playing());
    EXPECT_EQ(direction->CurrentFrame(), 9);
}

TEST_F(ViewTest, ClosingBeforeAnythingStartedEndsAtOnce) {
    CMainFrame& frame = MakeFrame({"/plug", "2"});
    frame.close();
    EXPECT_TRUE(closed);
}

TEST_F(ViewTest, QuitQuestionWhileWorkingNoKeepsGoingYesEnds) {
    CMainFrame& frame = MakeFrame({"/plug", "2"});
    Document().SetSession(CQVGUIDoc::SessionState::Started);
    Animation(CQVGUIView::DirectionAnimationId)->show();
    Document().SetDataDir(2);

    AnswerQuitQuestion(QMessageBox::No);
    frame.close();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(Document().Values().animationFrozen);
    EXPECT_TRUE(Animation(CQVGUIView::DirectionAnimationId)->Playing());

    // Without an engine there is nothing to wait for.
    AnswerQuitQuestion(QMessageBox::Yes);
    frame.close();
    EXPECT_TRUE(closed);
    EXPECT_EQ(Document().Session(), CQVGUIDoc::SessionState::Quitting);
}

TEST_F(ViewTest, YesWithAnEngineWaitsForDoQuit) {
    CMainFrame& frame = MakeProgressScreen();
    AnswerQuitQuestion(QMessageBox::Yes);
    View().Button(CQVGUIView::CancelPillId)->click();
    EXPECT_EQ(Document().Session(), CQVGUIDoc::SessionState::Quitting);
    EXPECT_NE(shell.State(), ShellCallback::QuitState::Running);
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    EXPECT_EQ(shell.State(), ShellCallback::QuitState::DoQuitReceived);
    (void)frame;
}

TEST_F(ViewTest, SecondCloseWhileQuittingEndsAtOnce) {
    CMainFrame& frame = MakeFrame({"/plug", "2"});
    Document().SetSession(CQVGUIDoc::SessionState::Quitting);
    frame.close();
    EXPECT_TRUE(closed);
}

TEST_F(ViewTest, PlugInQuitButtonAsksAndEnds) {
    MakeFrame({"/plug", "2"});
    AnswerQuitQuestion(QMessageBox::Yes);
    View().Button(CQVGUIView::PlugCancelId)->click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(Document().EngineCaller(), nullptr);
}

TEST_F(ViewTest, DoQuitAnswersAnOpenQuitQuestion) {
    CMainFrame& frame = MakeFrame({"/plug", "2"});
    Document().SetSession(CQVGUIDoc::SessionState::Started);
    WhenShown<QMessageBox>([&frame](QMessageBox*) { frame.DoQuit(); });
    frame.close();
    EXPECT_TRUE(closed);
}

TEST_F(ViewTest, DevelopmentModeKeepsItsMenusAndOpensTheDebugWindow) {
    CMainFrame& frame = MakeProgressScreen();
    ASSERT_NE(frame.Menu("CartridgeMenu"), nullptr);
    ASSERT_NE(frame.Menu("RunMenu"), nullptr);
    ASSERT_NE(frame.Menu("HelpMenu"), nullptr);
    ASSERT_NE(frame.DebugWindow(), nullptr);
    EXPECT_TRUE(frame.DebugWindow()->isVisible());

    // A file command is disabled while the engine works on it.
    QAction* verify = frame.Command("Verify");
    frame.SetFileChooser([](CMainFrame::FileDialogKind, const QString& filter, const QString& suffix) {
        EXPECT_EQ(filter, ".ZPK Files (*.zpk)");
        EXPECT_EQ(suffix, "zpk");
        return QStringLiteral("missing.zpk");
    });
    bool disabledWhileWorking = false;
    WhenShown<CErrorDialog>([&](CErrorDialog* dialog) {
        disabledWhileWorking = !verify->isEnabled();
        dialog->findChild<PictureButton*>("ERR_CANCEL")->click();
    });
    verify->trigger();
    ASSERT_TRUE(WaitUntil([&] { return disabledWhileWorking && verify->isEnabled(); }, 30000));
    EXPECT_EQ(Document().ExitCode(), 0); // development mode goes on after a completion

    frame.SetFileChooser([](CMainFrame::FileDialogKind, const QString&, const QString&) { return QString(); });
    verify->trigger(); // cancelled file dialog: nothing starts
    EXPECT_TRUE(verify->isEnabled());
}

// A development window between commands takes a later start's request as
// one of its commands; while that runs, a request hears what it is busy with.
TEST_F(ViewTest, ADevelopmentWindowTakesRequestsBetweenItsCommands) {
    CMainFrame& frame = MakeProgressScreen();
    shell.SetLogLinesWanted(false); // the debug window's lines play no part here
    WhenShown<CErrorDialog>([](CErrorDialog* dialog) { dialog->findChild<PictureButton*>("ERR_CANCEL")->click(); },
                            Repeat::EveryTime);
    using Kind = SingleInstance::Answer::Kind;
    EXPECT_EQ(frame.TakeRequest({"/plug", "2"}, "/elsewhere").kind, Kind::BroughtForward);
    EXPECT_EQ(frame.TakeRequest({"/verify", "missing.zpk"}, "/elsewhere").kind, Kind::Accepted);
    const SingleInstance::Answer busy = frame.TakeRequest({"/save", "other.zpk"}, "/elsewhere");
    EXPECT_EQ(busy.kind, Kind::Busy);
    EXPECT_EQ(busy.busyWith, "busy with a verify");
    ASSERT_TRUE(WaitUntil([&] { return Document().CommandComplete(); }, 30000));
    EXPECT_EQ(frame.TakeRequest({"/verify", "missing.zpk"}, "/elsewhere").kind, Kind::Accepted);
    ASSERT_TRUE(WaitUntil([&] { return Document().CommandComplete(); }, 30000));
}

// A signal while the engine waits for an answer: the question closes as
// cancelled, later questions are not shown, and the program ends, with 240,
// once the engine has stopped.
TEST_F(ViewTest, AStopOnSignalAnswersTheOpenQuestionAndEnds) {
    CMainFrame& frame = MakeProgressScreen();
    WhenShown<CErrorDialog>([&frame](CErrorDialog*) { frame.StopOnSignal("SIGTERM"); });
    const ErrorReportParams record{157, "Not the same", "The cartridge differs.", "", 1};
    EXPECT_NE(AskFromEngineThread([&] { return shell.ErrorReportScreen(record); }), 1);
    EXPECT_EQ(shell.ErrorReportScreen(record), -1) << "answered at once, on this thread";
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    EXPECT_EQ(Document().ExitCode(), 240);
}

TEST_F(ViewTest, OtherModesRemoveTheDevelopmentMenus) {
    CMainFrame& frame = MakeFrame({"/plug", "2"});
    EXPECT_EQ(frame.Menu("CartridgeMenu"), nullptr);
    EXPECT_EQ(frame.Menu("RunMenu"), nullptr);
    EXPECT_EQ(frame.Menu("HelpMenu"), nullptr);
    EXPECT_EQ(frame.DebugWindow(), nullptr);
    EXPECT_EQ(frame.windowTitle(), "Quorva Test");
    EXPECT_EQ(View().TimeWords().remaining, "Left:");
    EXPECT_EQ(View().size(), QSize(500, 330));
}

} // namespace
