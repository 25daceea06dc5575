/*
 * Tests the main window, its picture view, its alignment page and the command-line parser. Each
 * fixture test writes picture documents built from the encoded PNG and JPEG fixtures into a
 * temporary folder and hands them to a CMainFrame. The frame reports problems to a
 * RecordingMessageSink, so the tests check both the window state and the exact texts collected.
 * Stored preferences are read back raw from the settings store to see what the window saved. The
 * command-line test is table driven and needs no fixture.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include "CMainFrame.h"
#include "CPrintAlignmentView.h"
#include "CStampoloView.h"
#include "DocumentPrinter.h"
#include "PictureFixtures.h"
#include "RecordingMessageSink.h"
#include "StampoloCommandLine.h"
#include "StampoloStatus.h"
#include "StampoloTestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Clearing the settings both before and after each test keeps preferences and alignment values
// written by one test from changing the defaults another test expects.
class MainFrameTest : public testing::Test {
protected:
    void SetUp() override { StampoloTestEnvironment::ClearSettings(); }
    void TearDown() override { StampoloTestEnvironment::ClearSettings(); }

    // Writes the bytes to a file of that name in the temporary folder and returns the full path,
    // which tests both open and compare against messages that quote it.
    QString Write(const char* name, const Bytes& bytes) const {
        const QString path = folder_.filePath(QString::fromLatin1(name));
        WriteBytes(path.toStdString(), bytes);
        return path;
    }
    // Opens the store the program uses, by organisation and application name, so tests can read
    // stored values or set keys such as the file-creation switch directly.
    static QSettings Raw() { return QSettings(QStringLiteral("Tollwick"), QStringLiteral("Stampolo")); }

    // Removed with its contents when the fixture is destroyed, so each written document lives for
    // one test only.
    QTemporaryDir folder_;
    // Collects each reported message in order; tests compare the whole list, so an extra or a
    // missing message fails them.
    RecordingMessageSink messages_;
};

// The status line is empty with no document and shows the current page one-based, following page
// changes made on the document; the title carries the file name without its folder.
TEST_F(MainFrameTest, StatusShowsThePageAndTitleTheFile) {
    CMainFrame frame(&messages_);
    EXPECT_EQ(frame.StatusText(), QString());
    ASSERT_TRUE(
        frame.OpenDocument(Write("two.spf", BuildPictureDocument({EncodePng(MakeFlat(8, 6, {1, 2, 3}), PngKind::Rgb),
                                                                  EncodeJpeg(MakeFlat(8, 6, {9, 9, 9}))}))));
    EXPECT_EQ(frame.StatusText(), QStringLiteral("Page 1 of 2"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("two.spf - Stampolo"));
    // Page indexes are zero-based, so index 1 shows as page 2.
    frame.Document().SetCurrentPage(1);
    EXPECT_EQ(frame.StatusText(), QStringLiteral("Page 2 of 2"));
    EXPECT_TRUE(messages_.messages.isEmpty());
}

// A document that does not open says why: message 137 for a file that is
// no document, the system's reason for one that cannot be opened, also when
// the file went away before the document is opened again.
TEST_F(MainFrameTest, InvalidDocumentGivesMessage137AndAMissingOneTheReason) {
    CMainFrame frame(&messages_);
    // Forty zero bytes cannot pass the header check, so the file exists but is refused.
    const QString invalid = Write("bad.spf", Bytes(40, 0));
    EXPECT_FALSE(frame.OpenDocument(invalid));
    const QString missing = folder_.filePath(QStringLiteral("missing.spf"));
    EXPECT_FALSE(frame.OpenDocument(missing));
    const QString gone = Write("gone.spf", BuildPictureDocument({EncodePng(MakeFlat(8, 6, {1, 2, 3}), PngKind::Rgb)}));
    ASSERT_TRUE(frame.OpenDocument(gone));
    ASSERT_TRUE(QFile::remove(gone));
    frame.ApplyPreferences(true, false); // the new row order opens the document again
    // The three messages must come in this order and no others; the successful open in between
    // adds none.
    EXPECT_EQ(messages_.messages,
              (QStringList{invalid + QStringLiteral(" is not a valid Stampolo file."),
                           missing + QStringLiteral(" could not be opened (No such file or directory)."),
                           gone + QStringLiteral(" could not be opened (No such file or directory).")}));
}

// Printing from the window into a PDF that cannot be written says why in
// the same words as a printing run.
TEST_F(MainFrameTest, PrintingIntoAnUnwritablePdfSaysWhy) {
    CMainFrame frame(&messages_);
    ASSERT_TRUE(frame.OpenDocument(
        Write("one.spf", BuildPictureDocument({EncodePng(MakeFlat(8, 6, {1, 2, 3}), PngKind::Rgb)}))));
    // The folder missing-folder is never created, so the PDF cannot be written there.
    const QString pdf = folder_.filePath(QStringLiteral("missing-folder/out.pdf"));
    frame.Printer().setOutputFormat(QPrinter::PdfFormat);
    frame.Printer().setOutputFileName(pdf);
    frame.PrintPages({0});
    EXPECT_EQ(messages_.messages,
              QStringList{pdf + QStringLiteral(" could not be written (No such file or directory).")});
}

// Printing from the window a document with a picture that cannot be read
// prints the other pages into the PDF and names the blank page once.
TEST_F(MainFrameTest, PrintingAPageWithAnUnreadablePictureNamesTheBlankPage) {
    CMainFrame frame(&messages_);
    ASSERT_TRUE(frame.OpenDocument(Write(
        "damaged.spf", BuildPictureDocument({EncodePng(MakeFlat(8, 6, {1, 2, 3}), PngKind::Rgb), Bytes(100, 7)}))));
    const QString pdf = folder_.filePath(QStringLiteral("out.pdf"));
    frame.Printer().setOutputFormat(QPrinter::PdfFormat);
    frame.Printer().setOutputFileName(pdf);
    frame.PrintPages({0, 1});
    EXPECT_EQ(messages_.messages,
              QStringList{QStringLiteral("Page 2: the picture cannot be read; the page is left blank.")});
    // A non-empty PDF shows that the blank page did not stop the run.
    EXPECT_GT(QFile(pdf).size(), 0) << "the PDF was written";
}

// The picture is scaled to fit 20 pixels inside the window, proportions
// kept, framed in grey 200 with the picture 2 pixels inside the frame.
TEST_F(MainFrameTest, ViewShowsTheFramedPictureScaledToFit) {
    // Window 440 by 440 leaves 400 by 400 inside the 20 pixel margin; the 200 by 100 picture
    // doubles to fill the width, 400 by 200, and is centred vertically at (440 - 200) / 2 = 120.
    EXPECT_EQ(CStampoloView::FrameRect(QRect(0, 0, 440, 440), QSize(200, 100)), QRect(20, 120, 400, 200));
    // Here the height limits: 240 - 40 leaves 200 high, so 400 by 200 again, centred horizontally
    // at (640 - 400) / 2 = 120.
    EXPECT_EQ(CStampoloView::FrameRect(QRect(0, 0, 640, 240), QSize(200, 100)), QRect(120, 20, 400, 200));
    Bytes broken = EncodePng(MakeFlat(8, 6, {0, 0, 0}), PngKind::Rgb);
    // Cutting the PNG to 30 bytes keeps its start but makes the picture of page 2 undecodable.
    broken.resize(30);
    // The document is opened on its own, without a window, so the view can be drawn and tested
    // alone.
    CStampoloDoc document;
    ASSERT_EQ(
        document.OnOpenDocument(
            Write("view.spf", BuildPictureDocument({EncodePng(MakeFlat(200, 100, {0, 0, 255}), PngKind::Rgb), broken})),
            RowOrder::TopDown),
        kStatusSuccess);
    CStampoloView view(document);
    view.resize(440, 440);
    const QImage shown = view.grab().toImage();
    // (20,120) and (419,319) are the first and last pixels of the 400 by 200 frame rect computed
    // above.
    EXPECT_EQ(shown.pixelColor(20, 120), CStampoloView::FrameColour());
    EXPECT_EQ(shown.pixelColor(419, 319), CStampoloView::FrameColour());
    EXPECT_EQ(shown.pixelColor(220, 220), QColor(0, 0, 255));
    // (22,122) lies 2 pixels inside the frame corner and is already picture, while (21,121)
    // between frame and picture is not.
    EXPECT_EQ(shown.pixelColor(22, 122), QColor(0, 0, 255));
    EXPECT_NE(shown.pixelColor(21, 121), QColor(0, 0, 255));
    // (220,100) lies above the frame, in the margin left by the proportional fit.
    EXPECT_NE(shown.pixelColor(220, 100), QColor(0, 0, 255));
    // The page whose picture cannot be decoded shows nothing, not even a frame.
    document.SetCurrentPage(1);
    const QImage empty = view.grab().toImage();
    // Pixel (0,0) is background, so matching it shows that neither frame nor picture was drawn.
    EXPECT_EQ(empty.pixelColor(20, 120), empty.pixelColor(0, 0));
    EXPECT_EQ(empty.pixelColor(220, 220), empty.pixelColor(0, 0));
}

// Reopening keeps the current page and decodes the pictures in the new row order; the stored tile
// size follows the second argument here, 600 with true and 300 with false.
TEST_F(MainFrameTest, ChangingBottomUpReopensOnTheSamePage) {
    CMainFrame frame(&messages_);
    const Bytes png = EncodePng(MakeFlat(8, 6, {1, 2, 3}), PngKind::Rgb);
    ASSERT_TRUE(frame.OpenDocument(Write("three.spf", BuildPictureDocument({png, png, png}))));
    frame.Document().SetCurrentPage(2);
    frame.ApplyPreferences(true, true);
    EXPECT_EQ(frame.Document().CurrentPage(), 2);
    EXPECT_EQ(frame.Document().Picture(2)->Order(), RowOrder::BottomUp);
    EXPECT_EQ(Raw().value(QStringLiteral("Preferences/BottomUpDIB")).toInt(), 1);
    EXPECT_EQ(Raw().value(QStringLiteral("Preferences/TileSize")).toInt(), 600);
    frame.ApplyPreferences(true, false);
    EXPECT_EQ(Raw().value(QStringLiteral("Preferences/TileSize")).toInt(), 300);
    EXPECT_TRUE(messages_.messages.isEmpty());
}

// The action is looked up by object name on a temporary window, and exists only when the key is
// set before that window is built.
TEST_F(MainFrameTest, DocumentAssemblyIsOfferedOnlyWhenAllowed) {
    EXPECT_EQ(CMainFrame(&messages_).findChild<QAction*>(QStringLiteral("createDocument")), nullptr);
    Raw().setValue(QStringLiteral("Allow File Creation"), 1);
    EXPECT_NE(CMainFrame(&messages_).findChild<QAction*>(QStringLiteral("createDocument")), nullptr);
}

// The alignment page starts with X at K and Y at 10; X is stored as a number, K as 10 and A as 0,
// while Y is stored as the spin box shows it.
TEST_F(MainFrameTest, AlignmentPageShowsAndStoresTheCorrection) {
    CMainFrame frame(&messages_);
    frame.ShowAlignmentPage();
    auto* page = frame.findChild<CPrintAlignmentView*>(QStringLiteral("printAlignmentView"));
    auto* x = frame.findChild<QComboBox*>(QStringLiteral("alignmentX"));
    auto* y = frame.findChild<QSpinBox*>(QStringLiteral("alignmentY"));
    ASSERT_TRUE(page && x && y);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Print Alignment - Stampolo"));
    EXPECT_EQ(x->currentText(), QStringLiteral("K"));
    EXPECT_EQ(y->value(), 10);
    // Settings are grouped per printer under a name derived from the device name, so the raw reads
    // below use the same group.
    const QString group = StampoloSettings::PrinterGroup(DocumentPrinter::DeviceName(frame.Printer()));
    ASSERT_TRUE(page->Save());
    EXPECT_EQ(Raw().value(group + QStringLiteral("/OffsetX")).toInt(), 10);
    EXPECT_EQ(Raw().value(group + QStringLiteral("/OffsetY")).toInt(), 10);
    x->setCurrentText(QStringLiteral("A"));
    y->setValue(17);
    ASSERT_TRUE(page->Save());
    EXPECT_EQ(Raw().value(group + QStringLiteral("/OffsetX")).toInt(), 0);
    EXPECT_EQ(Raw().value(group + QStringLiteral("/OffsetY")).toInt(), 17);
    // Reloading the page for the same printer shows A again, so the saved value is read back.
    page->ShowPrinter(DocumentPrinter::DeviceName(frame.Printer()));
    EXPECT_EQ(x->currentText(), QStringLiteral("A"));
    EXPECT_TRUE(messages_.messages.isEmpty());

    // A settings file that cannot be written gives message 135.
    const QString file = StampoloTestEnvironment::SettingsFile();
    QFile::remove(file);
    // A folder at the settings file path makes the next save fail.
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_FALSE(page->Save());
    // The folder is removed before checking, so the cleared settings can be written again in
    // teardown and later tests.
    QDir(file).removeRecursively();
    EXPECT_EQ(messages_.messages, QStringList{QStringLiteral("ERROR: Unable to save the alignment settings.")});
}

// An error text is expected exactly for Invalid results. The rows show that a path with a leading
// slash is a file unless it is a known switch, that /p and -P print, that /pt takes a file and a
// printer and ignores further arguments, and that a switch missing its file, an unknown switch or
// two files are invalid.
TEST(CommandLineTest, ParsesTheDocumentCommandLine) {
    using Action = StampoloCommandLine::Action;
    struct Case {
        QStringList arguments;
        Action action;
        QString file;
        QString printer;
    };
    const std::vector<Case> cases = {
        {{}, Action::Open, {}, {}},
        {{"a.spf"}, Action::Open, "a.spf", {}},
        {{"/home/me/a.spf"}, Action::Open, "/home/me/a.spf", {}},
        {{"/a.spf"}, Action::Open, "/a.spf", {}},
        {{"/p", "a.spf"}, Action::Print, "a.spf", {}},
        {{"-P", "a.spf"}, Action::Print, "a.spf", {}},
        {{"/pt", "a.spf", "Office Laser"}, Action::PrintTo, "a.spf", "Office Laser"},
        {{"/pt", "a.spf", "out.pdf", "driver", "port"}, Action::PrintTo, "a.spf", "out.pdf"},
        {{"--help"}, Action::Help, {}, {}},
        {{"--version"}, Action::Version, {}, {}},
        {{"/v"}, Action::Version, {}, {}},
        {{"/p"}, Action::Invalid, {}, {}},
        {{"/pt", "a.spf"}, Action::Invalid, {}, {}},
        {{"/x", "a.spf"}, Action::Invalid, {}, {}},
        {{"a.spf", "b.spf"}, Action::Invalid, {}, {}},
    };
    for (const Case& c : cases) {
        // Names the failing argument list in the test output.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const StampoloCommandLine parsed = StampoloCommandLine::Parse(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.file, c.file);
        EXPECT_EQ(parsed.printer, c.printer);
        EXPECT_EQ(parsed.error.isEmpty(), c.action != Action::Invalid);
    }
}

} // namespace
