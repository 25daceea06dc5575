#pragma once

#include "engine/core/EngineExport.h"
#include "engine/station/FlashDescriptor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class IdentificationGuard;
class LinkerDLLBase;

// The identification bytes read from a chip: manufacturer, part and the two
// sub-part bytes, in the order of FlashIdIndex; 0 for bytes not read.
using FlashIdentification = std::array<uint8_t, kFlashIdCount>;

// What discovery found on a chip select.
struct QV_ENGINE_API DiscoveryResult {
    std::unique_ptr<FlashDescriptor> descriptor;
    // The chip select discovery ran on, then the other chip selects the
    // descriptor's sector lists name, in their order.
    std::vector<uint16_t> chipSelects;
    FlashIdentification identification{};
    int score = 0;
};

// Finds the flash descriptor that fits the chip on a chip select: every
// descriptor file of "flash-dir" is scored against the chip actually present
// and the highest score wins (the file listed first among equals).
//
// Runs on the thread that owns the linker; every descriptor is parsed anew
// each time.
class QV_ENGINE_API FlashDiscovery {
public:
    // Scores: not a candidate, accepts any chip, manufacturer and part match
    // but the sub-part bytes do not, full match.
    static constexpr int kNoMatch = 0;
    static constexpr int kAnyChip = 50;
    static constexpr int kPartMatch = 90;
    static constexpr int kFullMatch = 100;

    // The least release of a descriptor that discovery uses for the station
    // in use: a candidate release, or in engineering mode an engineering one.
    enum class LeastRelease { Candidate, Engineering };

    // 110 with the result; 221 when no descriptor scored above 0 (or there
    // were none); 122 or 123 when a descriptor file could not be read and no
    // other one identifies the chip (it may be the chip's own, and one that
    // accepts any chip must not stand in for it); the status of reading
    // "flash-dir" when it is not set; the station's failure when the chip
    // could not be read around the identification (see IdentificationGuard).
    // device is the linker's device itself: discovery runs before the chip's
    // layout is known.
    static int32_t Discover(LinkerDLLBase& device, uint16_t chipSelect, LeastRelease leastRelease,
                            DiscoveryResult& result);

    // The score of one descriptor against the chip; identification receives
    // the bytes read. Sequences are noted with the guard before they run.
    static int Score(const FlashDescriptor& descriptor, LinkerDLLBase& device, uint16_t chipSelect,
                     LeastRelease leastRelease, IdentificationGuard& guard, FlashIdentification& identification);

    // True when the descriptor describes RAM: its sector erase for the
    // station in use is done by filling.
    static bool DescribesMemory(const FlashDescriptor& descriptor);
};
