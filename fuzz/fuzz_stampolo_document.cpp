// The picture document reader with its PNG and JPEG decoders, on arbitrary
// bytes: as a document (each picture it points at is decoded) and as a
// picture on its own, so that the decoders also see bytes no table leads to.
#include <cstddef>
#include <cstdint>
#include <span>

#include "DibSection.h"
#include "PictureDecoder.h"
#include "PictureDocumentReader.h"
#include "StampoloStatus.h"

namespace {
// Reads the first and last row so that a bitmap the decoder reports as
// whole really is there.
unsigned Touch(const DibSection& dib) {
    if (dib.IsEmpty())
        return 0;
    const std::size_t rowBytes =
        static_cast<std::size_t>(dib.Width()) * static_cast<std::size_t>(dib.BitsPerPixel() / 8);
    return dib.Row(0)[0] + dib.Row(dib.Height() - 1)[rowBytes - 1];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    volatile unsigned sink = 0;
    PictureDocumentReader reader;
    if (reader.Open(bytes) == kStatusSuccess) {
        // A few pages are enough: every page goes through the same code.
        for (int i = 0; i < reader.PictureCount() && i < 4; ++i) {
            DibSection dib;
            PictureDecoder::Decode(reader.Picture(i), i % 2 == 0 ? RowOrder::TopDown : RowOrder::BottomUp, dib);
            sink = sink + Touch(dib);
        }
    }
    DibSection dib;
    PictureDecoder::Decode(bytes, RowOrder::BottomUp, dib);
    sink = sink + Touch(dib);
    return 0;
}
