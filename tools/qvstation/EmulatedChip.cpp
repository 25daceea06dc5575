/*
 * Provides the behaviour every command set shares: byte-range reads, writes into the backing
 * memory, erases, busy-time bookkeeping and observer notices, plus the factory that picks the
 * subclass. Subclasses decode bus cycles and call the protected helpers. Each program adds the
 * model's program time to m_busy, and each erase its erase time. TakeBusyTime hands that total out
 * and zeroes it.
 */
#include "EmulatedChip.h"

#include "AmdFlashChip.h"
#include "BatteryRam.h"
#include "IntelFlashChip.h"

#include <algorithm>

namespace qvstation {

// The fallback is one BusRead per byte, so each byte gets whatever the current read mode answers.
void EmulatedChip::BusReadRange(uint32_t address, uint8_t* out, uint32_t count) {
    for (uint32_t index = 0; index < count; ++index) {
        out[index] = BusRead(address + index);
    }
}

// Addresses wrap at the chip's size, as ArrayByte's do.
void EmulatedChip::ArrayBytes(uint32_t address, uint8_t* out, uint32_t count) const {
    while (count > 0) {
        const uint32_t offset = Wrap(address);
        // Copies up to the end of memory, then continues from offset 0. With 0x10000 bytes,
        // address 0xFFFE and count 4 copy 2 bytes from 0xFFFE, then 2 from 0.
        const uint32_t piece = std::min(count, m_memory.Size() - offset);
        m_memory.Copy(offset, out, piece);
        out += piece;
        address += piece;
        count -= piece;
    }
}

EmulatedChip::EmulatedChip(const ChipModel& model, ChipMemory memory) : m_model(model), m_memory(std::move(memory)) {}

std::chrono::microseconds EmulatedChip::TakeBusyTime() {
    const std::chrono::microseconds busy = m_busy;
    m_busy = std::chrono::microseconds(0);
    return busy;
}

void EmulatedChip::Attach(ChipObserver* observer, uint16_t chipSelect) {
    m_observer = observer;
    m_chipSelect = chipSelect;
}

void EmulatedChip::ProgramByte(uint32_t address, uint8_t data) {
    const uint32_t offset = Wrap(address);
    // ANDing with the old byte only clears bits: 0xF0 programmed with 0x3C stores 0x30. The
    // observer is told the data written, not the stored result.
    m_memory.Set(offset, static_cast<uint8_t>(m_memory.Get(offset) & data));
    m_busy += m_model.byteProgramTime;
    if (m_observer != nullptr) {
        m_observer->OnProgram(m_chipSelect, offset, data);
    }
}

void EmulatedChip::StoreByte(uint32_t address, uint8_t data) {
    const uint32_t offset = Wrap(address);
    m_memory.Set(offset, data);
    if (m_observer != nullptr) {
        m_observer->OnProgram(m_chipSelect, offset, data);
    }
}

void EmulatedChip::Erase(uint32_t start, uint32_t length, bool wholeChip) {
    m_memory.Fill(start, length, 0xFF);
    m_busy += wholeChip ? m_model.chipEraseTime : m_model.sectorEraseTime;
    if (m_observer != nullptr) {
        m_observer->OnErase(*this, m_chipSelect, start, length, wholeChip);
    }
}

void EmulatedChip::EraseSectorAt(uint32_t address) {
    // Rounds the wrapped address down to its sector. In a chip of at least 0x20000 bytes with
    // 0x10000-byte sectors, address 0x12345 erases 0x10000 to 0x1FFFF.
    Erase(Wrap(address) / m_model.sectorSize * m_model.sectorSize, m_model.sectorSize, false);
}

void EmulatedChip::EraseWholeChip() {
    Erase(0, m_memory.Size(), true);
}

std::unique_ptr<EmulatedChip> MakeChip(const ChipModel& model, ChipMemory memory) {
    switch (model.commandSet) {
    case CommandSet::Amd:
        return std::make_unique<AmdFlashChip>(model, std::move(memory));
    case CommandSet::Intel:
        return std::make_unique<IntelFlashChip>(model, std::move(memory));
    case CommandSet::Ram:
        return std::make_unique<BatteryRam>(model, std::move(memory));
    }
    // This is reached only for a command set outside the three cases, so the caller gets nullptr.
    return nullptr;
}

} // namespace qvstation
