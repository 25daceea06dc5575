/*
 * Carries reads, writes and range checks to the held device on the active chip, refusing any range
 * that ends past StationChipSetUp::ChipSize before the station is involved. Transfers are cut so
 * that no single LinkRead or LinkWrite crosses a kBlock boundary, and Read and Write set the
 * station's reading or writing mode before their first transfer.
 */
#include "engine/station/StationTransfers.h"

#include "engine/core/EngineLog.h"
#include "engine/station/StationChipSetUp.h"
#include "engine/station/StationDevice.h"

#include "podlink/LinkerDLLBase.h"

#include "utils/errors/Status.h"

#include <algorithm>

namespace {

// The station's block: transfers never cross a multiple of it.
constexpr uint32_t kBlock = podlink::kMaxTransfer;

// The piece of [address, address + length) up to the next block boundary.
uint32_t LengthToBoundary(uint32_t address, uint32_t length) {
    // With 4096-byte blocks, address 4000 and length 500 give min(500, 4096 - 4000) = 96; an
    // aligned address allows up to a whole block.
    return std::min(length, kBlock - address % kBlock);
}

} // namespace

StationTransfers::StationTransfers(StationDevice& device, const StationChipSetUp& setUp)
    : m_device(device), m_setUp(setUp) {}

int32_t StationTransfers::CheckRange(uint32_t address, uint32_t length) const {
    // The sum is taken in 64 bits so that an address near the top of the 32-bit range cannot wrap
    // around and pass the test.
    if (static_cast<uint64_t>(address) + length > m_setUp.ChipSize()) {
        EngineLog::Message("ERROR: out of range!");
        return Status::AddressOutOfRange;
    }
    return Status::Success;
}

int32_t StationTransfers::ReadPiece(uint32_t address, uint32_t length, uint8_t* buffer) {
    const uint32_t first = LengthToBoundary(address, length);
    // A piece of at most one block touches at most two blocks, so two reads cover it: address 100
    // and length 4096 go out as 3996 bytes, then 100.
    int32_t status = m_device.Device().LinkRead(address, first, buffer);
    if (status == Status::Success && first < length) {
        status = m_device.Device().LinkRead(address + first, length - first, buffer + first);
    }
    return status;
}

int32_t StationTransfers::Read(uint32_t address, std::span<uint8_t> buffer) {
    const auto length = static_cast<uint32_t>(buffer.size());
    int32_t status = CheckRange(address, length);
    // The range is checked before the device, so an out-of-range request reports AddressOutOfRange
    // even with nothing held.
    if (status != Status::Success || !m_device.Holds()) {
        return status != Status::Success ? status : Status::LinkNotOpen;
    }
    m_device.SetMode(podlink::kModeReading);
    for (uint32_t done = 0; status == Status::Success && done < length; done += kBlock) {
        status = ReadPiece(address + done, std::min(kBlock, length - done), buffer.data() + done);
    }
    return status;
}

int32_t StationTransfers::Write(uint32_t address, std::span<const uint8_t> data) {
    const auto length = static_cast<uint32_t>(data.size());
    int32_t status = CheckRange(address, length);
    if (status != Status::Success || !m_device.Holds()) {
        return status != Status::Success ? status : Status::LinkNotOpen;
    }
    m_device.SetMode(podlink::kModeWriting);
    // Unlike Read, Write walks from boundary to boundary: address 4000 and length 200 go out as 96
    // bytes, then 104.
    for (uint32_t done = 0; status == Status::Success && done < length;) {
        const uint32_t piece = LengthToBoundary(address + done, length - done);
        status = m_device.Device().LinkWrite(address + done, piece, data.data() + done);
        done += piece;
    }
    return status;
}

int32_t StationTransfers::RangeCheck(uint32_t address, uint32_t length, podlink::RangeCheckMode mode,
                                     uint16_t& result) {
    const int32_t status = CheckRange(address, length);
    return status == Status::Success
               ? m_device.Call(&LinkerDLLBase::LinkRangeCheck, address, length, static_cast<uint8_t>(mode), &result)
               : status;
}
