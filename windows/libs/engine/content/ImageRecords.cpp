/*
 * Helpers that walk an image's records and split record bytes where cartridge windows begin, so
 * that a chunk never spans two windows.
 */
#include "engine/content/ImageRecords.h"

#include "engine/cartridge/CartridgeAddress.h"

#include "utils/errors/Status.h"

#include <algorithm>

namespace ImageRecords {

// Records are read with their data until there is an error, the end of the image, or a Stop from
// the visitor. A Stop counts as Success, and a read error is returned unchanged.
int forEach(ZPKReader& reader, const Visitor& visit) {
    for (;;) {
        Ref<ZPKRecord> record;
        bool end = false;
        int result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
        if (result != Status::Success || end)
            return result;
        if (visit(*record) == Next::Stop)
            return Status::Success;
    }
}

int putWithinWindows(ImageChunker& chunker, uint32_t address, const SharedBytes& bytes) {
    constexpr uint64_t kWindow = CartridgeAddress::kWindowSize;
    uint64_t at = address;
    size_t done = 0;
    int result = Status::Success;
    while (done < bytes.size() && result == Status::Success) {
        // Windows start at multiples of their size.
        if (at % kWindow == 0)
            result = chunker.flush();
        // Example, taking a window of 0x1000: 0x30 bytes at 0xFE0 go as 0x20 bytes at 0xFE0, then
        // a flush at 0x1000, then 0x10 bytes at 0x1000.
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(bytes.size() - done, kWindow - at % kWindow));
        if (result == Status::Success)
            result = chunker.put(static_cast<uint32_t>(at), bytes.data() + done, piece);
        done += piece;
        at += piece;
    }
    return result;
}

} // namespace ImageRecords
