#pragma once

#include <cstdint>
#include <functional>

class StationChipSetUp;
class StationDevice;
class StationTransfers;

// Erases the cartridge: every chip whole, sector by sector where the chips
// have no chip erase, or by filling a RAM's sectors with its fill value.
//
// Used on the thread that owns the linker.
class StationEraser {
public:
    // Receives (done, total) while EraseAll works.
    using Progress = std::function<void(uint32_t done, uint32_t total)>;

    StationEraser(StationDevice& device, StationChipSetUp& setUp, StationTransfers& transfers);

    // Erases every chip select of the chip-select list, then makes the chip
    // select active at the start active again. progress is told each chip or
    // sector done.
    int32_t EraseAll(const Progress& progress);
    // The active chip's sector that holds the address; a RAM's sector is
    // filled.
    int32_t EraseSector(uint32_t address);
    // The descriptor's erase time (EraseDelay, in milliseconds) of a chip
    // erased whole; 0 when unknown.
    uint64_t ExpectedEraseUnitMs() const;
    // Whether the chips erase whole, and whether they are a RAM "erased" by
    // filling.
    bool HasChipErase() const;
    bool ErasesByFilling() const;
    // The active chip whole; 129 when the chip has no chip erase.
    int32_t EraseChip();

private:
    int32_t FillSector(uint32_t address, uint8_t fill);
    int32_t EraseChipSelectsWhole(const Progress& progress);
    int32_t EraseSectorBySector(const Progress& progress);

    StationDevice& m_device;
    StationChipSetUp& m_setUp;
    StationTransfers& m_transfers;
};
