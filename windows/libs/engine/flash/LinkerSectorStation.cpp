/*
 * Carries out a change-only write's station calls directly on a linker. Programs pass through an
 * ImageChunker whose consumer, WriteChunk, writes each chunk at its chip offset and notes it for
 * TransferCheck. Compares and erases first go through CheckPoint, which flushes the chunker and
 * settles those checks, and then select the chip select holding the address.
 */
#include "engine/flash/LinkerSectorStation.h"

#include "engine/core/EngineLog.h"
#include "engine/station/CLinker.h"
#include "engine/station/CartridgeAddress.h"

#include "utils/errors/Status.h"

namespace {

// The engine's write path: station blocks, runs of 32 erased bytes left out.
constexpr uint32_t kChunk = 4096;
constexpr uint32_t kBlankRun = 32;

} // namespace

LinkerSectorStation::LinkerSectorStation(CLinker& linker)
    : m_linker(linker), m_chunker(kChunk, kBlankRun, [this](uint32_t address, const Ref<SharedBytes>& block) {
          return WriteChunk(address, block);
      }) {}

int LinkerSectorStation::Prepare(uint32_t address, uint32_t length, uint32_t& chipOffset) {
    const CartridgeAddress mapped = CartridgeAddress::Map(address);
    // The widened sum cannot wrap, and the span must fit in one window: a length of 0x20 starting
    // 0x10 short of the window's end gives kWindowSize + 0x10 and is refused.
    if (!mapped.InMap() || mapped.chipOffset + uint64_t(length) > CartridgeAddress::kWindowSize) {
        EngineLog::Message("Final write: 0x%X bytes at 0x%08X lie outside the cartridge", length, address);
        return Status::AddressOutOfRange;
    }
    chipOffset = mapped.chipOffset;
    int status = Status::Success;
    // A write that continues the stretch joins it; anything else checks it.
    if (!m_check.Continues(mapped.chipSelect, mapped.chipOffset, length)) {
        status = m_check.SettleWrites(m_linker);
    }
    // The chip select is changed only when it differs, so chunks within one window reuse the
    // active one.
    if (status == Status::Success && mapped.chipSelect != m_linker.CurrentChipSelect()) {
        status = m_linker.SelectChipSelect(static_cast<uint16_t>(mapped.chipSelect));
    }
    return status;
}

// Everything programmed so far is written and checked before the station
// does anything else.
int LinkerSectorStation::Reach(uint32_t address, uint32_t length, uint32_t& chipOffset) {
    const int status = CheckPoint();
    return status == Status::Success ? Prepare(address, length, chipOffset) : status;
}

int LinkerSectorStation::Compare(uint32_t address, uint32_t length, const Ref<SharedBytes>& wanted, uint32_t piece,
                                 RangeComparison::Answer& answer) {
    uint32_t chipOffset = 0;
    if (const int status = Reach(address, length, chipOffset); status != Status::Success) {
        return status;
    }
    return RangeComparison::Compare(m_linker, chipOffset, length, wanted, piece, answer);
}

int LinkerSectorStation::EraseSector(uint32_t address) {
    uint32_t chipOffset = 0;
    // The length of 1 only maps the address and makes its chip select active before the sector
    // erase.
    const int status = Reach(address, 1, chipOffset);
    return status == Status::Success ? m_linker.EraseSector(chipOffset) : status;
}

int LinkerSectorStation::EraseChip(uint32_t windowBase) {
    uint32_t chipOffset = 0;
    // m_linker.EraseChip takes no address, so windowBase serves only to make the right chip select
    // active first.
    const int status = Reach(windowBase, 1, chipOffset);
    return status == Status::Success ? m_linker.EraseChip() : status;
}

int LinkerSectorStation::Program(uint32_t address, const Ref<SharedBytes>& bytes) {
    // Bytes reach the linker only when the chunker emits a chunk, at the latest at the check
    // point.
    return m_chunker.putWithinWindows(address, *bytes);
}

int LinkerSectorStation::CheckPoint() {
    // The flush may write a last chunk through WriteChunk, so it must come before settling the
    // checks that chunk adds to.
    const int status = m_chunker.flush();
    return status == Status::Success ? m_check.SettleWrites(m_linker) : status;
}

int LinkerSectorStation::WriteChunk(uint32_t address, const Ref<SharedBytes>& block) {
    const auto length = static_cast<uint32_t>(block->size());
    uint32_t chipOffset = 0;
    int status = Prepare(address, length, chipOffset);
    if (status == Status::Success) {
        status = m_linker.Write(chipOffset, {block->data(), length});
    }
    // Only successful writes are noted, and only while checking is enabled. A failure returned
    // here stops the chunker until reset.
    if (status == Status::Success && TransferCheck::Enabled()) {
        m_check.NoteWrite(m_linker.CurrentChipSelect(), address, chipOffset, block->data(), length);
    }
    return status;
}
