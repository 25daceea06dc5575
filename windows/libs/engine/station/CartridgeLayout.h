#pragma once

#include "engine/core/EngineExport.h"
#include "engine/station/FlashDescriptor.h"
#include "engine/station/FlashDiscovery.h"

#include <cstdint>
#include <string>
#include <vector>

class CLinker;

// How a chip erases, and what its work typically takes (0: not known).
struct QV_ENGINE_API FlashChipErasing {
    // It has a chip erase; it is a RAM, "erased" by filling it.
    bool wholeChip = false;
    bool byFilling = false;
    uint32_t chipEraseMs = 0;
    uint32_t sectorEraseMs = 0;
    uint32_t byteProgramUs = 0;
};

// One chip of the cartridge: its chip select, where its window starts in the
// cartridge address map, its size (the largest sector end), its sectors and
// how it erases.
struct QV_ENGINE_API FlashChip {
    uint16_t chipSelect = 0;
    uint32_t base = 0;
    uint32_t size = 0;
    std::vector<FlashSector> sectors;
    FlashChipErasing erasing;
};

// What the engine tells its workers about the cartridge in the station.
struct QV_ENGINE_API CartridgeStatus {
    // All chips together, in KiB.
    uint32_t flashSizeKiB = 0;
    // The bytes the chip on the primary chip select identified itself with.
    FlashIdentification identification{};
    // The PartName of the descriptor in use.
    std::string partName;
};

// The cartridge as chip discovery found it, copied out of the station
// connection so that other threads can read it.
struct QV_ENGINE_API CartridgeLayout {
    CartridgeStatus status;
    // In the order of the linker's chip-select list (primary first).
    std::vector<FlashChip> chips;

    static CartridgeLayout Of(const CLinker& linker);
};
