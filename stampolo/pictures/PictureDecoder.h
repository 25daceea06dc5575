#pragma once

#include <cstdint>
#include <span>

#include "DibSection.h"

// Turns the bytes of one picture of a document into a bitmap: PNG first,
// then JPEG.
class PictureDecoder {
public:
    // `pngRowOrder` is the row order for PNG pictures; JPEG pictures are
    // always top-down. 110 on success; otherwise the JPEG decoder's status
    // (or kStatusPictureTooLarge from either) with `out` empty.
    static int Decode(std::span<const std::uint8_t> bytes, RowOrder pngRowOrder, DibSection& out);
};
