#pragma once

#include <QImage>

#include "DibSection.h"

// QImage views of a decoded bitmap for drawing.
class DibImage {
public:
    // The whole picture, upright. Shares the bitmap's memory when its rows are
    // top-down (the bitmap must then outlive the image); a bottom-up bitmap is
    // copied the right way up.
    static QImage Picture(const DibSection& dib);

    // Rows [firstRow, firstRow + rowCount) of the picture straight from the
    // bitmap's memory, without a copy. For a bottom-up bitmap those rows lie
    // in memory bottom row first, so the image is upside down: `upsideDown`
    // says so and the caller draws it flipped.
    struct Band {
        QImage image;
        bool upsideDown = false;
    };
    static Band Rows(const DibSection& dib, int firstRow, int rowCount);

private:
    static QImage Wrap(const DibSection& dib, int firstMemoryRow, int rowCount);
};
