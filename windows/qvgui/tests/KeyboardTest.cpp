// Every page and dialog of the window by keyboard alone: where the focus
// starts, the order in which Tab and Shift+Tab visit every visible control,
// what the keys do on each, and the words assistive technology reads.
#include "CAboutDialog.h"
#include "CConfirmDialog.h"
#include "CDebugWindow.h"
#include "CErrorDialog.h"
#include "CQVGUIDoc.h"
#include "CQVGUIView.h"
#include "ShellFixture.h"

#include "engine/core/EngineMessage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextEdit>

#include <memory>
#include <optional>

namespace {

// Each Row opens a fresh window through its Opener, which fills an Outcome owned by the test. Keys
// go to the window's focus widget, then the Outcome and afterKey are read, and m_userActions and
// the frame are reset before the next window opens. The Page and the Outcome live in the same loop
// body, so the references captured by the lambdas stay valid until that reset.
class KeyboardTest : public ShellFixture {
protected:
    // What one row opens: the window that takes the keys, and whatever it
    // needs kept alive.
    struct Page {
        QWidget* window = nullptr;
        // Holds a dialog made with make_shared; without it the dialog would be destroyed when its
        // Opener returns, leaving window dangling. It is null for the main window.
        std::shared_ptr<QWidget> owned;
        // Only MainWindow sets it. The key test calls it after the key and Pump(20), before its
        // checks.
        std::function<void()> afterKey; // reads what the key did
    };
    // Everything a key may have done, read after it.
    struct Outcome {
        // Defaults to true, so an expectation that names only a flag also requires the window to
        // stay shown. An unset value skips the visibility check.
        std::optional<bool> open = true; // the window is still shown (unset: either)
        // Compared only when the window is expected closed and the answer is 0 or more, so
        // Closed(-1) checks the closing alone.
        int answer = -1;                 // the stored answer of a dialog
        bool quitAsked = false;          // the quit question came up
        bool helpOpened = false;         // the error's help page was opened
        bool started = false;            // the work started
        bool scrolled = false;           // the error's text moved
    };
    using Opener = std::function<Page(KeyboardTest&, Outcome&)>;

