// The error and confirmation dialogs: buttons, places, keys, texts and the
// scrolling arrows; the debug window's place.
#include "CConfirmDialog.h"
#include "CDebugWindow.h"
#include "CErrorDialog.h"
#include "PictureButton.h"
#include "ScopedEnvironment.h"
#include "ShellFixture.h"
#include "TemporaryFolder.h"

#include "engine/core/EngineMessage.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// sendEvent delivers the key synchronously, so it is handled before the next statement without
// running the event loop.
class DialogsTest : public ShellFixture {
protected:
    static void Press(QWidget* widget, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
};

// The confirm number picks the right-hand picture and the cancel number the left-hand one. The
// same number gives different pictures on each side: 0 is RETRY on the right but CANCEL on the
// left. Cancel -1 gives no left button, and 7 and 9 give CONTINUE and SKIP.
TEST_F(DialogsTest, ConfirmationButtonsByNumberAndPlace) {
    const struct {
        int confirmButton, cancelButton;
        const char* right;
        const char* left;
    } cases[] = {
        {3, 0, "OK", "CANCEL"},     {2, 1, "UPGRADE", "QUIT"},  {0, 3, "RETRY", "SKIP"},
        {4, 2, "CONTINUE", "EXIT"}, {1, -1, "LAUNCH", nullptr}, {7, 9, "CONTINUE", "SKIP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.confirmButton << "/" << c.cancelButton);
        DialogParams record{"Title", "Text", c.confirmButton, c.cancelButton};
        CConfirmDialog dialog(record, ShellCallback::Answer::Confirmation, shell, nullptr);
        ASSERT_NE(dialog.RightButton(), nullptr);
        EXPECT_EQ(dialog.RightButton()->PictureName(), c.right);
        const int width = dialog.RightButton()->width();
        // A lone button is centred with integer division: x = (kWidth - width) / 2.
        if (!c.left) {
            EXPECT_EQ(dialog.LeftButton(), nullptr);
            EXPECT_EQ(dialog.RightButton()->x(), (CConfirmDialog::kWidth - width) / 2);
            continue;
        }
        ASSERT_NE(dialog.LeftButton(), nullptr);
        EXPECT_EQ(dialog.LeftButton()->PictureName(), c.left);
        // The spare width is split into three gaps. If kWidth were 300 and both buttons 80 wide,
        // gap = 140 / 3 = 46, so left sits at 46 and right at 2 * 46 + 80 = 172.
        const int gap = (CConfirmDialog::kWidth - width - dialog.LeftButton()->width()) / 3;
        EXPECT_EQ(dialog.LeftButton()->x(), gap);
        EXPECT_EQ(dialog.RightButton()->x(), gap * 2 + dialog.LeftButton()->width());
    }
}

TEST_F(DialogsTest, EnterAndEscapeAnswerAndClose) {
    DialogParams record{"Well done", "All written.", 3, -1};
    // Stores 7, a value no button gives, so each later check shows that the dialog itself wrote
    // the answer.
    shell.StoreAnswer(ShellCallback::Answer::Success, 7);
    {
        CConfirmDialog dialog(record, ShellCallback::Answer::Success, shell, nullptr);
        dialog.show();
        Press(&dialog, Qt::Key_Escape); // closes with 0 even without a left-hand button
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Success), 0);
    }
    {
        CConfirmDialog dialog(record, ShellCallback::Answer::Success, shell, nullptr);
        dialog.show();
        Press(&dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Success), 1);
    }
    {
        // Closed some other way (the window manager's close): the cancelling
        // answer, not the 1 stored before.
        CConfirmDialog dialog(record, ShellCallback::Answer::Success, shell, nullptr);
        dialog.show();
        dialog.reject();
        EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Success), 0);
    }
    // The title comes from the first field and the text from the second, with CRLF turned into LF
    // in the QTextEdit named "text".
    DialogParams texts{"Erase?", "First line\r\nSecond line", 0, 0};
    CConfirmDialog dialog(texts, ShellCallback::Answer::Confirmation, shell, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Erase?");
    EXPECT_EQ(dialog.findChild<QTextEdit*>("text")->toPlainText(), "First line\nSecond line");
}

