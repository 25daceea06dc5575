/*
 * Builds real PNG and JPEG files in memory through libpng and libjpeg, with picture documents and
 * file helpers for the tests. Pictures start as flat or four-quadrant RGB grids, which EncodePng,
 * EncodePalettePng and EncodeJpeg turn into encoded bytes. EncodePng and EncodePalettePng first
 * pack their pixels into rows in the exact layout their IHDR declares, then share one libpng
 * writer that collects the output in a vector. BuildPictureDocument chains any set of encoded
 * pictures behind a header and an offset table. Failures inside either library are turned into
 * exceptions by a longjmp back to the encoder.
 */
#include "PictureFixtures.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "PictureDocumentHeader.h"

// With an odd size the extra column or row goes to the right or bottom half: for width 5, width /
// 2 is 2, so columns 0 and 1 are left and columns 2 to 4 are right.
RgbPicture MakeQuadrants(int width, int height, Rgb topLeft, Rgb topRight, Rgb bottomLeft, Rgb bottomRight) {
    RgbPicture picture{width, height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            const bool top = y < height / 2;
            picture.pixels.push_back(top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight));
        }
    return picture;
}

RgbPicture MakeFlat(int width, int height, Rgb colour) {
    return MakeQuadrants(width, height, colour, colour, colour, colour);
}

namespace {

// libpng output callback: appends each chunk of encoded bytes to the vector registered as the io
// pointer, so the whole file ends up in WritePng's `out`.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Writing to a vector needs no flushing, but png_set_write_fn takes a flush callback along with
// the write one.
void FlushNothing(png_structp) {}

// Writes the rows with libpng; the rows are already in the layout IHDR says.
std::vector<std::uint8_t> WritePng(int width, int height, int bitDepth, int colourType, int interlace,
                                   const std::vector<std::vector<std::uint8_t>>& rows, const std::vector<Rgb>& palette,
                                   const std::vector<std::uint8_t>& alpha) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rowPointers;
    for (const auto& row : rows)
        rowPointers.push_back(const_cast<png_bytep>(row.data()));
    std::vector<png_color> plte;
    for (const Rgb& c : palette)
        plte.push_back(png_color{c.red, c.green, c.blue});
    // libpng longjmps here on any error after this point; the structs are destroyed before
    // throwing, because the longjmp skips the normal cleanup at the end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG fixture could not be written");
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
                 interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PLTE and tRNS are only written when given, so EncodePng, which passes both empty, writes
    // neither chunk.
    if (!plte.empty())
        png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    if (!alpha.empty())
        png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

// Each row holds width × channels × bytesPerSample bytes. For example, a 40-pixel row in Rgb16 is
// 40 × 3 × 2 = 240 bytes, and in Gray it is 40 bytes.
std::vector<std::uint8_t> EncodePng(const RgbPicture& picture, PngKind kind) {
    const int bytesPerSample = kind == PngKind::Rgb16 ? 2 : 1;
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < picture.height; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < picture.width; ++x) {
            const Rgb c = picture.At(x, y);
            auto put = [&](std::uint8_t v) {
                row.push_back(v);
                if (bytesPerSample == 2)
                    row.push_back(v); // 16-bit big-endian v*257
            };
            // Gray stores only the green channel, so a grey picture must have equal channels to
            // round-trip.
            if (kind == PngKind::Gray) {
                put(c.green);
                continue;
            }
            put(c.red);
            put(c.green);
            put(c.blue);
            // The right half is fully transparent, the left half opaque.
            if (kind == PngKind::RgbaHalfTransparent)
                put(x < picture.width / 2 ? 255 : 0);
        }
        rows.push_back(std::move(row));
    }
    const int colourType = kind == PngKind::Gray                  ? PNG_COLOR_TYPE_GRAY
                           : kind == PngKind::RgbaHalfTransparent ? PNG_COLOR_TYPE_RGB_ALPHA
                                                                  : PNG_COLOR_TYPE_RGB;
    const int interlace = kind == PngKind::RgbInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    return WritePng(picture.width, picture.height, 8 * bytesPerSample, colourType, interlace, rows, {}, {});
}

