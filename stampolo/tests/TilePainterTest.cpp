/*
 * Tests TilePainter::Paint, which draws a decoded picture into a target rectangle of a white page.
 * Two capability sets are compared: one where the device can stretch bitmaps, and one that offers
 * only device-independent stretching. Both must give identical pixels, with the picture upright
 * inside the target and nothing outside it. Further tests check that a device without capabilities
 * is refused without drawing, and which capabilities are reported for a paint engine and for none.
 * The helpers decode PNG bytes through PictureDecoder and render every picture onto the same
 * 400x300 page with the same arguments.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>

#include "DibSection.h"
#include "PictureDecoder.h"
#include "PictureFixtures.h"
#include "StampoloStatus.h"
#include "TilePainter.h"

namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};

QRgb ToQRgb(Rgb c) {
    return qRgb(c.red, c.green, c.blue);
}

DibSection Decode(const std::vector<std::uint8_t>& bytes, RowOrder order) {
    DibSection dib;
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_EQ(PictureDecoder::Decode(bytes, order, dib), kStatusSuccess);
    return dib;
}

QImage Render(const DibSection& dib, RasterCapabilities capabilities, int* status = nullptr) {
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // The target covers x from 20 to 369 and y from 10 to 279 (left plus width minus one, top plus
    // height minus one), which the corner checks below rely on.
    const int result = TilePainter::Paint(painter, dib, QRect(20, 10, 350, 270), 64, capabilities);
    if (status != nullptr)
        *status = result;
    return page;
}

// Both paths, for bitmaps of either row order and depth, print the picture
// upright into the target and nowhere else.
TEST(TilePainterTest, BothPathsPrintThePictureUprightIntoTheTarget) {
    const RgbPicture picture = MakeQuadrants(120, 90, kRed, kGreen, kBlue, kYellow);
    const std::vector<Rgb> palette = {kRed, kGreen, kBlue, kYellow};
    std::vector<std::uint8_t> indexes;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            indexes.push_back(static_cast<std::uint8_t>((y < 45 ? 0 : 2) + (x < 60 ? 0 : 1)));
    const std::vector<std::uint8_t> rgbPng = EncodePng(picture, PngKind::Rgb);
    const std::vector<std::uint8_t> palettePng = EncodePalettePng(120, 90, palette, indexes, 8);
    for (const auto& [name, bytes] : {std::pair{"rgb", rgbPng}, std::pair{"palette", palettePng}})
        for (RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
            SCOPED_TRACE(std::string(name) + (order == RowOrder::TopDown ? " top-down" : " bottom-up"));
            const DibSection dib = Decode(bytes, order);
            const QImage stretched =
                Render(dib, RasterCapability::StretchBitmap | RasterCapability::StretchDeviceIndependent);
            const QImage bands = Render(dib, RasterCapability::StretchDeviceIndependent);
            // The stretching path and the path using only device-independent stretching must
            // produce the same page, pixel for pixel.
            EXPECT_EQ(stretched, bands);
            // The 120x90 picture is stretched to 350x270, so the quadrants meet at x 20 + 175 =
            // 195 and y 10 + 135 = 145. That places (60, 60) in red and (300, 250) in yellow.
            EXPECT_EQ(stretched.pixel(60, 60), ToQRgb(kRed));
            EXPECT_EQ(stretched.pixel(300, 60), ToQRgb(kGreen));
            EXPECT_EQ(stretched.pixel(60, 250), ToQRgb(kBlue));
            EXPECT_EQ(stretched.pixel(300, 250), ToQRgb(kYellow));
            // The target's corners are covered, the outside is untouched.
            EXPECT_EQ(stretched.pixel(20, 10), ToQRgb(kRed));
            EXPECT_EQ(stretched.pixel(369, 279), ToQRgb(kYellow));
            // These pixels lie one step outside the target's left, right and bottom edges.
            EXPECT_EQ(stretched.pixel(19, 10), qRgb(255, 255, 255));
            EXPECT_EQ(stretched.pixel(370, 279), qRgb(255, 255, 255));
            EXPECT_EQ(stretched.pixel(369, 280), qRgb(255, 255, 255));
        }
}

TEST(TilePainterTest, DeviceWithoutCapabilitiesIsRefused) {
    const DibSection dib = Decode(EncodePng(MakeFlat(8, 8, kRed), PngKind::Rgb), RowOrder::TopDown);
    int status = 0;
    // With an empty capability set, Paint returns kStatusPrinterUnsupported and leaves the page
    // white.
    const QImage page = Render(dib, {}, &status);
    EXPECT_EQ(status, kStatusPrinterUnsupported);
    EXPECT_EQ(page.pixel(200, 150), qRgb(255, 255, 255));
}

TEST(TilePainterTest, CapabilitiesOfAPaintEngine) {
    QImage page(10, 10, QImage::Format_RGB32);
    QPainter painter(&page);
    // QImage's raster paint engine reports both stretch capabilities, and a null engine reports
    // none.
    EXPECT_EQ(TilePainter::CapabilitiesOf(painter.paintEngine()),
              RasterCapability::StretchBitmap | RasterCapability::StretchDeviceIndependent);
    EXPECT_EQ(TilePainter::CapabilitiesOf(nullptr), RasterCapabilities());
}

} // namespace
