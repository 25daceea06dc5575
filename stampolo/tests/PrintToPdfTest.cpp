#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

#include "PictureFixtures.h"

// Whole-program runs: "Stampolo /pt FILE out.pdf", whose PDF is rasterised
// with pdftoppm and the pictures measured on the pages, and runs on a machine
// without a display.
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kRasterDpi = 64; // 1/16 inch is 4 pixels

struct Raster {
    int width = 0;
    int height = 0;
    Bytes rgb;
    Rgb At(int x, int y) const {
        const std::size_t i =
            3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
        return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A binary PPM (P6, maxval 255) as pdftoppm writes it.
std::optional<Raster> ReadPpm(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> fields = bytes.left(64).simplified().split(' ');
    if (fields.size() < 4 || fields[0] != "P6")
        return std::nullopt;
    Raster raster{fields[1].toInt(), fields[2].toInt(), {}};
    const qsizetype size = 3LL * raster.width * raster.height;
    raster.rgb.assign(bytes.end() - size, bytes.end());
    return raster;
}

// The smallest rectangle holding every pixel that is not (near) white.
QRect InkBounds(const Raster& raster) {
    QRect bounds;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const Rgb c = raster.At(x, y);
            if (c.red + c.green + c.blue < 3 * 230)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

bool Near(Rgb a, Rgb b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) < 60;
}

struct RunResult {
    int exitCode = -1;
    QString standardError;
};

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
    RunResult Run(const QStringList& arguments, const QStringList& display = {}) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), Path(QStringLiteral("no-system-config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(variable));
        if (display.size() == 2)
            environment.insert(display[0], display[1]);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QV_BIN_DIR "/Stampolo"), arguments);
        EXPECT_TRUE(program.waitForFinished(60000));
        return RunResult{program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                         QString::fromLocal8Bit(program.readAllStandardError())};
    }

    // Prints the document to a PDF and rasterises its pages.
    std::vector<Raster> PrintAndRasterise(const QString& document, const QString& name) {
        const QString pdf = Path(name + QStringLiteral(".pdf"));
        const RunResult result = Run({QStringLiteral("/pt"), document, pdf});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardError, QString());
        QProcess rasteriser;
        rasteriser.start(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QString::number(kRasterDpi), pdf, Path(name)});
        EXPECT_TRUE(rasteriser.waitForFinished(60000));
        EXPECT_EQ(rasteriser.exitCode(), 0);
        std::vector<Raster> pages;
        for (int page = 1;; ++page) {
            const std::optional<Raster> raster = ReadPpm(Path(name + QStringLiteral("-%1.ppm").arg(page)));
            if (!raster)
                break;
            pages.push_back(*raster);
        }
        return pages;
    }

    QString WriteDocument() {
        const Rgb red{230, 20, 20}, green{20, 180, 40}, blue{20, 40, 220}, black{10, 10, 10};
        const Bytes jpeg = EncodeJpeg(MakeQuadrants(800, 600, red, green, blue, black));
        std::vector<std::uint8_t> indexes;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                indexes.push_back(static_cast<std::uint8_t>((y < 150 ? 0 : 2) + (x < 200 ? 0 : 1)));
        const Bytes png = EncodePalettePng(400, 300, {black, blue, green, red}, indexes, 8);
        const QString path = Path(QStringLiteral("two.spf"));
        WriteBytes(path.toStdString(), BuildPictureDocument({jpeg, png}));
        return path;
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
    const Rgb red{230, 20, 20}, green{20, 180, 40}, blue{20, 40, 220}, black{10, 10, 10};
    const std::vector<std::array<Rgb, 4>> quadrants = {{red, green, blue, black}, {black, blue, green, red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.settings);
        const std::vector<Raster> pages = PrintAndRasterise(document, QString::fromLatin1(c.name));
        ASSERT_EQ(pages.size(), 2u);
        for (std::size_t page = 0; page < pages.size(); ++page) {
            SCOPED_TRACE(page + 1);
            const Raster& raster = pages[page];
            ASSERT_EQ(QSize(raster.width, raster.height), QSize(11 * kRasterDpi, 17 * kRasterDpi / 2));
            const QRect expected =
                QRect(QPoint((11 * kRasterDpi - 608) / 2, (17 * kRasterDpi / 2 - 480) / 2), QSize(608, 480))
                    .translated(c.shift);
            const QRect ink = InkBounds(raster);
            EXPECT_LE((ink.topLeft() - expected.topLeft()).manhattanLength(), 2) << ink.x() << "," << ink.y();
            EXPECT_LE((ink.bottomRight() - expected.bottomRight()).manhattanLength(), 2)
                << ink.right() << "," << ink.bottom();
            const QPoint centre = expected.center();
            const int dx = expected.width() / 4, dy = expected.height() / 4;
            EXPECT_TRUE(Near(raster.At(centre.x() - dx, centre.y() - dy), quadrants[page][0]));
            EXPECT_TRUE(Near(raster.At(centre.x() + dx, centre.y() - dy), quadrants[page][1]));
            EXPECT_TRUE(Near(raster.At(centre.x() - dx, centre.y() + dy), quadrants[page][2]));
            EXPECT_TRUE(Near(raster.At(centre.x() + dx, centre.y() + dy), quadrants[page][3]));
        }
    }
}

