/*
 * Reads back what the program printed and checks it. RasterisePdf turns a PDF into one Raster per
 * page. InkBounds and Raster::At measure where the picture sits and what colour it shows.
 * ExpectPictureInPlace compares that with the expected letter-landscape layout. QuadrantPictures
 * builds the two test pictures from the same colour constants that FirstPictureQuadrants and
 * SecondPictureQuadrants return, so the colours a test expects always match what was encoded.
 * RunStampolo starts the built program and gathers its exit status and standard error.
 */
#include "PrintedPages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <cstdlib>
#include <optional>

namespace {

// A binary PPM (P6, maxval 255) as pdftoppm writes it.
std::optional<Raster> ReadPpm(const QString& path) {
    // Returns nullopt when the file cannot be opened, so RasterisePdf uses a missing page file as
    // the end of the pages.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Only the first 64 bytes are split on whitespace into magic, width, height and maxval.
    const QList<QByteArray> fields = bytes.left(64).simplified().split(' ');
    if (fields.size() < 4 || fields[0] != "P6")
        return std::nullopt;
    Raster raster{fields[1].toInt(), fields[2].toInt(), {}};
    const qsizetype size = 3LL * raster.width * raster.height;
    // The pixels are taken as the last 3·width·height bytes, so the header's exact length never
    // has to be found. For example, a 704 x 544 page takes its final 1,148,928 bytes.
    raster.rgb.assign(bytes.end() - size, bytes.end());
    return raster;
}

// Two colours match when the sum of their per-channel differences is under 60. This absorbs JPEG
// and rasterising noise but keeps the four quadrant colours apart.
bool Near(Rgb a, Rgb b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) < 60;
}

const Rgb kRed{230, 20, 20}, kGreen{20, 180, 40}, kBlue{20, 40, 220}, kBlack{10, 10, 10};

} // namespace

Rgb Raster::At(int x, int y) const {
    // Rows are stored top to bottom with 3 bytes per pixel. Coordinates are not checked, so the
    // caller must keep x < width and y < height.
    const std::size_t i =
        3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::vector<Raster> RasterisePdf(const QString& pdf, const QString& prefix) {
    QProcess rasteriser;
    rasteriser.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kRasterDpi), pdf, prefix});
    // A timeout, a crash or a non-zero exit each count as a test failure and give no pages.
    if (!rasteriser.waitForFinished(60000) || rasteriser.exitStatus() != QProcess::NormalExit ||
        rasteriser.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm " << pdf.toStdString() << ": " << rasteriser.readAllStandardError().toStdString();
        return {};
    }
    std::vector<Raster> pages;
    // Page files are read as PREFIX-1.ppm, PREFIX-2.ppm and so on, until the first one that is
    // missing.
    for (int page = 1;; ++page) {
        const std::optional<Raster> raster = ReadPpm(prefix + QStringLiteral("-%1.ppm").arg(page));
        if (!raster)
            break;
        pages.push_back(*raster);
    }
    return pages;
}

Raster TurnedClockwise(const Raster& raster) {
    Raster turned{raster.height, raster.width, std::vector<std::uint8_t>(raster.rgb.size())};
    for (int y = 0; y < turned.height; ++y)
        for (int x = 0; x < turned.width; ++x) {
            // Each turned pixel (x, y) comes from the source at (y, height-1-x), so the source's
            // left column becomes the top row. For a 4 x 3 source, turned (0,0) is source (0,2).
            const Rgb c = raster.At(y, raster.height - 1 - x);
            const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(turned.width) +
                                       static_cast<std::size_t>(x));
            turned.rgb[i] = c.red;
            turned.rgb[i + 1] = c.green;
            turned.rgb[i + 2] = c.blue;
        }
    return turned;
}

QRect InkBounds(const Raster& raster) {
    QRect bounds;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const Rgb c = raster.At(x, y);
            // A pixel counts as ink when its channel sum is below 690, that is, an average under
            // 230.
            if (c.red + c.green + c.blue < 3 * 230)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

std::vector<std::vector<std::uint8_t>> QuadrantPictures() {
    // The JPEG is 800 x 600 with red, green, blue and black quadrants.
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(MakeQuadrants(800, 600, kRed, kGreen, kBlue, kBlack));
    std::vector<std::uint8_t> indexes;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            indexes.push_back(static_cast<std::uint8_t>((y < 150 ? 0 : 2) + (x < 200 ? 0 : 1)));
    const std::vector<std::uint8_t> png = EncodePalettePng(400, 300, {kBlack, kBlue, kGreen, kRed}, indexes, 8);
    return {jpeg, png};
}

std::vector<std::uint8_t> TwoPictureDocument() {
    return BuildPictureDocument(QuadrantPictures());
}

std::array<Rgb, 4> FirstPictureQuadrants() {
    return {kRed, kGreen, kBlue, kBlack};
}

std::array<Rgb, 4> SecondPictureQuadrants() {
    return {kBlack, kBlue, kGreen, kRed};
}

void ExpectPictureInPlace(const Raster& page, QPoint shift, const std::array<Rgb, 4>& quadrants) {
    // Letter landscape is 11 x 8.5 inches; the picture 9.5 x 7.5 (608 x 480).
    ASSERT_EQ(QSize(page.width, page.height), QSize(11 * kRasterDpi, 17 * kRasterDpi / 2));
    // At 64 dpi the page is 704 x 544. The 608 x 480 picture therefore starts at (48, 32) before
    // `shift` is applied.
    const QRect expected =
        QRect(QPoint((11 * kRasterDpi - 608) / 2, (17 * kRasterDpi / 2 - 480) / 2), QSize(608, 480)).translated(shift);
    const QRect ink = InkBounds(page);
    // Both corners may be off by up to 2 pixels in total (Manhattan distance), to allow for
    // rasterising.
    EXPECT_LE((ink.topLeft() - expected.topLeft()).manhattanLength(), 2) << ink.x() << "," << ink.y();
    EXPECT_LE((ink.bottomRight() - expected.bottomRight()).manhattanLength(), 2) << ink.right() << "," << ink.bottom();
    const QPoint centre = expected.center();
    // Each quadrant is sampled a quarter of the picture's width and height from its centre. For an
    // unshifted picture that is (351±152, 271±120), well inside each flat quadrant.
    const int dx = expected.width() / 4, dy = expected.height() / 4;
    EXPECT_TRUE(Near(page.At(centre.x() - dx, centre.y() - dy), quadrants[0]));
    EXPECT_TRUE(Near(page.At(centre.x() + dx, centre.y() - dy), quadrants[1]));
    EXPECT_TRUE(Near(page.At(centre.x() - dx, centre.y() + dy), quadrants[2]));
    EXPECT_TRUE(Near(page.At(centre.x() + dx, centre.y() + dy), quadrants[3]));
}

RunResult RunStampolo(const QStringList& arguments, const QProcessEnvironment& environment,
                      const QString& standardOutput) {
    QProcess program;
    program.setProcessEnvironment(environment);
    if (!standardOutput.isEmpty())
        program.setStandardOutputFile(standardOutput);
    program.start(QStringLiteral(QV_BIN_DIR "/Stampolo"), arguments);
    // A run that does not end within 60 s fails the test. It also yields exit code -1, because its
    // exit status is then not NormalExit.
    EXPECT_TRUE(program.waitForFinished(60000));
    return RunResult{program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                     QString::fromLocal8Bit(program.readAllStandardError())};
}