    // Press, then release, each delivered at once by sendEvent rather than queued.
    static void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &release);
    }
    // The key as a user types it: to the widget with the focus.
    static void Type(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = window->focusWidget();
        // With no focus widget the key goes to the window itself.
        SendKey(focused ? focused : window, key, modifiers);
        Pump(0);
    }
    // The name a screen reader reads: the one set, else the widget's text.
    static QString SpokenName(QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // With no accessible interface the name is empty, which fails ExpectWords.
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
    static QString FocusName(QWidget* window) {
        QWidget* focused = window->focusWidget();
        // No expected name in the rows equals this text, so a lost focus fails the comparison and
        // shows a readable value.
        return focused ? SpokenName(focused) : QStringLiteral("(no focus)");
    }
    static Page Shown(QWidget* window, std::shared_ptr<QWidget> owned = nullptr) {
        window->show();
        window->activateWindow();
        // The result of WaitUntil is dropped here; the tab test asserts isActiveWindow right after
        // opening instead.
        WaitUntil([window] { return QApplication::activeWindow() == window; }, 2000);
        return {window, std::move(owned), {}};
    }

    // The main window on a page; the quit question is counted and answered No.
    Page MainWindow(const std::vector<std::string>& arguments, Outcome& outcome) {
        CMainFrame& frame = MakeFrame(arguments);
        // Registered before Shown and for every appearance, so each quit question a key raises is
        // counted and refused with No. The window then stays open, as the rows expect.
        WhenShown<QMessageBox>(
            [&outcome](QMessageBox* box) {
                outcome.quitAsked = true;
                box->button(QMessageBox::No)->click();
            },
            Repeat::EveryTime);
        // What the engine may report once started (no station, no web) is
        // cancelled.
        WhenShown<CErrorDialog>(
            [](CErrorDialog* dialog) { dialog->findChild<QAbstractButton*>(QStringLiteral("ERR_CANCEL"))->click(); },
            Repeat::EveryTime);
        Page page = Shown(&frame);
        // The development mode starts its engine by itself.
        if (arguments[0] == "/dev") {
            // arguments must not be empty.
            EXPECT_TRUE(WaitUntil([&frame] { return frame.Document().EngineCaller() != nullptr; }));
        }
        // started means the engine appeared because of the key. With /dev the engine exists
        // already, so startedBefore is true and started stays false, as the progress rows expect.
        // With /plug 2 the engine is null until Continue starts it.
        const bool startedBefore = frame.Document().EngineCaller() != nullptr;
        page.afterKey = [&frame, &outcome, startedBefore] {
            outcome.started = !startedBefore && frame.Document().EngineCaller() != nullptr;
        };
        return page;
    }
    Page Confirmation(int confirmButton, int cancelButton, Outcome& outcome) {
        // A cancelButton of -1 makes the one-button row: its order holds OK alone, and the row
        // still expects Escape to close it with answer 0.
        const DialogParams record{"Erase the cartridge?", "Everything on it goes.", confirmButton, cancelButton};
        // Reset to -1 before each dialog, so an answer left over from an earlier row cannot pass
        // for this one.
        shell.StoreAnswer(ShellCallback::Answer::Confirmation, -1);
        auto dialog = std::make_shared<CConfirmDialog>(record, ShellCallback::Answer::Confirmation, shell, nullptr);
        QObject::connect(dialog.get(), &QDialog::finished, [this, &outcome] {
            outcome.answer = shell.StoredAnswer(ShellCallback::Answer::Confirmation);
        });
        return Shown(dialog.get(), dialog);
    }
    Page Error(Outcome& outcome) {
        std::string longText;
        // Forty lines, more than the body is expected to show at once, so PageDown and the scroll
        // buttons have somewhere to move its scroll bar.
        for (int line = 0; line < 40; ++line)
            longText += "Line " + std::to_string(line) + "\r\n";
        // The code 216 and the title make up the first focus name in the row, Station not allowed
        // (error 216).
        const ErrorReportParams record{216, "Station not allowed", longText.c_str(), "https://help.example/216", 0};
        shell.StoreAnswer(ShellCallback::Answer::Error, -1);
        auto dialog = std::make_shared<CErrorDialog>(record, shell, nullptr);
        // Records the request and reports it as handled instead of opening the page.
        dialog->SetUrlOpener([&outcome](const std::string&) { return outcome.helpOpened = true; });
        QObject::connect(dialog.get(), &QDialog::finished,
                         [this, &outcome] { outcome.answer = shell.StoredAnswer(ShellCallback::Answer::Error); });
        // The dialog must hold a QTextEdit named body; findChild returns null otherwise.
        QScrollBar* scroll = dialog->findChild<QTextEdit*>(QStringLiteral("body"))->verticalScrollBar();
        // Any change of value counts, whichever key or button caused it.
        QObject::connect(scroll, &QScrollBar::valueChanged, [&outcome] { outcome.scrolled = true; });
        return Shown(dialog.get(), dialog);
    }

    // Each press gets a fresh window, so tabs always count from the starting focus and one press
    // cannot disturb the next.
    struct Press {
        int tabs; // Tab presses from where the focus starts
        int key;
        Outcome expected;
    };
    struct Row {
        const char* page;
        Opener open;
        // Entry 0 is the starting focus; a Tab from the last entry is expected to wrap back to
        // entry 0.
        std::vector<QString> order; // accessible names, from the first focus on
        std::vector<Press> presses;
    };

    // Closed(-1) checks only that the window closed, since the answer is compared only when it is
    // 0 or more.
    static Outcome Closed(int answer) {
        Outcome outcome;
        outcome.open = false;
        outcome.answer = answer;
        return outcome;
    }
    static Outcome Open() { return {}; }
    // The member pointer picks the one flag expected to be true. For example,
    // With(&Outcome::scrolled) also expects the window still open and every other flag false.
    static Outcome With(bool Outcome::*flag) {
        Outcome outcome;
        outcome.*flag = true;
        return outcome;
    }
    // The work started; it may have ended already (nothing to do, no station).
    static Outcome Started() {
        Outcome outcome = With(&Outcome::started);
        // The work may end the window before the check, so its visibility is not compared.
        outcome.open.reset();
        return outcome;
    }

    // A press's tabs index into the order. In the error dialog, 4 Tabs reach Help, where Space or
    // Return opens help, and 5 reach Retry, which closes with answer 1.
    static std::vector<Row> Rows() {
        return {
            {"plug-in screen",
             [](KeyboardTest& test, Outcome& o) {
                 // Waits on the plug-in screen with Continue focused and the engine not yet
                 // started.
                 return test.MainWindow({"/plug", "2"}, o);
             },
             {"Continue", "Quit"},
             {{0, Qt::Key_Space, Started()},
              {0, Qt::Key_Return, Started()},
              {1, Qt::Key_Enter, With(&Outcome::quitAsked)},
              {0, Qt::Key_Escape, With(&Outcome::quitAsked)}}},
            {"progress screen",
             [](KeyboardTest& test, Outcome& o) { return test.MainWindow({"/dev"}, o); },
             {"Cancel"},
             {{0, Qt::Key_Return, With(&Outcome::quitAsked)}, {0, Qt::Key_Escape, With(&Outcome::quitAsked)}}},
            {"confirmation with two buttons",
             [](KeyboardTest& test, Outcome& o) { return test.Confirmation(3, 0, o); },
             {"OK", "Cancel"},
             {{0, Qt::Key_Return, Closed(1)},
              {0, Qt::Key_Space, Closed(1)},
              {1, Qt::Key_Space, Closed(0)},
              {1, Qt::Key_Return, Closed(0)},
              {0, Qt::Key_Escape, Closed(0)}}},
            {"success with one button",
             [](KeyboardTest& test, Outcome& o) { return test.Confirmation(3, -1, o); },
             {"OK"},
             {{0, Qt::Key_Enter, Closed(1)}, {0, Qt::Key_Escape, Closed(0)}}},
            {"error dialog",
             [](KeyboardTest& test, Outcome& o) { return test.Error(o); },
             {"Station not allowed (error 216)", "Scroll up", "Scroll down", "Cancel", "Help", "Retry"},
             {{0, Qt::Key_Return, Open()},
              {0, Qt::Key_PageDown, With(&Outcome::scrolled)},
              {2, Qt::Key_Space, With(&Outcome::scrolled)},
              {2, Qt::Key_Return, With(&Outcome::scrolled)},
              {3, Qt::Key_Return, Closed(0)},
              {4, Qt::Key_Space, With(&Outcome::helpOpened)},
              {4, Qt::Key_Return, With(&Outcome::helpOpened)},
              {5, Qt::Key_Space, Closed(1)},
              {0, Qt::Key_Escape, Closed(0)}}},
            {"about box",
             [](KeyboardTest&, Outcome&) {
                 auto about = std::make_shared<CAboutDialog>(nullptr);
                 // The Outcome is left untouched, so this row checks only that the box closes.
                 return Shown(about.get(), about);
             },
             {"OK"},
             {{0, Qt::Key_Return, Closed(-1)}, {0, Qt::Key_Escape, Closed(-1)}}},
            {"diagnostics log",
             [](KeyboardTest&, Outcome&) {
                 auto log = std::make_shared<CDebugWindow>(nullptr);
                 // The first focus is the log itself; one Tab reaches OK.
                 return Shown(log.get(), log);
             },
             {"Diagnostics Log", "OK"},
             {{1, Qt::Key_Space, Closed(-1)}, {0, Qt::Key_Escape, Closed(-1)}}},
        };
    }
};

