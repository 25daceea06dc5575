#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>

// The cartridge address map: each chip select the station drives has a 4 MiB
// window of cartridge addresses. Chip select 0 starts at 0, 1 at 0x400000, 2
// at 0x800000 and 5 at 0x1400000; every other address belongs to no chip
// select.
class QV_ENGINE_API CartridgeAddress {
public:
    static constexpr int32_t kNoChipSelect = -1;
    static constexpr uint32_t kNoOffset = 0xFFFFFFFF;
    static constexpr uint32_t kWindowSize = 0x400000;

    // The chip select whose window holds the address and the address's offset
    // in that chip; kNoChipSelect and kNoOffset outside the map.
    static CartridgeAddress Map(uint32_t address);
    // The first cartridge address of a chip select's window; kNoOffset for a
    // chip select without a window.
    static uint32_t WindowBase(int32_t chipSelect);
    // Whether every byte from address on for length bytes has a chip select
    // (the span may run from one window into the next).
    static bool SpanInMap(uint32_t address, uint64_t length);

    int32_t chipSelect = kNoChipSelect;
    uint32_t chipOffset = kNoOffset;

    bool InMap() const { return chipSelect != kNoChipSelect; }
};
