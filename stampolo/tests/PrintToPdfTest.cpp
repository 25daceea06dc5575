#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "PictureFixtures.h"
#include "PrintedPages.h"

// Whole-program runs: "Stampolo /pt FILE out.pdf", whose PDF is rasterised
// with pdftoppm and the pictures measured on the pages, and runs on a machine
// without a display.
namespace {

using Bytes = std::vector<std::uint8_t>;

class PrintToPdfTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("config/Tollwick")));
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(folder_.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void WriteSettings(const QByteArray& text) {
        QFile file(folder_.filePath(QStringLiteral("config/Tollwick/Stampolo.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QString Path(const QString& name) const { return folder_.filePath(name); }

    // Runs the program on a machine without a display, unless `display`
    // names one ("DISPLAY", ":1").
    RunResult Run(const QStringList& arguments, const QStringList& display = {}, const QString& standardOutput = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), Path(QStringLiteral("no-system-config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(variable));
        if (display.size() == 2)
            environment.insert(display[0], display[1]);
        return RunStampolo(arguments, environment, standardOutput);
    }

    // Prints the document to a PDF and rasterises its pages.
    std::vector<Raster> PrintAndRasterise(const QString& document, const QString& name) {
        const QString pdf = Path(name + QStringLiteral(".pdf"));
        const RunResult result = Run({QStringLiteral("/pt"), document, pdf});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardError, QString());
        return RasterisePdf(pdf, Path(name));
    }

    QString WriteDocument() {
        const QString path = Path(QStringLiteral("two.spf"));
        WriteBytes(path.toStdString(), TwoPictureDocument());
        return path;
    }

    QStringList EntriesOf(const QString& name) const {
        return QDir(Path(name)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder_;
};

// Each picture covers 9.5 x 7.5 inches centred on a letter landscape page
// (11 x 8.5 inches), the right way up, and moves by the printer's alignment:
// X to the right and Y upwards in sixteenths of an inch.
TEST_F(PrintToPdfTest, PicturesCover9_5By7_5InchesCentredAndMoveByTheAlignment) {
    const QString document = WriteDocument();
    struct Case {
        const char* name;
        QByteArray settings;
        QPoint shift; // raster pixels
    };
    const std::vector<Case> cases = {
        {"centred", "[Preferences]\nBottomUpDIB=1\n", QPoint(0, 0)},
        {"aligned", "[Preferences]\nTileSize=600\n[PDF]\nOffsetX=14\nOffsetY=12\n", QPoint(4 * 4, -2 * 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.settings);
        const std::vector<Raster> pages = PrintAndRasterise(document, QString::fromLatin1(c.name));
        ASSERT_EQ(pages.size(), 2u);
        ExpectPictureInPlace(pages[0], c.shift, FirstPictureQuadrants());
        ExpectPictureInPlace(pages[1], c.shift, SecondPictureQuadrants());
    }
}

// A picture that cannot be decoded leaves its page blank; the pages around
// it print, standard error names the page, and the PDF takes the place of an
// earlier one because the printing itself succeeded.
TEST_F(PrintToPdfTest, APageWhosePictureCannotBeReadIsLeftBlankAndTheOthersPrint) {
    const std::vector<Bytes> pictures = QuadrantPictures();
    // The middle picture starts as a JPEG and goes on as garbage.
    Bytes damaged(pictures[0].begin(), pictures[0].begin() + 20);
    damaged.resize(400, 7);
    const QString document = Path(QStringLiteral("damaged.spf"));
    WriteBytes(document.toStdString(), BuildPictureDocument({pictures[0], damaged, pictures[1]}));
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("out")));
    const QString pdf = Path(QStringLiteral("out/out.pdf"));
    WriteBytes(pdf.toStdString(), Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'});

    const RunResult result = Run({QStringLiteral("/pt"), document, pdf});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError,
              QStringLiteral("Stampolo: Page 2: the picture cannot be read; the page is left blank.\n"))
        << result.standardError.toStdString();
    EXPECT_EQ(EntriesOf(QStringLiteral("out")), QStringList{QStringLiteral("out.pdf")});
    const std::vector<Raster> pages = RasterisePdf(pdf, Path(QStringLiteral("damaged")));
    ASSERT_EQ(pages.size(), 3u);
    ExpectPictureInPlace(pages[0], QPoint(0, 0), FirstPictureQuadrants());
    EXPECT_EQ(QSize(pages[1].width, pages[1].height), QSize(pages[0].width, pages[0].height));
    EXPECT_TRUE(InkBounds(pages[1]).isEmpty()) << "the damaged picture's page is blank";
    ExpectPictureInPlace(pages[2], QPoint(0, 0), SecondPictureQuadrants());
}

// Without anyone to answer a dialog, a run that cannot print says why on
// standard error and ends with a non-zero status.
TEST_F(PrintToPdfTest, RunsThatCannotPrintFailWithAMessage) {
    const QString document = WriteDocument();
    Bytes longHeader = BuildPictureDocument({});
    longHeader[4] = 19;
    const QString invalid = Path(QStringLiteral("bad.spf"));
    WriteBytes(invalid.toStdString(), longHeader);
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        QString message;
    };
    std::vector<Case> cases = {
        {"invalid document", {"/pt", invalid, Path("x.pdf")}, 1, invalid + " is not a valid Stampolo file."},
        {"missing document",
         {"/pt", Path("missing.spf"), Path("x.pdf")},
         1,
         Path("missing.spf") + " could not be opened (No such file or directory)."},
        {"unknown printer", {"/pt", document, "No Such Printer"}, 1, "Printer No Such Printer not found."},
        {"unwritable PDF",
         {"/pt", document, Path("missing-folder/x.pdf")},
         1,
         Path("missing-folder/x.pdf") + " could not be written (No such file or directory)."},
        {"missing argument", {"/pt", document}, 2, "/pt takes a file and a printer."},
    };
    if (QPrinterInfo::defaultPrinter().isNull())
        cases.push_back({"no default printer", {"/p", document}, 1, "There is no default printer."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.standardError.contains(c.message)) << result.standardError.toStdString();
    }
}

// The PDF appears only when it was written whole and can take the target's
// place: a target that cannot be replaced (a folder) stays as it was, with
// nothing half-written beside it; a run that succeeds replaces an earlier
// file.
TEST_F(PrintToPdfTest, APdfReplacesAnEarlierOneOnlyWhenItCanTakeItsPlaceWhole) {
    const QString document = WriteDocument();
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("out/taken.pdf")));
    WriteBytes(Path(QStringLiteral("out/taken.pdf/inside")).toStdString(), Bytes{'k', 'e', 'p', 't'});
    const QString pdf = Path(QStringLiteral("out/out.pdf"));
    WriteBytes(pdf.toStdString(), Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'});

    const QString taken = Path(QStringLiteral("out/taken.pdf"));
    const RunResult failed = Run({QStringLiteral("/pt"), document, taken});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.standardError.contains(taken + QStringLiteral(" could not be written (Is a directory).")))
        << failed.standardError.toStdString();
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("out/taken.pdf/inside")).toStdString()), (Bytes{'k', 'e', 'p', 't'}));
    EXPECT_EQ(EntriesOf(QStringLiteral("out")), (QStringList{QStringLiteral("out.pdf"), QStringLiteral("taken.pdf")}));

    const RunResult printed = Run({QStringLiteral("/pt"), document, pdf});
    EXPECT_EQ(printed.exitCode, 0) << printed.standardError.toStdString();
    EXPECT_EQ(QFile(pdf).size() > 1000 && ReadBytes(pdf.toStdString())[0] == '%', true);
    EXPECT_EQ(EntriesOf(QStringLiteral("out")), (QStringList{QStringLiteral("out.pdf"), QStringLiteral("taken.pdf")}));
}

