/*
 * Decodes JPEG bytes into a DibSection with libjpeg and keeps libjpeg's errors inside the decoder.
 * error_exit becomes a longjmp back into DecodeInto, whose early return leaves the status
 * undecodable. Decode owns all libpeg state in a JpegSession. It installs the error handlers
 * before DecodeInto creates the decompressor, and destroys the decompressor afterwards on every
 * path. Progressive scans and libjpeg's memory are capped, and pixels go straight into the
 * bitmap's rows.
 */
#include "JpegDecoder.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>

#include "StampoloStatus.h"

namespace {

constexpr int kScanlinesPerRead = 8;

struct JpegErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};

// Everything one decode needs, outside the frame that calls setjmp so that a
// longjmp back skips no destructor.
struct JpegSession {
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    jpeg_progress_mgr progress{};
    // Only a path that sets it changes it; after a longjmp it keeps its value.
    int status = kStatusPictureUndecodable;
};

[[noreturn]] void LeaveOnError(j_common_ptr common) {
    // err points at the first member of JpegErrorManager, so the cast reaches the jump buffer
    // beside it.
    std::longjmp(reinterpret_cast<JpegErrorManager*>(common->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

// Called by libjpeg as decoding advances; a scan count past kMaxScans is handled like any libjpeg
// error.
void LimitScans(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > JpegDecoder::kMaxScans)
        LeaveOnError(common);
}

// Runs libjpeg; returns through the longjmp on any libjpeg error. Only plain
// data lives in this frame.
void DecodeInto(JpegSession& session, std::span<const std::uint8_t> bytes, DibSection& out) {
    if (setjmp(session.error.jump))
        return;
    jpeg_create_decompress(&session.info);
    session.progress.progress_monitor = LimitScans;
    session.info.progress = &session.progress;
    session.info.mem->max_memory_to_use = JpegDecoder::kLibraryMemoryLimit;
    jpeg_mem_src(&session.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&session.info, TRUE);
    // BGR output matches the bitmap's byte order, so rows need no conversion.
    session.info.out_color_space = JCS_EXT_BGR;
    // Output dimensions are known only after this, and the bitmap must exist before decompression
    // starts.
    jpeg_calc_output_dimensions(&session.info);
    // The unsigned dimensions are checked before they are cast to int.
    if (!DibSection::SizeAllowed(session.info.output_width, session.info.output_height) ||
        !out.Allocate(static_cast<int>(session.info.output_width), static_cast<int>(session.info.output_height), 24,
                      RowOrder::TopDown)) {
        session.status = kStatusPictureTooLarge;
        return;
    }
    jpeg_start_decompress(&session.info);
    JSAMPROW rows[kScanlinesPerRead];
    const int height = out.Height();
    while (session.info.output_scanline < session.info.output_height) {
        const int first = static_cast<int>(session.info.output_scanline);
        // The last read asks only for the rows left, e.g. 3 when the height is 19 and 16 are done.
        const int count = std::min(kScanlinesPerRead, height - first);
        // Top-down order makes the scanline number the picture row, so libjpeg writes into the
        // bitmap directly.
        for (int i = 0; i < count; ++i)
            rows[i] = out.Row(first + i);
        // A read that returns no rows ends the decode with the status still undecodable.
        if (jpeg_read_scanlines(&session.info, rows, static_cast<JDIMENSION>(count)) == 0)
            return;
    }
    session.status = kStatusSuccess;
}

} // namespace

int JpegDecoder::Decode(std::span<const std::uint8_t> bytes, DibSection& out) {
    out.Clear();
    if (bytes.empty())
        return kStatusPictureUndecodable;
    JpegSession session;
    session.info.err = jpeg_std_error(&session.error.standard);
    session.error.standard.error_exit = LeaveOnError;
    session.error.standard.output_message = IgnoreMessage;
    DecodeInto(session, bytes, out);
    // Safe in every state: libjpeg leaves `mem` null until creation succeeded.
    jpeg_destroy_decompress(&session.info);
    // A failed decode must not leave a partly filled bitmap.
    if (session.status != kStatusSuccess)
        out.Clear();
    return session.status;
}
