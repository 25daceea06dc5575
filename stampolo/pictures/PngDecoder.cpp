/*
 * Decodes PNG bytes in memory into a DibSection through libpng, which reads the span via
 * ReadFromMemory. After the signature check, ReadLayout reads the header and sets transforms that
 * yield one palette index or one BGR triple per pixel. The bitmap is allocated in the caller's row
 * order only once the size and row length are checked. ReadRows then has libpng write every row
 * into the bitmap, and palette pictures get their palette blended over white last. libpng errors
 * longjmp back into ReadLayout or ReadRows, and PngReadSession frees libpng's structures on every
 * return.
 */
#include "PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "StampoloStatus.h"

namespace {

// Feeds libpng from memory and refuses reads past the end.
struct PngSource {
    // Bytes already handed to libpng; never more than bytes.size().
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// What the header pass learns, in plain data so that it survives a longjmp.
struct PngLayout {
    // Read after the transforms are set, so rowBytes is the transformed row length.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitsPerPixel = 24;
    std::size_t rowBytes = 0;
    int paletteCount = 0;
    png_color palette[256];
    png_byte paletteAlpha[256];
};

[[noreturn]] void LeaveOnError(png_structp png, png_const_charp) {
    // png_longjmp returns to the setjmp of whichever of ReadLayout or ReadRows is running.
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with what remains avoids overflowing position + length; a short read becomes a
    // libpng error.
    if (length > source->bytes.size() - source->position)
        png_error(png, "truncated");
    std::memcpy(data, source->bytes.data() + source->position, length);
    source->position += length;
}

// Asks libpng for 8-bit samples in the bitmap's layout: palette indexes for
// palette pictures, BGR over a white background for the rest.
void RequestBitmapLayout(png_structp png, png_infop info, PngLayout& layout) {
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        layout.bitsPerPixel = 8;
        // Packing spreads 1-, 2- and 4-bit indexes to one byte each, matching the 8-bit bitmap.
        png_set_packing(png);
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != 0) {
            layout.paletteCount = std::min(count, 256);
            std::copy_n(palette, layout.paletteCount, layout.palette);
        }
        // Entries with no tRNS value are opaque; a tRNS chunk overrides only its first alphaCount
        // entries.
        std::fill_n(layout.paletteAlpha, 256, png_byte{255});
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr)
            std::copy_n(alpha, std::min(alphaCount, 256), layout.paletteAlpha);
        return;
    }
    layout.bitsPerPixel = 24;
    // 16-bit samples are cut to 8 bits; grey is widened to 8 bits and copied into three channels.
    if (bitDepth == 16)
        png_set_strip_16(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    // Compositing over white removes alpha, leaving three bytes per pixel.
    if ((colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency) {
        png_color_16 white{};
        white.red = white.green = white.blue = white.gray = 255;
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    png_set_bgr(png);
}

bool ReadLayout(png_structp png, png_infop info, PngLayout& layout) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    // libpng refuses a larger width or height while it reads the header.
    png_set_user_limits(png, DibSection::kMaxDimension, DibSection::kMaxDimension);
    png_read_info(png, info);
    RequestBitmapLayout(png, info, layout);
    // Interlaced passes are combined, so png_read_image yields finished rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout.width = png_get_image_width(png, info);
    layout.height = png_get_image_height(png, info);
    layout.rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

// Palette entries laid over white, as 0xAARRGGBB with full opacity.
void FillPalette(const PngLayout& layout, std::vector<std::uint32_t>& palette) {
    auto over = [](unsigned colour, unsigned alpha) {
        // Rounded blend over white: colour 0 at alpha 128 gives (0 + 255 x 127 + 127) / 255 = 127;
        // alpha 255 keeps the colour, alpha 0 gives 255.
        return (colour * alpha + 255u * (255u - alpha) + 127u) / 255u;
    };
    for (int i = 0; i < layout.paletteCount; ++i) {
        const png_color& c = layout.palette[i];
        const unsigned a = layout.paletteAlpha[i];
        palette[static_cast<std::size_t>(i)] =
            0xFF000000u | over(c.red, a) << 16 | over(c.green, a) << 8 | over(c.blue, a);
    }
}

// Owns libpng's two structures for one decode.
class PngReadSession {
public:
    explicit PngReadSession(PngSource& source)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, LeaveOnError, IgnoreWarning)) {
        if (png_ == nullptr)
            return;
        info_ = png_create_info_struct(png_);
        // The source must outlive the session; Decode declares it first, so it is destroyed last.
        png_set_read_fn(png_, &source, ReadFromMemory);
    }
    // info_ is passed only when it was created.
    ~PngReadSession() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    PngReadSession(const PngReadSession&) = delete;
    PngReadSession& operator=(const PngReadSession&) = delete;

    bool IsReady() const { return png_ != nullptr && info_ != nullptr; }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace

bool PngDecoder::HasSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

int PngDecoder::Decode(std::span<const std::uint8_t> bytes, RowOrder order, DibSection& out) {
    out.Clear();
    if (!HasSignature(bytes))
        return kStatusPictureUndecodable;
    PngSource source{bytes};
    PngReadSession session(source);
    if (!session.IsReady())
        return kStatusPictureUndecodable;
    PngLayout layout;
    if (!ReadLayout(session.Png(), session.Info(), layout))
        return kStatusPictureUndecodable;
    if (!DibSection::SizeAllowed(layout.width, layout.height))
        return kStatusPictureTooLarge;
    const std::size_t expectedRowBytes = std::size_t{layout.width} * static_cast<std::size_t>(layout.bitsPerPixel / 8);
    // Any row length other than width times 1 or 3 bytes would not match the bitmap's rows, so
    // such pictures are refused before libpng writes anything.
    if (layout.rowBytes != expectedRowBytes)
        return kStatusPictureUndecodable;
    // Size and depth are already checked, so a failure here means memory, reported as too large.
    if (!out.Allocate(static_cast<int>(layout.width), static_cast<int>(layout.height), layout.bitsPerPixel, order))
        return kStatusPictureTooLarge;
    std::vector<png_bytep> rows(layout.height);
    for (png_uint_32 row = 0; row < layout.height; ++row)
        rows[row] = out.Row(static_cast<int>(row));
    if (!ReadRows(session.Png(), rows.data())) {
        out.Clear();
        return kStatusPictureUndecodable;
    }
    if (layout.bitsPerPixel == 8)
        FillPalette(layout, out.Palette());
    return kStatusSuccess;
}
