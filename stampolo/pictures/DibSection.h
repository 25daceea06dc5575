#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Where the first row of a bitmap's memory lies in the picture.
enum class RowOrder { TopDown, BottomUp };

// A decoded picture laid out as a device-independent bitmap: 24-bit BGR
// pixels, or 8-bit palette indexes with a 256-entry palette, each row padded
// to a multiple of 4 bytes, rows stored top-down or bottom-up.
class DibSection {
public:
    // Pictures beyond these sizes are refused before any pixel memory is
    // taken, so that a small hostile file cannot ask for gigabytes. 64
    // megapixels is a whole page at more than 900 dots per inch.
    static constexpr int kMaxDimension = 30000;
    static constexpr std::uint64_t kMaxPixels = 64'000'000;

    // Takes memory for a width x height bitmap. False when the size is empty,
    // beyond the limits above or the memory cannot be had; the old contents
    // are dropped either way.
    bool Allocate(int width, int height, int bitsPerPixel, RowOrder order);
    // Drops the bitmap; the picture is then empty.
    void Clear();

    bool IsEmpty() const { return bits_ == nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    int Stride() const { return stride_; }
    RowOrder Order() const { return order_; }

    // Row `pictureRow` counted from the top of the picture, whatever the
    // memory order.
    std::uint8_t* Row(int pictureRow);
    const std::uint8_t* Row(int pictureRow) const;
    // Row `memoryRow` counted from the start of the memory.
    const std::uint8_t* MemoryRow(int memoryRow) const;
    // The memory row that holds picture row `pictureRow`.
    int MemoryRowOf(int pictureRow) const;

    // 256 entries 0xAARRGGBB for 8-bit bitmaps, empty for 24-bit ones.
    std::vector<std::uint32_t>& Palette() { return palette_; }
    const std::vector<std::uint32_t>& Palette() const { return palette_; }

    static bool SizeAllowed(std::uint64_t width, std::uint64_t height);

private:
    std::unique_ptr<std::uint8_t[]> bits_;
    std::vector<std::uint32_t> palette_;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    int stride_ = 0;
    RowOrder order_ = RowOrder::TopDown;
};