// Packs the indexes most significant bits first, as PNG requires. With bitDepth 2, perByte is 4
// and a 5-pixel row takes (5 + 3) / 4 = 2 bytes; pixel x = 5 goes into byte 1 at shift 8 − 2 × (1
// + 1) = 4. `indexes` must hold width × height entries, row by row.
std::vector<std::uint8_t> EncodePalettePng(int width, int height, const std::vector<Rgb>& palette,
                                           const std::vector<std::uint8_t>& indexes, int bitDepth,
                                           const std::vector<std::uint8_t>& alpha) {
    std::vector<std::vector<std::uint8_t>> rows;
    const int perByte = 8 / bitDepth;
    for (int y = 0; y < height; ++y) {
        // Zero-filled, so the OR below only has to set bits and the padding bits at the end of the
        // row stay 0.
        std::vector<std::uint8_t> row(static_cast<std::size_t>((width + perByte - 1) / perByte), 0);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = indexes[static_cast<std::size_t>(y * width + x)];
            const int shift = 8 - bitDepth * (x % perByte + 1);
            row[static_cast<std::size_t>(x / perByte)] |= static_cast<std::uint8_t>(index << shift);
        }
        rows.push_back(std::move(row));
    }
    return WritePng(width, height, bitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, rows, palette, alpha);
}

namespace {
// `standard` is the first member, so the `err` pointer libjpeg hands back can be cast to the whole
// struct to reach `jump`.
struct JpegFixtureError {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};
// Replaces libjpeg's default error_exit, which would end the program, with a jump back into
// EncodeJpeg.
[[noreturn]] void JumpOnError(j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegFixtureError*>(common->err)->jump, 1);
}
} // namespace

std::vector<std::uint8_t> EncodeJpeg(const RgbPicture& picture, JpegKind kind, int quality) {
    const int components = kind == JpegKind::Gray ? 1 : 3;
    std::vector<std::uint8_t> samples;
    for (const Rgb& c : picture.pixels) {
        if (components == 1) {
            samples.push_back(c.green);
        } else {
            samples.insert(samples.end(), {c.red, c.green, c.blue});
        }
    }
    jpeg_compress_struct info{};
    JpegFixtureError error{};
    info.err = jpeg_std_error(&error.standard);
    error.standard.error_exit = JumpOnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Error path: jpeg_destroy_compress is called before the throw; the zero-initialised `info`
    // keeps that call sound even if creation had not finished.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        throw std::runtime_error("JPEG fixture could not be written");
    }
    jpeg_create_compress(&info);
    // libjpeg allocates `buffer` and sets `size` to the encoded length; the bytes are copied out
    // and the buffer freed once compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(components);
    while (info.next_scanline < info.image_height) {
        // Row y starts y × width × components bytes into the packed samples.
        JSAMPROW row = samples.data() + info.next_scanline * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

// The document is laid out as the encoded header, then one table entry per picture, then the
// pictures back to back. Each entry gets the little-endian offset at which its picture starts,
// written just before the picture is appended. The count is cast to 16 bits.
std::vector<std::uint8_t> BuildPictureDocument(const std::vector<std::vector<std::uint8_t>>& pictures) {
    PictureDocumentHeader header;
    header.pictureCount = static_cast<std::uint16_t>(pictures.size());
    const auto headerBytes = header.Encode();
    std::vector<std::uint8_t> out(headerBytes.begin(), headerBytes.end());
    out.resize(out.size() + pictures.size() * PictureDocumentHeader::kTableEntrySize);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        WriteLittleEndian32(static_cast<std::uint32_t>(out.size()), out.data() + PictureDocumentHeader::kTableOffset +
                                                                        i * PictureDocumentHeader::kTableEntrySize);
        out.insert(out.end(), pictures[i].begin(), pictures[i].end());
    }
    return out;
}

// The stream state is checked after the write, so a failure to open or to write ends in the same
// exception.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
