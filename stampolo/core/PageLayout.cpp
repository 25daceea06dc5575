#include "PageLayout.h"

#include <cmath>

namespace {
// The offset along one axis: the printable area centred on the page, then
// the target centred in the printable area.
int CentredOffset(int paper, int printableStart, int printable, int target) {
    const int printableShift = (paper - printable) / 2 - printableStart;
    return (printable - target) / 2 + printableShift;
}

int ToDevicePixels(double inches, int dotsPerInch) {
    return static_cast<int>(std::lround(inches * dotsPerInch));
}
} // namespace

PageLayout PageLayout::Compute(const PrinterGeometry& printer, QSizeF printInches, const PrintAlignment& alignment) {
    const QRect& printable = printer.printableRect;
    const int width = ToDevicePixels(printInches.width(), printer.dotsPerInchX);
    const int height = ToDevicePixels(printInches.height(), printer.dotsPerInchY);
    // Sixteenths of an inch: X moves right, Y moves up.
    const int left = CentredOffset(printer.paperSize.width(), printable.left(), printable.width(), width) +
                     ToDevicePixels(alignment.x / 16.0, printer.dotsPerInchX);
    const int top = CentredOffset(printer.paperSize.height(), printable.top(), printable.height(), height) -
                    ToDevicePixels(alignment.y / 16.0, printer.dotsPerInchY);
    PageLayout layout;
    layout.target = QRect(left, top, width, height);
    layout.clipped = width > printable.width() || height > printable.height();
    return layout;
}
