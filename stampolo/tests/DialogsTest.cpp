#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "CImagePrintDlg.h"
#include "CSpfFileOpenDlg.h"
#include "PictureFixtures.h"
#include "RecordingMessageSink.h"
#include "TroubleshootingHelp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class PrintDialogTest : public testing::Test {
protected:
    // A4 portrait to begin with, so each test shows the dialog itself switching the printer to
    // letter landscape.
    void SetUp() override {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(folder_.filePath(QStringLiteral("out.pdf")));
        printer_.setPageSize(QPageSize(QPageSize::A4));
        printer_.setPageOrientation(QPageLayout::Portrait);
    }
    QTemporaryDir folder_;
    QPrinter printer_{QPrinter::HighResolution};
    RecordingMessageSink messages_;
};

TEST_F(PrintDialogTest, LetterLandscapeIsPreselected) {
    // The dialog is built for 4 pages and has to switch the printer to letter landscape as soon as
    // it is constructed.
    CImagePrintDlg dialog(&printer_, 4, messages_);
    EXPECT_EQ(printer_.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer_.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(dialog.minPage(), 1);
    EXPECT_EQ(dialog.maxPage(), 4);
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintSelection));
}

// Confirming another orientation or paper keeps the dialog open with the
// message that says why; letter landscape is accepted.
TEST_F(PrintDialogTest, OtherOrientationOrPaperIsRefused) {
    struct Case {
        const char* name;
        QPageLayout::Orientation orientation;
        QPageSize::PageSizeId paper;
        QString message;
    };
    const std::vector<Case> cases = {
        {"portrait", QPageLayout::Portrait, QPageSize::Letter,
         "This application only allows printing in landscape mode."},
        {"A4", QPageLayout::Landscape, QPageSize::A4, "This application only prints to letter size paper."},
        {"letter landscape", QPageLayout::Landscape, QPageSize::Letter, {}},
    };
    // Each case builds a fresh dialog, then changes the printer while the dialog is shown, as a
    // user would in its settings, before confirming.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.messages.clear();
        CImagePrintDlg dialog(&printer_, 2, messages_);
        dialog.show();
        printer_.setPageSize(QPageSize(c.paper));
        printer_.setPageOrientation(c.orientation);
        dialog.accept();
        EXPECT_EQ(dialog.isVisible(), !c.message.isEmpty());
        EXPECT_EQ(messages_.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A refused dialog stays open; rejecting it must leave the printer back on letter
        // landscape, not on the paper or orientation that was refused.
        if (dialog.isVisible()) {
            dialog.reject();
            EXPECT_EQ(printer_.pageLayout().orientation(), QPageLayout::Landscape);
            EXPECT_EQ(printer_.pageLayout().pageSize().id(), QPageSize::Letter);
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

// The argument is the current page, counted from zero. AllPages gives every page; Selection gives
// only the current one. PageRange 2 to 9 uses one-based pages and is cut to the 5 that exist,
// giving zero-based pages 1 to 4.
TEST_F(PrintDialogTest, PagesToPrintFollowTheRange) {
    CImagePrintDlg dialog(&printer_, 5, messages_);
    printer_.setPrintRange(QPrinter::AllPages);
    EXPECT_EQ(dialog.PagesToPrint(2), (QList<int>{0, 1, 2, 3, 4}));
    printer_.setPrintRange(QPrinter::Selection);
    EXPECT_EQ(dialog.PagesToPrint(2), (QList<int>{2}));
    printer_.setPrintRange(QPrinter::PageRange);
    printer_.setFromTo(2, 9);
    EXPECT_EQ(dialog.PagesToPrint(0), (QList<int>{1, 2, 3, 4}));
}

TEST(OpenDialogTest, PreviewShowsTheFirstPictureOfADocument) {
    QTemporaryDir folder;
    auto write = [&](const char* name, const Bytes& bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        WriteBytes(path.toStdString(), bytes);
        return path;
    };
    const Bytes png = EncodePng(MakeFlat(40, 30, {0, 200, 0}), PngKind::Rgb);
    const QString document = write("pictures.SPF", BuildPictureDocument({png}));
    const QString picture = write("picture.png", png);
    Bytes badHeader = BuildPictureDocument({png});
    // The document gets a header length of 19 here, which makes it invalid.
    badHeader[4] = 19;
    const QString invalid = write("broken.spf", badHeader);

    CSpfFileOpenDlg dialog(nullptr, folder.path());
    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("preview"));
    auto* enabled = dialog.findChild<QCheckBox*>(QStringLiteral("previewEnabled"));
    ASSERT_TRUE(preview && enabled);
    EXPECT_TRUE(enabled->isChecked());
    // The document shows its first picture, a flat green one, so its centre pixel must be exactly
    // (0, 200, 0).
    dialog.UpdatePreview(document);
    ASSERT_FALSE(preview->pixmap().isNull());
    EXPECT_EQ(preview->pixmap().toImage().pixelColor(preview->pixmap().rect().center()), QColor(0, 200, 0));
    // A plain PNG is no document: the preview shows neither a picture nor any text.
    dialog.UpdatePreview(picture);
    EXPECT_TRUE(preview->pixmap().isNull());
    EXPECT_TRUE(preview->text().isEmpty());
    dialog.UpdatePreview(invalid);
    EXPECT_EQ(preview->text(), QStringLiteral("broken.spf is not a valid Stampolo file."));
    dialog.show();
    enabled->setChecked(false);
    EXPECT_FALSE(preview->isVisible());
    enabled->setChecked(true);
    EXPECT_TRUE(preview->isVisible());
}

// xdg-open opens the page; when it fails, $BROWSER does.
TEST(TroubleshootingHelpTest, OpensWithXdgOpenThenBrowser) {
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("Trouble.html"));
    WriteBytes(page.toStdString(), {'<', 'p', '>'});
    const QString record = folder.filePath(QStringLiteral("opened"));
    // Each script appends "its name followed by its first argument" to the record file and exits
    // with the given code, so the record shows which openers ran and in what order.
    auto script = [&](const char* name, int exitCode) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"%1 $1\" >> '%2'\nexit %3\n")
                       .arg(QString::fromLatin1(name), record)
                       .arg(exitCode)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldBrowser = qgetenv("BROWSER");
    struct Case {
        const char* name;
        int xdgOpenExit;
        const char* expected;
    };
    // xdg-open exits 0 in the first case and 3 in the second, where the browser must run after it.
    // In both cases `finished` reports true and no message is shown.
    for (const Case& c : {Case{"xdg-open works", 0, "xdg-open"}, Case{"xdg-open fails", 3, "xdg-open browser"}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(record);
        QFile::remove(folder.filePath(QStringLiteral("xdg-open")));
        script("xdg-open", c.xdgOpenExit);
        // The script folder comes first on PATH, so the fake xdg-open is found before any real
        // one.
        qputenv("PATH", folder.path().toUtf8() + ":/usr/bin:/bin");
        qputenv("BROWSER", script("browser", 0).toUtf8());
        RecordingMessageSink messages;
        TroubleshootingHelp help(messages);
        QSignalSpy finished(&help, &TroubleshootingHelp::finished);
        help.Open(page);
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_TRUE(finished.first().first().toBool());
        // The browser is started detached: wait for its line.
        auto openers = [&] {
            QStringList names;
            QFile file(record);
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray& line : file.readAll().split('\n'))
                    if (!line.isEmpty())
                        names.append(QString::fromUtf8(line.split(' ').first()));
            return names.join(QLatin1Char(' '));
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return openers() == QLatin1String(c.expected); }, 5000))
            << openers().toStdString();
        EXPECT_TRUE(messages.messages.isEmpty());
    }
    qputenv("PATH", oldPath);
    qputenv("BROWSER", oldBrowser);
}

} // namespace
