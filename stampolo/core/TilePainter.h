#pragma once

#include <QFlags>
#include <QRect>

#include "DibSection.h"

class QPainter;
class QPaintEngine;

// What a device can do with bitmaps.
enum class RasterCapability {
    // It scales a bitmap it is given (a stretch blit).
    StretchBitmap = 0x1,
    // It takes rows of a device-independent bitmap and scales them.
    StretchDeviceIndependent = 0x2,
};
Q_DECLARE_FLAGS(RasterCapabilities, RasterCapability)
Q_DECLARE_OPERATORS_FOR_FLAGS(RasterCapabilities)

// Prints a decoded picture into a target rectangle tile by tile (see
// TilePlan), by the best path the device offers.
class TilePainter {
public:
    // The capabilities of a painter's device: every paint engine takes
    // device-independent rows (Qt scales them where the engine cannot); a
    // stretch blit needs an engine that transforms pixmaps itself. No engine,
    // no capability.
    static RasterCapabilities CapabilitiesOf(const QPaintEngine* engine);

    // 110, or kStatusPrinterUnsupported ("Printer does not support
    // operation") when the device has neither capability; nothing is drawn
    // then.
    static int Paint(QPainter& painter, const DibSection& picture, const QRect& target, int tileSize,
                     RasterCapabilities capabilities);

private:
    static void PaintFromWholePicture(QPainter& painter, const DibSection& picture, const QRect& target, int tileSize);
    static void PaintFromRowBands(QPainter& painter, const DibSection& picture, const QRect& target, int tileSize);
};
