#pragma once

#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"
#include "engine/flash/RangeComparison.h"

#include <cstdint>

// What a change-only write (ChangeOnlyWriter) asks of the station, at
// cartridge addresses: comparing a range with what is wanted there, erasing
// a sector or a chip, programming bytes, and a check point. Erases and
// programs may be carried out later, but in the order given and before the
// next comparison or check point; every call returns 110 or the failure that
// ends the write.
//
// The flash work queue stands behind it for the workers
// (QueuedSectorStation), the diagnostics' own linker for their final write
// (LinkerSectorStation). Used on one thread.
class SectorStation {
public:
    virtual ~SectorStation() = default;

    // Whether length bytes at the address hold the wanted bytes (none:
    // whether they are erased), in pieces of piece bytes; waits.
    virtual int Compare(uint32_t address, uint32_t length, const Ref<SharedBytes>& wanted, uint32_t piece,
                        RangeComparison::Answer& answer) = 0;
    // The sector that starts at the address; the chip whose window starts at
    // windowBase.
    virtual int EraseSector(uint32_t address) = 0;
    virtual int EraseChip(uint32_t windowBase) = 0;
    // The bytes at the address, leaving out runs of erased bytes (the place
    // is erased, or holds what is programmed over it).
    virtual int Program(uint32_t address, const Ref<SharedBytes>& bytes) = 0;
    // Waits until everything given so far is done and every written stretch
    // checked against the station's checksum.
    virtual int CheckPoint() = 0;
};
