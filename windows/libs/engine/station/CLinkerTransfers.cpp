#include "engine/station/CLinker.h"

#include "engine/core/EngineLog.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

#include <algorithm>

// Reads and writes, checked against the active chip and cut at the
// station's 4096-byte blocks.

namespace {

// The piece of [address, address + length) up to the next 4096-byte boundary.
uint32_t LengthToBoundary(uint32_t address, uint32_t length) {
    return std::min(length, podlink::kMaxTransfer - address % podlink::kMaxTransfer);
}

} // namespace

uint32_t CLinker::ChipSize() const {
    if (!m_descriptor || m_currentChipSelect == kNoChipSelect) {
        return 0;
    }
    const FlashSectorList* list = m_descriptor->FindSectorList(static_cast<uint16_t>(m_currentChipSelect));
    return list != nullptr ? m_descriptor->ChipSelectSize(*list) : 0;
}

// A transfer must lie inside the active chip: the station would otherwise
// wrap the address around and overwrite the chip's beginning.
int32_t CLinker::CheckRange(uint32_t address, uint32_t length) const {
    if (static_cast<uint64_t>(address) + length > ChipSize()) {
        EngineLog::Message("ERROR: out of range!");
        return Status::AddressOutOfRange;
    }
    return Status::Success;
}

int32_t CLinker::ReadPiece(uint32_t address, uint32_t length, uint8_t* buffer) {
    const uint32_t first = LengthToBoundary(address, length);
    int32_t status = Device().LinkRead(address, first, buffer);
    if (status == Status::Success && first < length) {
        status = Device().LinkRead(address + first, length - first, buffer + first);
    }
    return status;
}

int32_t CLinker::LinkRead(uint32_t address, uint32_t length, uint8_t* buffer) {
    int32_t status = CheckRange(address, length);
    if (status != Status::Success || !HasDevice()) {
        return status != Status::Success ? status : Status::LinkNotOpen;
    }
    LinkSetMode(podlink::kModeReading);
    // Pieces of 4096 bytes from the start address, each split where it
    // crosses a block boundary.
    for (uint32_t done = 0; status == Status::Success && done < length; done += kBlock) {
        status = ReadPiece(address + done, std::min(kBlock, length - done), buffer + done);
    }
    return status;
}

int32_t CLinker::LinkWrite(uint32_t address, uint32_t length, const uint8_t* data) {
    int32_t status = CheckRange(address, length);
    if (status != Status::Success || !HasDevice()) {
        return status != Status::Success ? status : Status::LinkNotOpen;
    }
    LinkSetMode(podlink::kModeWriting);
    for (uint32_t done = 0; status == Status::Success && done < length;) {
        const uint32_t piece = LengthToBoundary(address + done, length - done);
        status = Device().LinkWrite(address + done, piece, data + done);
        done += piece;
    }
    return status;
}

int32_t CLinker::LinkRangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t* result) {
    const int32_t status = CheckRange(address, length);
    return status == Status::Success ? LinkerForwarder::LinkRangeCheck(address, length, mode, result) : status;
}

int32_t CLinker::LinkSetMode(uint8_t mode) {
    if (m_modeSent.exchange(mode) == mode) {
        return Status::Success;
    }
    const int32_t status = LinkerForwarder::LinkSetMode(mode);
    if (status != Status::Success) {
        m_modeSent = -1;
    }
    return status;
}

int32_t CLinker::LinkReset() {
    m_modeSent = -1;
    return LinkerForwarder::LinkReset();
}

int32_t CLinker::CommClose() {
    m_open = false;
    m_modeSent = -1;
    return LinkerForwarder::CommClose();
}