// Names are words, never a picture's or an object's name.
void ExpectWords(const QString& name) {
    EXPECT_FALSE(name.isEmpty());
    // An underscore marks an object name such as ERR_CANCEL. An all-capital name other than OK is
    // taken as not words, so ERR_CANCEL fails both checks.
    EXPECT_FALSE(name.contains(QLatin1Char('_'))) << name.toStdString();
    EXPECT_TRUE(name == QStringLiteral("OK") || name != name.toUpper()) << name.toStdString();
}

TEST_F(KeyboardTest, TabVisitsEveryControlInOrderAndBack) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.page);
        Outcome outcome;
        Page page = row.open(*this, outcome);
        // Keys reach the active window's focus, so every later check depends on this window having
        // become active.
        ASSERT_TRUE(page.window->isActiveWindow());

        // Every control that the keyboard can reach is in the order.
        int reachable = 0;
        // Counts only the controls of this top-level window that are visible, enabled and take Tab
        // focus. The count must equal the order's length, and each control needs a spoken name
        // made of words.
        for (QWidget* child : page.window->findChildren<QWidget*>()) {
            if (child->window() == page.window && child->isVisible() && (child->focusPolicy() & Qt::TabFocus) &&
                child->isEnabled()) {
                ++reachable;
                ExpectWords(SpokenName(child));
            }
        }
        EXPECT_EQ(reachable, static_cast<int>(row.order.size()));

        EXPECT_EQ(FocusName(page.window), row.order[0]);
        for (size_t step = 1; step <= row.order.size(); ++step) {
            Type(page.window, Qt::Key_Tab);
            // The index wraps by modulo: with OK and Cancel, Tab 1 expects Cancel and Tab 2
            // expects OK again.
            EXPECT_EQ(FocusName(page.window), row.order[step % row.order.size()]) << "Tab " << step;
        }
        for (size_t step = 1; step <= row.order.size(); ++step) {
            Type(page.window, Qt::Key_Backtab, Qt::ShiftModifier);
            // Goes backward from entry 0: with six entries, Shift+Tab 1 expects entry 5 and
            // Shift+Tab 6 ends on entry 0.
            EXPECT_EQ(FocusName(page.window), row.order[(row.order.size() - step) % row.order.size()])
                << "Shift+Tab " << step;
        }
        // Done after every row, so the next row starts without the previous row's m_userActions
        // object or frame.
        m_userActions = std::make_unique<QObject>();
        DestroyFrame();
    }
}

