/*
 * Owns the pixel memory and palette of one bitmap and maps picture rows to memory rows. Allocate
 * checks size and depth before taking memory and only then sets the fields, so a failed call
 * leaves the empty state that Clear produces. Decoders then write each row through Row, which
 * hides whether memory runs top-down or bottom-up.
 */
#include "DibSection.h"

#include <new>

bool DibSection::SizeAllowed(std::uint64_t width, std::uint64_t height) {
    // Short-circuiting caps both sides at 30000 before the product, so it cannot overflow; 30000 x
    // 30000 = 900 million is then refused by kMaxPixels.
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension && width * height <= kMaxPixels;
}

void DibSection::Clear() {
    bits_.reset();
    palette_.clear();
    width_ = height_ = bitsPerPixel_ = stride_ = 0;
}

bool DibSection::Allocate(int width, int height, int bitsPerPixel, RowOrder order) {
    Clear();
    if (width <= 0 || height <= 0 ||
        !SizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)) ||
        (bitsPerPixel != 24 && bitsPerPixel != 8)) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (bitsPerPixel / 8);
    // Rows round up to 4 bytes: a 3-pixel 24-bit row has 9 bytes and a stride of 12.
    const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
    // Left uninitialised: every decoder writes every row, and untouched pages
    // of a large bitmap then cost nothing until they are written.
    bits_.reset(new (std::nothrow) std::uint8_t[stride * static_cast<std::size_t>(height)]);
    if (!bits_)
        return false;
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    stride_ = static_cast<int>(stride);
    order_ = order;
    // 8-bit bitmaps start with 256 opaque black entries, which a decoder overwrites for the
    // colours it has.
    if (bitsPerPixel == 8)
        palette_.assign(256, 0xFF000000u);
    return true;
}

int DibSection::MemoryRowOf(int pictureRow) const {
    // In a bottom-up bitmap of height 10, picture row 0 is memory row 9.
    return order_ == RowOrder::TopDown ? pictureRow : height_ - 1 - pictureRow;
}

const std::uint8_t* DibSection::MemoryRow(int memoryRow) const {
    return bits_.get() + static_cast<std::size_t>(memoryRow) * static_cast<std::size_t>(stride_);
}

std::uint8_t* DibSection::Row(int pictureRow) {
    return bits_.get() + static_cast<std::size_t>(MemoryRowOf(pictureRow)) * static_cast<std::size_t>(stride_);
}

const std::uint8_t* DibSection::Row(int pictureRow) const {
    return MemoryRow(MemoryRowOf(pictureRow));
}