// --help and --version print on standard output and end with 0; when
// standard output cannot take the text (a full device), the program says so
// and fails instead of ending as if it had printed.
TEST_F(PrintToPdfTest, HelpAndVersionFailWhenStandardOutputCannotBeWritten) {
    QProcess version;
    version.start(QStringLiteral(QV_BIN_DIR "/Stampolo"), {QStringLiteral("--version")});
    ASSERT_TRUE(version.waitForFinished(60000));
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Stampolo [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n$"))
                    .match(QString::fromLatin1(version.readAllStandardOutput()))
                    .hasMatch());
    for (const char* option : {"--help", "--version", "/?", "/v"}) {
        SCOPED_TRACE(option);
        const RunResult result = Run({QString::fromLatin1(option)}, {}, QStringLiteral("/dev/full"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError,
                  QStringLiteral("Stampolo: cannot write to standard output (No space left on device).\n"));
    }
}

// A window needs a display. Without one the program says so and ends with a
// non-zero status instead of aborting.
TEST_F(PrintToPdfTest, AWindowRunWithoutADisplaySaysSoAndFails) {
    const QString document = WriteDocument();
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList display;
        QString message;
    };
    const std::vector<Case> cases = {
        {"no display, empty window", {}, {}, "Stampolo: no display found (DISPLAY/WAYLAND_DISPLAY are not set)"},
        {"no display, a document", {document}, {}, "use /p or /pt to print without a window"},
        {"a display that cannot be opened",
         {document},
         {"DISPLAY", ":97531"},
         "Stampolo: the display cannot be opened (DISPLAY=:97531); use /p or /pt to print without a window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = Run(c.arguments, c.display);
        EXPECT_EQ(result.exitCode, 1) << result.standardError.toStdString();
        EXPECT_TRUE(result.standardError.contains(c.message)) << result.standardError.toStdString();
    }
}

} // namespace