// Each row is reopened for every press, and each press begins from the row's starting focus.
TEST_F(KeyboardTest, KeysActOnTheControlWithTheFocus) {
    for (const Row& row : Rows()) {
        for (const Press& press : row.presses) {
            SCOPED_TRACE(testing::Message()
                         << row.page << ": " << press.tabs << " Tab, then key " << std::hex << press.key);
            Outcome outcome;
            Page page = row.open(*this, outcome);
            for (int tab = 0; tab < press.tabs; ++tab)
                Type(page.window, Qt::Key_Tab);
            Type(page.window, press.key);
            Pump(20);
            if (page.afterKey)
                page.afterKey();
            const Outcome& want = press.expected;
            // An unset open skips the visibility check.
            if (want.open) {
                EXPECT_EQ(page.window->isVisible(), *want.open);
            }
            if (want.open == false && want.answer >= 0) {
                EXPECT_EQ(outcome.answer, want.answer);
            }
            // These three flags must match exactly, so a press that raises the quit question,
            // opens help or starts work without expecting to fails.
            EXPECT_EQ(outcome.quitAsked, want.quitAsked);
            EXPECT_EQ(outcome.helpOpened, want.helpOpened);
            EXPECT_EQ(outcome.started, want.started);
            // Scrolling is required where expected but never forbidden: a press that expects no
            // scrolling is not checked for it.
            if (want.scrolled) {
                EXPECT_TRUE(outcome.scrolled);
            }
            m_userActions = std::make_unique<QObject>();
            DestroyFrame();
        }
    }
}

} // namespace
