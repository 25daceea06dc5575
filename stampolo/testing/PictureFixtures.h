#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Real PNG and JPEG files made with libpng and libjpeg for the tests,
// benchmarks and fuzz seeds.

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A top-down picture of RGB pixels.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// Four flat quadrants, top-left, top-right, bottom-left, bottom-right, so
// that a flipped or mirrored picture shows at once.
RgbPicture MakeQuadrants(int width, int height, Rgb topLeft, Rgb topRight, Rgb bottomLeft, Rgb bottomRight);
RgbPicture MakeFlat(int width, int height, Rgb colour);

enum class PngKind { Rgb, Rgb16, RgbInterlaced, Gray, RgbaHalfTransparent };
std::vector<std::uint8_t> EncodePng(const RgbPicture& picture, PngKind kind);
// A palette PNG of `bitDepth` (1, 2, 4 or 8) bits: each pixel is an index.
// `alpha` gives tRNS entries when not empty.
std::vector<std::uint8_t> EncodePalettePng(int width, int height, const std::vector<Rgb>& palette,
                                           const std::vector<std::uint8_t>& indexes, int bitDepth,
                                           const std::vector<std::uint8_t>& alpha = {});
enum class JpegKind { Baseline, Progressive, Gray };
std::vector<std::uint8_t> EncodeJpeg(const RgbPicture& picture, JpegKind kind = JpegKind::Baseline, int quality = 95);

// A picture document holding the given pictures one after another.
std::vector<std::uint8_t> BuildPictureDocument(const std::vector<std::vector<std::uint8_t>>& pictures);

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
