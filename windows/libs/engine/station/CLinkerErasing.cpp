/*
 * Erases the cartridge through the active descriptor's sequences. EraseAll tries each chip
 * select's chip erase. It falls back to erasing every listed sector when chip erase is not
 * supported. A sector whose erase sequence carries a fill value is written full of that value
 * instead of erased. Both paths move the active chip select through SelectChipSelect, and EraseAll
 * puts back the one that was active before.
 */
#include "engine/station/CLinker.h"

#include "engine/core/EngineLog.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <vector>

// Erasing: by chip, sector by sector, or by filling a RAM.

int32_t CLinker::LinkEraseChip() {
    const uint32_t strobes = m_sequences[SeqEraseChip].strobeCount;
    // A strobe count of 0 or 255 means no usable chip erase. The NotSupported returned here is
    // what makes EraseAll fall back to sectors.
    if (strobes == 0 || strobes == 255) {
        return Status::NotSupported;
    }
    return LinkerForwarder::LinkEraseChip();
}

int32_t CLinker::FillRamValue() const {
    // -1 means erase normally; 0..255 is the byte a RAM sector is filled with.
    return m_sequenceList != nullptr ? m_sequenceList->sequences[kSeqEraseSector].fillRam : -1;
}

int32_t CLinker::LinkEraseSector(uint32_t address) {
    // Only the start address is checked, and it must lie inside the active chip.
    const int32_t status = CheckRange(address, 1);
    if (status != Status::Success) {
        return status;
    }
    const int32_t fill = FillRamValue();
    return fill >= 0 ? FillSector(address, static_cast<uint8_t>(fill)) : LinkerForwarder::LinkEraseSector(address);
}

// A RAM has no erase: its sector is written full of the fill value, never
// past the sector's end.
int32_t CLinker::FillSector(uint32_t address, uint8_t fill) {
    // The sector is looked up in the active chip select's list. Testing address - start < size
    // avoids overflowing start + size.
    const FlashSectorList* list =
        m_descriptor ? m_descriptor->FindSectorList(static_cast<uint16_t>(m_currentChipSelect)) : nullptr;
    const FlashSector* sector = nullptr;
    if (list != nullptr) {
        for (const FlashSector& candidate : list->sectors) {
            if (address >= candidate.start && address - candidate.start < candidate.size) {
                sector = &candidate;
                break;
            }
        }
    }
    if (sector == nullptr) {
        return Status::AddressOutOfRange;
    }
    // One kBlock buffer of the fill value serves every write, and the last piece is cut at the
    // sector's end. A sector of two and a half blocks takes three writes, the last half a block.
    // LinkWrite checks the range and sets writing mode.
    const std::vector<uint8_t> buffer(kBlock, fill);
    int32_t status = Status::Success;
    for (uint32_t done = 0; status == Status::Success && done < sector->size; done += kBlock) {
        status = LinkWrite(sector->start + done, std::min(kBlock, sector->size - done), buffer.data());
    }
    return status;
}

// A cartridge with several chips has each of them erased.
int32_t CLinker::EraseChipSelectsWhole(const EraseProgress& progress) {
    const uint32_t total = static_cast<uint32_t>(m_chipSelects.size());
    uint32_t done = 0;
    for (uint16_t chipSelect : m_chipSelects) {
        int32_t status = Status::Success;
        // Selecting only when the chip select differs avoids reloading sequences already active.
        if (chipSelect != m_currentChipSelect) {
            status = SelectChipSelect(chipSelect);
        }
        if (status == Status::Success) {
            status = LinkEraseChip();
        }
        // The first failure stops the walk. NotSupported from any chip, even after earlier chips
        // were erased whole, sends EraseAll to sector-by-sector over the whole list.
        if (status != Status::Success) {
            return status;
        }
        if (progress) {
            progress(++done, total);
        }
    }
    return Status::Success;
}

int32_t CLinker::EraseSectorBySector(const EraseProgress& progress) {
    // Sectors are counted over all chip selects first, so progress runs from 1 up to the whole
    // sector count.
    uint32_t total = 0;
    for (uint16_t chipSelect : m_chipSelects) {
        const FlashSectorList* list = m_descriptor ? m_descriptor->FindSectorList(chipSelect) : nullptr;
        total += list != nullptr ? static_cast<uint32_t>(list->sectors.size()) : 0;
    }
    uint32_t done = 0;
    for (uint16_t chipSelect : m_chipSelects) {
        if (chipSelect != m_currentChipSelect) {
            if (const int32_t status = SelectChipSelect(chipSelect); status != Status::Success) {
                return status;
            }
        }
        // A chip select without a sector list is still selected but adds no sectors.
        const FlashSectorList* list = m_descriptor ? m_descriptor->FindSectorList(chipSelect) : nullptr;
        if (list == nullptr) {
            continue;
        }
        const uint32_t chipSize = m_descriptor->ChipSelectSize(*list);
        for (const FlashSector& sector : list->sectors) {
            // The log shows the sector's last address against the chip's size.
            EngineLog::Message("Clearing sector [cs %d] %0X / %0X", chipSelect, sector.start + sector.size - 1,
                               chipSize);
            if (const int32_t status = LinkEraseSector(sector.start); status != Status::Success) {
                return status;
            }
            if (progress) {
                progress(++done, total);
            }
        }
    }
    return Status::Success;
}

uint64_t CLinker::ExpectedEraseUnitMs() const {
    // Uses the same strobe test as LinkEraseChip, on the active chip select's sequences: a chip
    // erased by sectors has no known unit time.
    const uint32_t strobes = m_sequences[SeqEraseChip].strobeCount;
    if (!m_descriptor || strobes == 0 || strobes == 255) {
        return 0;
    }
    return m_descriptor->eraseDelay;
}

int32_t CLinker::EraseAll(const EraseProgress& progress) {
    if (m_chipSelects.empty()) {
        return Status::StationSequenceMissing; // no chip known: nothing could be erased
    }
    // Remembered because both erase paths move the active chip select.
    const int startChipSelect = m_currentChipSelect;
    LinkSetMode(podlink::kModeErasing);
    int32_t status = EraseChipSelectsWhole(progress);
    if (status == Status::NotSupported) {
        status = EraseSectorBySector(progress);
    }
    // If no chip select was active at the start, the last one erased stays active. A failed
    // reselection is returned only when erasing itself succeeded.
    if (m_currentChipSelect != startChipSelect && startChipSelect != kNoChipSelect) {
        const int32_t reselected = SelectChipSelect(static_cast<uint16_t>(startChipSelect));
        if (status == Status::Success) {
            status = reselected;
        }
    }
    return status;
}
