// Feeds arbitrary bytes, as a cartridge holds them, to the upload's reading of
// the toy's log: the first 8 bytes are the log descriptor, the rest a log to
// trim. A descriptor that is accepted must name a log that can be read whole
// from one chip select window and is no larger than any toy's log; trimming
// keeps exactly the bytes between the first and the last one not erased.
#include "engine/station/CartridgeAddress.h"
#include "engine/web/AssessmentUpload.h"

#include "utils/errors/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    const AssessmentUpload::LogDescriptor log = AssessmentUpload::Describe(data);
    if (AssessmentUpload::CheckLog(log) == Status::Success) {
        const CartridgeAddress place = CartridgeAddress::Map(log.address);
        if (log.size == 0 || log.size > AssessmentUpload::kLargestLog || !place.InMap() ||
            place.chipOffset + log.size > CartridgeAddress::kWindowSize)
            __builtin_trap();
    }

    // The log in a block of its own, so that a read past it is caught.
    const std::vector<uint8_t> bytes(data + 8, data + size);
    const Ref<ZPKRecord> record = AssessmentUpload::Trimmed(log.address, bytes.data(), bytes.size());
    size_t first = 0;
    while (first < bytes.size() && bytes[first] == 0xFF)
        ++first;
    size_t end = bytes.size();
    while (end > first && bytes[end - 1] == 0xFF)
        --end;
    const Ref<SharedBytes> kept = record->data();
    if (kept->size() != end - first || record->length != end - first ||
        (kept->size() > 0 && std::memcmp(kept->data(), bytes.data() + first, kept->size()) != 0) ||
        (kept->size() > 0 && record->address != log.address + static_cast<uint32_t>(first)))
        __builtin_trap();
    return 0;
}