// Without anyone to answer a dialog, a run that cannot print says why on
// standard error and ends with a non-zero status.
TEST_F(PrintToPdfTest, RunsThatCannotPrintFailWithAMessage) {
    const QString document = WriteDocument();
    Bytes longHeader = BuildPictureDocument({});
    longHeader[4] = 19;
    const QString invalid = Path(QStringLiteral("bad.spf"));
    WriteBytes(invalid.toStdString(), longHeader);
    Bytes brokenPicture = BuildPictureDocument({Bytes(100, 7)});
    const QString broken = Path(QStringLiteral("broken.spf"));
    WriteBytes(broken.toStdString(), brokenPicture);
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
        {"undecodable picture", {"/pt", broken, Path("broken.pdf")}, 1, "Page 1: the picture cannot be read."},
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

// The PDF appears only when every page was printed: a run that fails on the
// second page leaves an earlier file as it was and nothing half-written
// beside it; a run that succeeds replaces it.
TEST_F(PrintToPdfTest, APdfReplacesAnEarlierOneOnlyWhenEveryPageWasPrinted) {
    const Bytes jpeg = EncodeJpeg(MakeFlat(400, 300, Rgb{20, 40, 220}));
    // The second picture starts as a JPEG and goes on as garbage.
    Bytes damaged(jpeg.begin(), jpeg.begin() + 20);
    damaged.resize(400, 7);
    const QString failing = Path(QStringLiteral("failing.spf"));
    WriteBytes(failing.toStdString(), BuildPictureDocument({jpeg, damaged}));
    const QString good = Path(QStringLiteral("good.spf"));
    WriteBytes(good.toStdString(), BuildPictureDocument({jpeg, jpeg}));
    const QString pdf = Path(QStringLiteral("out/out.pdf"));
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("out")));
    WriteBytes(pdf.toStdString(), Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'});

    const RunResult failed = Run({QStringLiteral("/pt"), failing, pdf});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.standardError.contains(QStringLiteral("Page 2: the picture cannot be read.")))
        << failed.standardError.toStdString();
    EXPECT_TRUE(failed.standardError.contains(pdf + QStringLiteral(" could not be written")))
        << failed.standardError.toStdString();
    EXPECT_EQ(ReadBytes(pdf.toStdString()), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(everything), QStringList{QStringLiteral("out.pdf")});

    const RunResult printed = Run({QStringLiteral("/pt"), good, pdf});
    EXPECT_EQ(printed.exitCode, 0) << printed.standardError.toStdString();
    EXPECT_EQ(QFile(pdf).size() > 1000 && ReadBytes(pdf.toStdString())[0] == '%', true);
    EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(everything), QStringList{QStringLiteral("out.pdf")});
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
