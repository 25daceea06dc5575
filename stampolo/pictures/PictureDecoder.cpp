/*
 * Tries PNG, then JPEG on the same bytes; JpegDecoder clears `out` first.
 */
#include "PictureDecoder.h"

#include "JpegDecoder.h"
#include "PngDecoder.h"
#include "StampoloStatus.h"

int PictureDecoder::Decode(std::span<const std::uint8_t> bytes, RowOrder pngRowOrder, DibSection& out) {
    const int pngStatus = PngDecoder::Decode(bytes, pngRowOrder, out);
    if (pngStatus == kStatusSuccess)
        return pngStatus;
    const int jpegStatus = JpegDecoder::Decode(bytes, out);
    // A PNG refused for its size reports that, not JPEG's failure on PNG bytes.
    if (jpegStatus != kStatusSuccess && pngStatus == kStatusPictureTooLarge)
        return pngStatus;
    return jpegStatus;
}
