/*
 * Erases the cartridge's chips through the chip set-up, the device and the transfers. EraseAll
 * first erases each chip select in the list whole, switching chip selects through the set-up. When
 * a chip reports no chip erase, it falls back to erasing sector by sector, and afterwards it
 * returns to the chip select that was active at the start. A sector is erased by the station
 * unless the active chip has a fill value; in that case the sector is written full of that byte,
 * one block at a time.
 */
#include "engine/station/StationEraser.h"

#include "engine/core/EngineLog.h"
#include "engine/station/CartridgeAddress.h"
#include "engine/station/StationChipSetUp.h"
#include "engine/station/StationDevice.h"
#include "engine/station/StationTransfers.h"

#include "podlink/LinkerDLLBase.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <vector>

namespace {

// A RAM is filled a station block at a time.
constexpr uint32_t kBlock = podlink::kMaxTransfer;

} // namespace

StationEraser::StationEraser(StationDevice& device, StationChipSetUp& setUp, StationTransfers& transfers)
    : m_device(device), m_setUp(setUp), m_transfers(transfers) {}

// A chip without chip erase has a sequence without strobes (0, or 255 where
// the sequence is marked absent).
bool StationEraser::HasChipErase() const {
    const uint32_t strobes = m_setUp.Strobes(StationChipSetUp::SeqEraseChip);
    return strobes != 0 && strobes != 255;
}

bool StationEraser::ErasesByFilling() const {
    return m_setUp.FillRamValue() >= 0;
}

int32_t StationEraser::EraseChip() {
    return HasChipErase() ? m_device.Call(&LinkerDLLBase::LinkEraseChip) : Status::NotSupported;
}

int32_t StationEraser::EraseSector(uint32_t address) {
    // The address is checked as a one-byte range before either path, so an out-of-range address
    // reaches neither the fill nor the station.
    const int32_t status = m_transfers.CheckRange(address, 1);
    if (status != Status::Success) {
        return status;
    }
    const int32_t fill = m_setUp.FillRamValue();
    return fill >= 0 ? FillSector(address, static_cast<uint8_t>(fill))
                     : m_device.Call(&LinkerDLLBase::LinkEraseSector, address);
}

// A RAM has no erase: its sector is written full of the fill value, never
// past the sector's end.
int32_t StationEraser::FillSector(uint32_t address, uint8_t fill) {
    const FlashSectorList* list = m_setUp.ActiveSectors();
    const FlashSector* sector = nullptr;
    if (list != nullptr) {
        for (const FlashSector& candidate : list->sectors) {
            // Testing address - start < size avoids computing start + size. The fill then covers
            // the whole sector from its start, not from the given address.
            if (address >= candidate.start && address - candidate.start < candidate.size) {
                sector = &candidate;
                break;
            }
        }
    }
    if (sector == nullptr) {
        return Status::AddressOutOfRange;
    }
    const std::vector<uint8_t> buffer(kBlock, fill);
    int32_t status = Status::Success;
    // Example: a sector 2.5 blocks long takes three writes, the last of half a block; a failed
    // write ends the loop and its status is returned.
    for (uint32_t done = 0; status == Status::Success && done < sector->size; done += kBlock) {
        status = m_transfers.Write(sector->start + done, {buffer.data(), std::min(kBlock, sector->size - done)});
    }
    return status;
}

// A cartridge with several chips has each of them erased.
int32_t StationEraser::EraseChipSelectsWhole(const Progress& progress) {
    const uint32_t total = static_cast<uint32_t>(m_setUp.ChipSelects().size());
    uint32_t done = 0;
    for (uint16_t chipSelect : m_setUp.ChipSelects()) {
        int32_t status = Status::Success;
        // The chip select is switched only when it is not already active. The first failure,
        // NotSupported included, returns at once and leaves the chip selects switched so far as
        // they are.
        if (chipSelect != m_setUp.CurrentChipSelect()) {
            status = m_setUp.SelectChipSelect(chipSelect);
        }
        if (status == Status::Success) {
            status = EraseChip();
        }
        if (status != Status::Success) {
            return status;
        }
        if (progress) {
            progress(++done, total);
        }
    }
    return Status::Success;
}

int32_t StationEraser::EraseSectorBySector(const Progress& progress) {
    const FlashDescriptor* descriptor = m_setUp.Descriptor();
    // Sectors of every chip select are counted first, so progress runs from 1 up to the sum over
    // all lists.
    uint32_t total = 0;
    for (uint16_t chipSelect : m_setUp.ChipSelects()) {
        const FlashSectorList* list = descriptor != nullptr ? descriptor->FindSectorList(chipSelect) : nullptr;
        total += list != nullptr ? static_cast<uint32_t>(list->sectors.size()) : 0;
    }
    uint32_t done = 0;
    for (uint16_t chipSelect : m_setUp.ChipSelects()) {
        if (chipSelect != m_setUp.CurrentChipSelect()) {
            if (const int32_t status = m_setUp.SelectChipSelect(chipSelect); status != Status::Success) {
                return status;
            }
        }
        const FlashSectorList* list = descriptor != nullptr ? descriptor->FindSectorList(chipSelect) : nullptr;
        // A chip select with no sector list is still selected but contributes no sectors.
        if (list == nullptr) {
            continue;
        }
        const uint32_t chipSize = descriptor->ChipSelectSize(*list);
        for (const FlashSector& sector : list->sectors) {
            EngineLog::Message("Clearing sector [cs %d] %0X / %0X", chipSelect, sector.start + sector.size - 1,
                               chipSize);
            if (const int32_t status = EraseSector(sector.start); status != Status::Success) {
                return status;
            }
            if (progress) {
                progress(++done, total);
            }
        }
    }
    return Status::Success;
}

uint64_t StationEraser::ExpectedEraseUnitMs() const {
    const FlashDescriptor* descriptor = m_setUp.Descriptor();
    // The result is 0 also when the active chip lacks chip erase, since the delay applies only to
    // whole-chip erasing.
    return descriptor != nullptr && HasChipErase() ? descriptor->eraseDelay : 0;
}

int32_t StationEraser::EraseAll(const Progress& progress) {
    if (m_setUp.ChipSelects().empty()) {
        return Status::StationSequenceMissing; // no chip known: nothing could be erased
    }
    const int startChipSelect = m_setUp.CurrentChipSelect();
    m_device.SetMode(podlink::kModeErasing);
    int32_t status = EraseChipSelectsWhole(progress);
    // Only NotSupported triggers the sector-by-sector fallback, whose progress counts start again
    // from zero; any other failure is returned as it is.
    if (status == Status::NotSupported) {
        status = EraseSectorBySector(progress);
    }
    // A restore failure is reported only when erasing succeeded, so the first error wins. With no
    // chip select active at the start, none is restored.
    if (m_setUp.CurrentChipSelect() != startChipSelect && startChipSelect != CartridgeAddress::kNoChipSelect) {
        const int32_t reselected = m_setUp.SelectChipSelect(static_cast<uint16_t>(startChipSelect));
        if (status == Status::Success) {
            status = reselected;
        }
    }
    return status;
}
