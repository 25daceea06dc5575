#include "EmulatedChip.h"

#include "AmdFlashChip.h"
#include "BatteryRam.h"
#include "IntelFlashChip.h"

namespace qvstation {

EmulatedChip::EmulatedChip(const ChipModel& model, ChipMemory memory) : m_model(model), m_memory(std::move(memory)) {}

std::chrono::microseconds EmulatedChip::TakeBusyTime() {
    const std::chrono::microseconds busy = m_busy;
    m_busy = std::chrono::microseconds(0);
    return busy;
}

void EmulatedChip::ProgramByte(uint32_t address, uint8_t data) {
    const uint32_t offset = Wrap(address);
    m_memory.Set(offset, static_cast<uint8_t>(m_memory.Get(offset) & data));
    m_busy += m_model.byteProgramTime;
}

void EmulatedChip::EraseSectorAt(uint32_t address) {
    const uint32_t start = Wrap(address) / m_model.sectorSize * m_model.sectorSize;
    m_memory.Fill(start, m_model.sectorSize, 0xFF);
    m_busy += m_model.sectorEraseTime;
}

void EmulatedChip::EraseWholeChip() {
    m_memory.Fill(0, m_memory.Size(), 0xFF);
    m_busy += m_model.chipEraseTime;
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
    return nullptr;
}

} // namespace qvstation
