#pragma once

#include <cstdint>
#include <span>

#include "DibSection.h"

// Decodes a JPEG file held in memory with libjpeg into a top-down 24-bit BGR
// bitmap, eight scanlines at a time straight into the bitmap's rows.
class JpegDecoder {
public:
    // Progressive files with more scans than this are refused: no real picture
    // has them, and each scan costs a full pass over the picture.
    static constexpr int kMaxScans = 500;
    // The most memory libjpeg may take for its own buffers.
    static constexpr long kLibraryMemoryLimit = 256L * 1024 * 1024;

    // 110 on success; kStatusPictureUndecodable or kStatusPictureTooLarge
    // otherwise, with `out` left empty. libjpeg's errors come back here; they
    // never end the program or print anything. A file that ends early keeps
    // what was decoded, the rest filled by libjpeg, as picture viewers do.
    static int Decode(std::span<const std::uint8_t> bytes, DibSection& out);
};
