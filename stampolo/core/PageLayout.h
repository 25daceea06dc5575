#pragma once

#include <QRect>
#include <QSizeF>

#include "PrintAlignment.h"

// What the layout needs to know of a printer, in device pixels.
struct PrinterGeometry {
    QSize paperSize;     // the physical page
    QRect printableRect; // the printable area, relative to the page's top-left
    int dotsPerInchX = 0;
    int dotsPerInchY = 0;
};

// Where a picture goes on a printed page. The target is the print size in
// device pixels, centred on the page (the printable area is taken as centred
// on the physical page, whatever its margins), then moved by the printer's
// alignment correction. Coordinates are those a painter on the printer uses:
// the origin is the printable area's top-left corner.
struct PageLayout {
    QRect target;
    // The target is larger than the printable area (message 131).
    bool clipped = false;

    static PageLayout Compute(const PrinterGeometry& printer, QSizeF printInches, const PrintAlignment& alignment);
};
