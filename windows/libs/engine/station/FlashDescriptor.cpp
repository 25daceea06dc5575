/*
 * Implements the lookups and derived sizes of a flash descriptor. It provides sector lists per
 * chip select, sequence lists and qualifications per target, and chip-select and total sizes that
 * are computed once and cached. It also builds the station record of one sequence and maps a
 * linker kind to a target.
 */
#include "engine/station/FlashDescriptor.h"

#include "podlink/LinkerTypes.h"

#include <algorithm>
#include <cstring>

CMD_ADDR_SEQUENCE_INFO FlashSequence::ToSequenceInfo() const {
    CMD_ADDR_SEQUENCE_INFO info;
    // Filling the whole record first sets unused address and data slots, and any padding, to the
    // fill byte before the used fields overwrite their parts.
    std::memset(&info, fillByte, sizeof(info));
    // Strobes beyond the record's capacity are left out, so the count never exceeds it.
    const size_t count = std::min<size_t>(strobes.size(), podlink::kMaxStrobes);
    info.strobeCount = static_cast<uint32_t>(count);
    info.verifyFlag = verifyFlag;
    info.readWriteFlag = readWriteFlag;
    for (size_t index = 0; index < count; ++index) {
        info.addresses[index] = strobes[index].address;
        info.data[index] = strobes[index].data;
    }
    return info;
}

namespace {

// The first item whose target matches, where a first- or second-generation
// station also takes an item meant for any station.
template <typename Item>
const Item* FindForTarget(const std::vector<Item>& items, FlashTarget target) {
    for (const Item& item : items) {
        if (item.target == target ||
            ((target == kTargetQV2001Only || target == kTargetQV2002Only) && item.target == kTargetQVAny)) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

const FlashSectorList* FlashDescriptor::FindSectorList(uint16_t chipSelect) const {
    for (const FlashSectorList& list : sectorLists) {
        // A list for every chip select matches even when a list for this exact chip select comes
        // later.
        if (list.chipSelect == 0xFFFF || list.chipSelect == chipSelect) {
            return &list;
        }
    }
    return nullptr;
}

const FlashSequenceList* FlashDescriptor::FindSequenceList(FlashTarget target) const {
    return FindForTarget(sequenceLists, target);
}

const FlashQualification* FlashDescriptor::FindQualification(FlashTarget target) const {
    return FindForTarget(qualifications, target);
}

uint32_t FlashDescriptor::ChipSelectSize(const FlashSectorList& list) const {
    // The size is computed once per list and kept in its mutable field; later calls return the
    // stored value.
    if (!list.cachedSize) {
        uint64_t size = 0;
        for (const FlashSector& sector : list.sectors) {
            // The size is the highest sector end, not the sum of sizes: sectors at 0 and at
            // 0x30000, each 0x10000 long, give 0x40000.
            size = std::max<uint64_t>(size, static_cast<uint64_t>(sector.start) + sector.size);
        }
        // The parser refuses sectors that end past 32 bits.
        list.cachedSize = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    }
    return *list.cachedSize;
}

uint32_t FlashDescriptor::Capacity() const {
    if (!m_capacity) {
        uint64_t capacity = 0;
        for (const FlashSectorList& list : sectorLists) {
            // Summed in 64 bits and clamped, so many lists cannot wrap the total.
            capacity += ChipSelectSize(list);
        }
        m_capacity = static_cast<uint32_t>(std::min<uint64_t>(capacity, UINT32_MAX));
    }
    return *m_capacity;
}

FlashTarget FlashDescriptor::TargetForLinker(int32_t linkerType) {
    // Kinds below the second generation's belong to the first generation.
    if (linkerType >= podlink::kKindSerialFirst && linkerType < podlink::kKindSerialSecond)
        return kTargetQV2001Only;
    if (linkerType >= podlink::kKindSerialSecond && linkerType <= podlink::kKindUsb)
        return kTargetQV2002Only;
    return kTargetNone;
}
