/*
 * Tests the decoding of PNG and JPEG bytes into a DibSection bitmap. Pictures are built as
 * coloured quadrants or flat colours, encoded by the fixtures, decoded, and read back pixel by
 * pixel through PixelAt, which handles both 24-bit BGR rows and 8-bit palette indexes. PNGs come
 * back in the asked row order and JPEGs top-down, while palette PNGs keep their indexes. Damaged
 * or oversized input must fail with a status and leave the bitmap empty; WithJpegSize and
 * WithPngSize edit the stored size in place to produce the oversized cases.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "JpegDecoder.h"
#include "PictureDecoder.h"
#include "PictureFixtures.h"
#include "PngDecoder.h"
#include "StampoloStatus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr Rgb kRed{220, 30, 30};
constexpr Rgb kGreen{30, 200, 40};
constexpr Rgb kBlue{20, 40, 210};
constexpr Rgb kYellow{240, 230, 20};
// Transparent pixels are expected to come back white, as paper under the picture.
constexpr Rgb kWhite{255, 255, 255};

// Defaults give a 32 by 24 picture; tests pass other sizes where they need them.
RgbPicture Quadrants(int width = 32, int height = 24) {
    return MakeQuadrants(width, height, kRed, kGreen, kBlue, kYellow);
}

// The colour of picture pixel (x, y) of a decoded bitmap, through the
// palette for 8-bit ones.
Rgb PixelAt(const DibSection& dib, int x, int y) {
    const std::uint8_t* row = dib.Row(y);
    if (dib.BitsPerPixel() == 8) {
        // Entries pack red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; each cast keeps
        // the low byte of its shift.
        const std::uint32_t entry = dib.Palette()[row[x]];
        return Rgb{static_cast<std::uint8_t>(entry >> 16), static_cast<std::uint8_t>(entry >> 8),
                   static_cast<std::uint8_t>(entry)};
    }
    // 24-bit rows hold three bytes per pixel in blue, green, red order, so the bytes are read back
    // reversed.
    const std::uint8_t* pixel = row + 3 * x;
    return Rgb{pixel[2], pixel[1], pixel[0]};
}

// Each channel must lie within the tolerance on its own; a tolerance of 0 demands an exact match.
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

std::string Describe(Rgb c) {
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

// Checks the middle of each quadrant against the expected picture.
void ExpectQuadrants(const DibSection& dib, const RgbPicture& expected, int tolerance) {
    // A size mismatch returns from this helper before any pixel is read.
    ASSERT_EQ(dib.Width(), expected.width);
    ASSERT_EQ(dib.Height(), expected.height);
    for (int qy : {1, 3})
        for (int qx : {1, 3}) {
            // Quarters 1 and 3 give the middle of each quadrant: for 30 by 20, x is 7 and 22 and y
            // is 5 and 15, by integer division.
            const int x = expected.width * qx / 4;
            const int y = expected.height * qy / 4;
            EXPECT_TRUE(Near(PixelAt(dib, x, y), expected.At(x, y), tolerance))
                << "at " << x << "," << y << " got " << Describe(PixelAt(dib, x, y)) << " want "
                << Describe(expected.At(x, y));
        }
}

struct PngCase {
    const char* name;
    PngKind kind;
};

// Parameterised over the five PNG kinds and both row orders, ten runs in all.
class PngDecodeTest : public testing::TestWithParam<std::tuple<PngCase, RowOrder>> {};

TEST_P(PngDecodeTest, DecodesInto24BitRowsOfTheAskedOrder) {
    const auto [pngCase, order] = GetParam();
    // Gray PNGs get grey quadrants, which a grey encoding can carry unchanged; the others use the
    // coloured quadrants.
    const RgbPicture picture = pngCase.kind == PngKind::Gray
                                   ? MakeQuadrants(30, 20, {10, 10, 10}, {90, 90, 90}, {170, 170, 170}, {250, 250, 250})
                                   : Quadrants(30, 20);
    DibSection dib;
    ASSERT_EQ(PictureDecoder::Decode(EncodePng(picture, pngCase.kind), order, dib), kStatusSuccess);
    EXPECT_EQ(dib.BitsPerPixel(), 24);
    EXPECT_EQ(dib.Order(), order);
    // Rows are padded to a multiple of four bytes: 30 pixels of 3 bytes make 90, so the stride
    // must be at least 92.
    EXPECT_EQ(dib.Stride() % 4, 0);
    if (pngCase.kind == PngKind::RgbaHalfTransparent) {
        // The transparent right half lies over white paper.
        EXPECT_EQ(PixelAt(dib, 3, 3), kRed);
        EXPECT_EQ(PixelAt(dib, 25, 3), kWhite);
        EXPECT_EQ(PixelAt(dib, 25, 17), kWhite);
        EXPECT_EQ(PixelAt(dib, 3, 17), kBlue);
    } else {
        ExpectQuadrants(dib, picture, 0);
    }
    // The memory order: the first row in memory is the top row for top-down
    // bitmaps and the bottom row for bottom-up ones.
    EXPECT_EQ(dib.MemoryRow(0), dib.Row(order == RowOrder::TopDown ? 0 : dib.Height() - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngDecodeTest,
    testing::Combine(testing::Values(PngCase{"Rgb", PngKind::Rgb}, PngCase{"Rgb16", PngKind::Rgb16},
                                     PngCase{"Interlaced", PngKind::RgbInterlaced}, PngCase{"Gray", PngKind::Gray},
                                     PngCase{"RgbaHalfTransparent", PngKind::RgbaHalfTransparent}),
                     testing::Values(RowOrder::TopDown, RowOrder::BottomUp)),
    [](const auto& param) {
        // Test names join the case name and the row order, such as RgbBottomUp.
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == RowOrder::TopDown ? "TopDown" : "BottomUp");
    });

TEST(PalettePngTest, KeepsIndexesAndPaletteForEveryBitDepth) {
    const std::vector<Rgb> palette = {kRed, kGreen, kBlue, kYellow};
    for (int bitDepth : {2, 4, 8}) {
        SCOPED_TRACE(bitDepth);
        const int width = 13, height = 5; // odd width: packed rows end mid-byte
        std::vector<std::uint8_t> indexes;
        for (int i = 0; i < width * height; ++i)
            indexes.push_back(static_cast<std::uint8_t>(i % 4));
        DibSection dib;
        ASSERT_EQ(PictureDecoder::Decode(EncodePalettePng(width, height, palette, indexes, bitDepth),
                                         RowOrder::BottomUp, dib),
                  kStatusSuccess);
        EXPECT_EQ(dib.BitsPerPixel(), 8);
        // For each depth tried the palette is widened to 256 entries, so indexes read straight
        // from 8-bit rows.
        ASSERT_EQ(dib.Palette().size(), 256u);
        // Entry 2 is kBlue packed with 0xFF in the top byte.
        EXPECT_EQ(dib.Palette()[2], 0xFF000000u | 20u << 16 | 40u << 8 | 210u);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(dib.Row(y)[x], indexes[static_cast<std::size_t>(y * width + x)]);
    }
}

TEST(PalettePngTest, TransparentEntriesLieOverWhite) {
    const std::vector<Rgb> palette = {{0, 0, 0}, {200, 0, 0}};
    DibSection dib;
    // Entry 0 is fully transparent and entry 1 has an alpha of 128 out of 255.
    ASSERT_EQ(PictureDecoder::Decode(EncodePalettePng(2, 1, palette, {0, 1}, 8, {0, 128}), RowOrder::TopDown, dib),
              kStatusSuccess);
    EXPECT_EQ(PixelAt(dib, 0, 0), kWhite);
    // Blending over white: red 200 * 128 / 255 + 255 * 127 / 255 gives about 227, and each zero
    // channel gives 255 * 127 / 255 = 127.
    EXPECT_EQ(PixelAt(dib, 1, 0), (Rgb{227, 127, 127}));
}

// The asked BottomUp order is ignored; baseline and progressive JPEGs both come back top-down, and
// a tolerance of 12 allows for lossy compression.
TEST(JpegDecodeTest, DecodesTopDownWhateverTheAskedOrder) {
    const RgbPicture picture = Quadrants(48, 32);
    for (JpegKind kind : {JpegKind::Baseline, JpegKind::Progressive}) {
        SCOPED_TRACE(static_cast<int>(kind));
        DibSection dib;
        ASSERT_EQ(PictureDecoder::Decode(EncodeJpeg(picture, kind), RowOrder::BottomUp, dib), kStatusSuccess);
        EXPECT_EQ(dib.BitsPerPixel(), 24);
        EXPECT_EQ(dib.Order(), RowOrder::TopDown);
        ExpectQuadrants(dib, picture, 12);
    }
}

TEST(JpegDecodeTest, GrayPicturesBecomeGrayBgr) {
    DibSection dib;
    ASSERT_EQ(JpegDecoder::Decode(EncodeJpeg(MakeFlat(17, 9, {0, 120, 0}), JpegKind::Gray), dib), kStatusSuccess);
    // (16,8) is the last pixel of the odd-sized 17 by 9 picture; all three channels must be near
    // 120 within 3.
    EXPECT_TRUE(Near(PixelAt(dib, 16, 8), Rgb{120, 120, 120}, 3)) << Describe(PixelAt(dib, 16, 8));
}

// A JPEG that ends early keeps its decoded top, as picture viewers show it.
TEST(JpegDecodeTest, TruncatedPictureKeepsItsTop) {
    const RgbPicture picture = MakeQuadrants(64, 64, kRed, kRed, kBlue, kBlue);
    Bytes jpeg = EncodeJpeg(picture);
    // Cut in the middle of the scan data, after the start-of-scan marker.
    std::size_t scanStart = 0;
    while (scanStart + 1 < jpeg.size() && !(jpeg[scanStart] == 0xFF && jpeg[scanStart + 1] == 0xDA))
        ++scanStart;
    // Keeps a third of the bytes from the marker on, so only the first rows of scan data, the red
    // top half, arrive.
    jpeg.resize(scanStart + (jpeg.size() - scanStart) / 3);
    DibSection dib;
    ASSERT_EQ(JpegDecoder::Decode(jpeg, dib), kStatusSuccess);
    // (10,2) lies near the top, in the red half.
    EXPECT_TRUE(Near(PixelAt(dib, 10, 2), kRed, 12));
}

// Replaces the frame size in the first SOF0 marker.
Bytes WithJpegSize(Bytes jpeg, int width, int height) {
    // Stopping while i + 8 is inside the buffer keeps every byte written below in range.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // After the marker come a two-byte segment length and a one-byte precision, then
            // height and width as big-endian 16-bit values at offsets 5 to 8.
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    return jpeg;
}

// Replaces the size in IHDR; the CRC is made right again so that only the
// size is wrong.
Bytes WithPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // IHDR data starts at 16: signature (8), length (4), type (4).
    for (int i = 0; i < 4; ++i) {
        // Width and height are written big-endian, most significant byte first, into the first
        // eight bytes of IHDR data.
        png[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is stored
    // right after the data at 16 + 13 = 29.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// Each input is decoded into a bitmap already holding a 4 by 4 picture, which must be left empty,
// so a failed decode never leaves an old or half-filled picture behind.
TEST(CorruptPictureTest, FailsCleanlyAndLeavesNothing) {
    const Bytes png = EncodePng(Quadrants(), PngKind::Rgb);
    const Bytes jpeg = EncodeJpeg(Quadrants());
    Bytes badCrc = png;
    badCrc[40] ^= 0xFF; // inside the image data
    Bytes cutPng = png;
    cutPng.resize(png.size() / 2);
    struct Case {
        const char* name;
        Bytes bytes;
        int status;
    };
    // 20000 by 20000 gives the too-large status, while 40000 pixels across in a single row gives
    // the undecodable status instead.
    const std::vector<Case> cases = {
        {"empty", Bytes{}, kStatusPictureUndecodable},
        {"garbage", Bytes(300, 0x5A), kStatusPictureUndecodable},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8), kStatusPictureUndecodable},
        {"PNG cut in half", cutPng, kStatusPictureUndecodable},
        {"PNG with damaged data", badCrc, kStatusPictureUndecodable},
        {"JPEG start marker only", Bytes(jpeg.begin(), jpeg.begin() + 2), kStatusPictureUndecodable},
        {"JPEG without frame", Bytes(jpeg.begin(), jpeg.begin() + 20), kStatusPictureUndecodable},
        {"JPEG asking for 20000 x 20000", WithJpegSize(jpeg, 20000, 20000), kStatusPictureTooLarge},
        {"PNG asking for 20000 x 20000", WithPngSize(png, 20000, 20000), kStatusPictureTooLarge},
        {"PNG asking for 40000 pixels across", WithPngSize(png, 40000, 1), kStatusPictureUndecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibSection dib;
        // The allocation is asserted so that IsEmpty later checks what the decoder left, not a
        // failed allocation.
        ASSERT_TRUE(dib.Allocate(4, 4, 24, RowOrder::TopDown));
        EXPECT_EQ(PictureDecoder::Decode(c.bytes, RowOrder::TopDown, dib), c.status);
        EXPECT_TRUE(dib.IsEmpty());
    }
}

} // namespace
