#pragma once

#include <cstdint>
#include <span>

#include "DibSection.h"

// Decodes a PNG file held in memory with libpng: palette pictures become
// 8-bit bitmaps with their palette, everything else 24-bit BGR. Transparent
// parts are laid over white, the colour of the paper they are printed on.
class PngDecoder {
public:
    // True when the bytes start with the PNG signature.
    static bool HasSignature(std::span<const std::uint8_t> bytes);

    // 110 on success; kStatusPictureUndecodable or kStatusPictureTooLarge
    // otherwise, with `out` left empty. libpng's errors come back here; they
    // never end the program or print anything.
    static int Decode(std::span<const std::uint8_t> bytes, RowOrder order, DibSection& out);
};
