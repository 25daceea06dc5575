/*
 * Splits each image record at the information block window: bytes outside it are written at once
 * through WriteBlock, while bytes inside are copied into one window-sized buffer, which writeHeld
 * later writes as a single raw record at the window's address. pass is meant for every record in
 * turn and writeHeld once after the last; a later record over the same window bytes overwrites the
 * earlier copy.
 */
#include "engine/web/InformationBlockHold.h"

#include "engine/core/ZPKRecord.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/station/RIB.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kWindowStart = RIB::kWindowAddress;
constexpr uint64_t kWindowEnd = kWindowStart + RIB::kWindowSize;

int writePart(CartridgeServices& services, const uint8_t* bytes, uint64_t address, uint64_t length) {
    // An empty part is skipped, so a record that starts or ends at a window edge writes only one
    // side.
    if (length == 0)
        return Status::Success;
    Ref<ZPKRecord> part =
        ZPKRecord::CreateRaw(static_cast<uint32_t>(address), SharedBytes::Copy(bytes, static_cast<size_t>(length)));
    return services.WriteBlock(*part);
}

} // namespace

int InformationBlockHold::pass(ZPKRecord& record, CartridgeServices& services) {
    const uint64_t start = record.address;
    const uint64_t end = start + record.length;
    // End is exclusive: a record ending exactly at kWindowStart does not touch the window and is
    // written unchanged.
    if (end <= kWindowStart || start >= kWindowEnd)
        return services.WriteBlock(record);
    const int check = record.checkData("InformationBlockHold");
    if (check != Status::Success)
        return check;
    const Ref<SharedBytes> data = record.data();
    const uint8_t* bytes = data->data();
    // Example: a record starting 16 bytes before the window with 32 bytes gives inside =
    // kWindowStart and after = kWindowStart + 16; 16 bytes go to buffer offset 0, the first 16 are
    // written, and the empty tail part is skipped.
    const uint64_t inside = std::max(start, kWindowStart);
    const uint64_t after = std::min(end, kWindowEnd);
    if (!m_window) {
        m_window = SharedBytes::Create(RIB::kWindowSize);
        // Window bytes that no record covers are written as 0xFF by writeHeld.
        std::memset(m_window->data(), 0xFF, m_window->size());
    }
    std::memcpy(m_window->data() + (inside - kWindowStart), bytes + (inside - start), after - inside);
    // The part before the window is written first; if it fails, the part after is not written,
    // though the window bytes are already kept.
    int result = writePart(services, bytes, start, inside - start);
    if (result == Status::Success)
        result = writePart(services, bytes + (after - start), after, end - after);
    return result;
}

int InformationBlockHold::writeHeld(CartridgeServices& services) {
    if (!m_window)
        return Status::Success;
    Ref<ZPKRecord> window = ZPKRecord::CreateRaw(RIB::kWindowAddress, m_window);
    return services.WriteBlock(*window);
}
