/*
 * Draws a decoded bitmap into a rectangle of a painter's device, cut into tiles by TilePlan so
 * that each draw covers at most one tileSize square. CapabilitiesOf turns the paint engine into
 * flags, and Paint uses them to pick a path. With StretchBitmap the whole picture is converted
 * once, and each tile scales a source rectangle of it. With only StretchDeviceIndependent, each
 * row of tiles fetches just its band of bitmap rows.
 */
#include "TilePainter.h"

#include <QPaintEngine>
#include <QPainter>

#include "DibImage.h"
#include "StampoloStatus.h"
#include "TilePlan.h"

RasterCapabilities TilePainter::CapabilitiesOf(const QPaintEngine* engine) {
    RasterCapabilities capabilities;
    if (engine == nullptr)
        return capabilities;
    capabilities |= RasterCapability::StretchDeviceIndependent;
    if (engine->hasFeature(QPaintEngine::PixmapTransform))
        capabilities |= RasterCapability::StretchBitmap;
    return capabilities;
}

int TilePainter::Paint(QPainter& painter, const DibSection& picture, const QRect& target, int tileSize,
                       RasterCapabilities capabilities) {
    // StretchBitmap is tested first, so a device with both flags takes the whole-picture path.
    if (capabilities.testFlag(RasterCapability::StretchBitmap)) {
        PaintFromWholePicture(painter, picture, target, tileSize);
    } else if (capabilities.testFlag(RasterCapability::StretchDeviceIndependent)) {
        PaintFromRowBands(painter, picture, target, tileSize);
    } else {
        return kStatusPrinterUnsupported;
    }
    return kStatusSuccess;
}

void TilePainter::PaintFromWholePicture(QPainter& painter, const DibSection& picture, const QRect& target,
                                        int tileSize) {
    const QImage image = DibImage::Picture(picture);
    const TilePlan plan(target.size(), image.size(), tileSize);
    // Destinations are relative to the target, hence the translation to its top-left corner; Qt
    // scales each source rectangle into its destination.
    for (int row = 0; row < plan.Rows(); ++row)
        for (int column = 0; column < plan.Columns(); ++column)
            painter.drawImage(plan.Destination(column, row).translated(target.topLeft()), image,
                              plan.Source(column, row));
}

// Each row of tiles is one band of bitmap rows handed over as they lie in
// memory; a bottom-up band is drawn mirrored back the right way up.
void TilePainter::PaintFromRowBands(QPainter& painter, const DibSection& picture, const QRect& target, int tileSize) {
    const TilePlan plan(target.size(), QSize(picture.Width(), picture.Height()), tileSize);
    for (int row = 0; row < plan.Rows(); ++row) {
        // Vertical source edges depend only on the row, so column 0's rectangle gives the top and
        // height that every tile of this row shares, and one band serves the whole row.
        const QRect rowSource = plan.Source(0, row);
        const DibImage::Band band = DibImage::Rows(picture, rowSource.top(), rowSource.height());
        for (int column = 0; column < plan.Columns(); ++column) {
            const QRect destination = plan.Destination(column, row).translated(target.topLeft());
            const QRect source = plan.Source(column, row);
            // The band image begins at picture row rowSource.top(), so rectangles within it start
            // at band row 0.
            const QRect bandSource(source.left(), 0, source.width(), rowSource.height());
            if (!band.upsideDown) {
                painter.drawImage(destination, band.image, bandSource);
                continue;
            }
            // Moving the origin to the destination's bottom edge and flipping y puts the band's
            // first memory row at the bottom. save/restore keeps the flip from reaching the next
            // tile.
            painter.save();
            painter.translate(destination.left(), destination.top() + destination.height());
            painter.scale(1, -1);
            painter.drawImage(QRect(0, 0, destination.width(), destination.height()), band.image, bandSource);
            painter.restore();
        }
    }
}