// With no browser on the machine, Help says so in the dialog and shows the
// page's address, rather than doing nothing visible.
TEST_F(DialogsTest, ErrorDialogHelpWithoutABrowserSaysSo) {
    // PATH points at an empty folder and BROWSER is unset, so there is no browser to find.
    const qvtest::TemporaryFolder emptyPath;
    const qvtest::ScopedEnvironment path("PATH", emptyPath.Path().c_str());
    const qvtest::ScopedEnvironment browser("BROWSER", nullptr);
    ErrorReportParams record{157, "Not the same", "The cartridge differs.", "https://help.example/157", 1};
    CErrorDialog dialog(record, shell, nullptr);
    dialog.show();
    auto* note = dialog.findChild<QLabel*>("helpNote");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    dialog.findChild<PictureButton*>("ERR_HELP")->click();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains("No web browser")) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains("https://help.example/157"));
    EXPECT_TRUE(dialog.isVisible());
}

// SetUrlOpener replaces how Help opens the address, so the test records the URL instead of
// starting a browser. The heading appends "(error N)" to the title. The body shows the description
// between "Before." and "After." lines.
TEST_F(DialogsTest, ErrorDialogShowsItsTextsAndHelpKeepsItOpen) {
    ErrorReportParams record{157, "Not the same", "The cartridge differs.", "https://help.example/157", 1};
    CErrorDialog dialog(record, shell, nullptr);
    std::vector<std::string> opened;
    dialog.SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Not the same");
    EXPECT_EQ(dialog.findChild<QLabel*>("heading")->text(), "Not the same (error 157)");
    EXPECT_EQ(dialog.findChild<QTextEdit*>("body")->toPlainText(), "Before.\nThe cartridge differs.\nAfter.");

    // Help leaves the stored 5 untouched. Return does nothing in this dialog, so only clicking
    // Retry closes it and stores 1.
    shell.StoreAnswer(ShellCallback::Answer::Error, 5);
    dialog.findChild<PictureButton*>("ERR_HELP")->click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://help.example/157"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Error), 5);
    Press(&dialog, Qt::Key_Return); // no accidental retry
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<PictureButton*>("ERR_RETRY")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Error), 1);

    // Closed other than by a button: no retry on the strength of the last one.
    CErrorDialog closed(record, shell, nullptr);
    closed.show();
    closed.close();
    EXPECT_EQ(shell.StoredAnswer(ShellCallback::Answer::Error), 0);
}

// Sixty lines make the body scrollable. Holding is simulated by setDown plus an emitted pressed.
// The body keeps moving by singleStep per timer tick until released, and three intervals of
// pumping after release leave the value unchanged.
TEST_F(DialogsTest, ArrowsScrollTheBodyWhileHeld) {
    std::string longText;
    for (int line = 0; line < 60; ++line)
        longText += "Line " + std::to_string(line) + "\r\n";
    ErrorReportParams record{130, "Something went wrong", longText.c_str(), "", 0};
    CErrorDialog dialog(record, shell, nullptr);
    dialog.show();
    QScrollBar* scroll = dialog.findChild<QTextEdit*>("body")->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    PictureButton* down = dialog.findChild<PictureButton*>("ARROW_DOWN");
    down->setDown(true);
    emit down->pressed();
    // Requiring at least three steps shows repetition, not a single scroll on press.
    ASSERT_TRUE(WaitUntil([&] { return scroll->value() >= 3 * scroll->singleStep(); }));
    down->setDown(false);
    emit down->released();
    const int stopped = scroll->value();
    Pump(3 * CErrorDialog::kScrollIntervalMs);
    EXPECT_EQ(scroll->value(), stopped);

    PictureButton* up = dialog.findChild<PictureButton*>("ARROW_UP");
    // Up is pressed without setDown(true), and the body still scrolls all the way back to 0.
    emit up->pressed();
    ASSERT_TRUE(WaitUntil([&] { return scroll->value() == 0; }));
    emit up->released();
}

// The frame's right edge lands just left of the main rectangle, with the tops aligned. With the
// main window at x 100 there is too little room on the left, so the frame is moved to the screen's
// left edge and keeps the top at 50.
TEST_F(DialogsTest, DebugWindowSitsLeftOfTheMainWindow) {
    CDebugWindow window(nullptr);
    window.show();
    const QRect screen(0, 0, 1920, 1080);
    window.PlaceBeside(QRect(900, 200, 500, 380), screen);
    EXPECT_EQ(window.frameGeometry().right() + 1, 900);
    EXPECT_EQ(window.frameGeometry().top(), 200);
    window.PlaceBeside(QRect(100, 50, 500, 380), screen);
    EXPECT_EQ(window.frameGeometry().left(), 0);
    EXPECT_EQ(window.frameGeometry().top(), 50);
}

} // namespace
