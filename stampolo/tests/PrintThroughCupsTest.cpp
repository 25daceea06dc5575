#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PictureFixtures.h"
#include "PrintedPages.h"
#include "PrivatePrintSystem.h"

// Printing through a real print system: the program sends a picture document
// to a CUPS scheduler of the test's own, whose cups-pdf printer turns the job
// into a PDF; the pages that arrive are rasterised and measured as those
// printed straight into a PDF file.
namespace {

// A sheet as it came out of the printer, read as a landscape page. The
// print system puts a landscape page on letter paper fed as a printer feeds
// it, portrait, with the page turned a quarter counter-clockwise; it may as
// well hand on the landscape sheet itself.
Raster AsLandscapePage(const Raster& sheet) {
    return sheet.height > sheet.width ? TurnedClockwise(sheet) : sheet;
}

TEST(PrintThroughCupsTest, PagesArriveOnLetterLandscapeWithThePicturesInPlace) {
    PrivatePrintSystem cups;
    if (const QString reason = cups.Start(); !reason.isEmpty()) {
        // CI installs CUPS and runs as root: there the test must run.
        if (qgetenv("CI") == "true")
            FAIL() << "the private print system cannot start: " << reason.toStdString();
        GTEST_SKIP() << "the private print system cannot start: " << reason.toStdString();
    }
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("config/Tollwick")));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("home")));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString document = folder.filePath(QStringLiteral("two pictures.spf"));
    WriteBytes(document.toStdString(), TwoPictureDocument());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), cups.Socket());
    // No printer choices of the user running the test (~/.cups/lpoptions).
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), folder.filePath(QStringLiteral("no-system-config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    for (const char* variable : {"PRINTER", "LPDEST", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));

    const QString printer = QString::fromLatin1(PrivatePrintSystem::kPrinter);
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray settings;
        QPoint shift; // raster pixels
    };
    // The named printer's alignment is its own: 4/16 inch right, 2/16 up.
    const std::vector<Case> cases = {
        {"default printer", {"/p", document}, "", QPoint(0, 0)},
        {"named printer",
         {"/pt", document, printer},
         "[" + printer.toLatin1() + "]\nOffsetX=14\nOffsetY=12\n",
         QPoint(4 * 4, -2 * 4)},
    };
    int jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile settings(folder.filePath(QStringLiteral("config/Tollwick/Stampolo.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(c.settings);
        settings.close();
        const RunResult result = RunStampolo(c.arguments, environment);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardError, QString());
        const QString pdf = cups.WaitForPdf(++jobs);
        ASSERT_FALSE(pdf.isEmpty());
        const std::vector<Raster> pages = RasterisePdf(pdf, folder.filePath(QString::fromLatin1(c.name)));
        ASSERT_EQ(pages.size(), 2u);
        ExpectPictureInPlace(AsLandscapePage(pages[0]), c.shift, FirstPictureQuadrants());
        ExpectPictureInPlace(AsLandscapePage(pages[1]), c.shift, SecondPictureQuadrants());
        ASSERT_TRUE(QFile::remove(pdf));
    }
}

} // namespace
