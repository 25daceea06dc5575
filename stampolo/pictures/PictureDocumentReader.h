#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "PictureDocumentHeader.h"

// Reads a picture document from its bytes (normally a read-only mapping of
// the file, which must outlive the reader) and finds where each picture lies.
//
// Picture i runs from its table entry to the next usable entry, the last one
// to the end of the file. An entry is usable when it points into the
// pictures' area (past the table, inside the file) and not before the
// previous usable entry; any other entry (the zero left by an interrupted
// assembly, a damaged offset) makes only its own page empty.
class PictureDocumentReader {
public:
    // 110, or kStatusNotValidDocument when the header is short or wrong, or
    // the picture table runs past the end of the file.
    int Open(std::span<const std::uint8_t> bytes);
    void Close();

    const PictureDocumentHeader& Header() const { return header_; }
    int PictureCount() const { return static_cast<int>(pictures_.size()); }
    // The bytes of picture `index`; empty when the index is out of range or
    // the picture's table entry is not usable.
    std::span<const std::uint8_t> Picture(int index) const;

private:
    struct PictureRange {
        std::size_t offset = 0;
        std::size_t length = 0;
    };

    std::span<const std::uint8_t> bytes_;
    PictureDocumentHeader header_;
    std::vector<PictureRange> pictures_;
};
