#pragma once

#include "engine/station/FlashDiscovery.h"

#include <cstdint>

// What a run asks of the station's set-up: the chip select whose chip is
// prepared first and identifies the cartridge (the primary), and the least
// release of a flash descriptor that discovery uses.
struct StationSettings {
    int32_t primaryChipSelect = 5;
    FlashDiscovery::LeastRelease leastRelease = FlashDiscovery::LeastRelease::Candidate;
};

// A numeric setting of the linker ("Linker", "CommPort", the baud keys,
// "PowerThreshold"): its value, or 0 when it is missing.
long StationSetting(const char* key);
