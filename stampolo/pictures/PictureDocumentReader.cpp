/*
 * Checks a document's header and picture table and turns the table into one byte range per
 * picture. Open resets the reader, checks the header and that the table fits, then makes two
 * passes over the table. The span, header and ranges are stored only when Open succeeds. Picture
 * hands out subspans of the caller's bytes and never copies them.
 */
#include "PictureDocumentReader.h"

#include "StampoloStatus.h"

int PictureDocumentReader::Open(std::span<const std::uint8_t> bytes) {
    Close();
    PictureDocumentHeader header;
    if (!PictureDocumentHeader::Parse(bytes, header) || !header.IsValid())
        return kStatusNotValidDocument;
    const std::size_t count = header.pictureCount;
    // With 3 pictures the pictures' area starts at 18 + 3 x 4 = 30; the 16-bit count keeps this
    // from overflowing.
    const std::size_t dataStart = PictureDocumentHeader::kTableOffset + count * PictureDocumentHeader::kTableEntrySize;
    if (dataStart > bytes.size())
        return kStatusNotValidDocument;

    // First pass: the usable entries' offsets (others stay at SIZE_MAX).
    constexpr std::size_t kUnusable = static_cast<std::size_t>(-1);
    std::vector<std::size_t> starts(count, kUnusable);
    std::size_t previous = dataStart;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ReadLittleEndian32(bytes.data() + PictureDocumentHeader::kTableOffset +
                                                     i * PictureDocumentHeader::kTableEntrySize);
        // A skipped entry does not move previous, so later entries are compared with the last
        // usable one. An entry equal to previous is allowed and leaves the earlier picture empty.
        if (entry < previous || entry >= bytes.size())
            continue;
        starts[i] = entry;
        previous = entry;
    }
    // Second pass, backwards: each usable picture ends where the next usable one starts.
    pictures_.assign(count, PictureRange{});
    std::size_t end = bytes.size();
    for (std::size_t i = count; i-- > 0;) {
        if (starts[i] == kUnusable)
            continue;
        // Example: in a 100-byte file with entries 30, 0, 60, picture 2 is bytes 60..100, picture
        // 1 is empty and picture 0 is bytes 30..60.
        pictures_[i] = PictureRange{starts[i], end - starts[i]};
        end = starts[i];
    }
    bytes_ = bytes;
    header_ = header;
    return kStatusSuccess;
}

void PictureDocumentReader::Close() {
    bytes_ = {};
    header_ = PictureDocumentHeader{};
    pictures_.clear();
}

std::span<const std::uint8_t> PictureDocumentReader::Picture(int index) const {
    if (index < 0 || index >= PictureCount())
        return {};
    const PictureRange& range = pictures_[static_cast<std::size_t>(index)];
    // An unusable entry keeps the default range of length 0, giving an empty span.
    return bytes_.subspan(range.offset, range.length);
}
