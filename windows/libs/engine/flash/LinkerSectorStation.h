#pragma once

#include "engine/core/EngineExport.h"
#include "engine/flash/ImageChunker.h"
#include "engine/flash/SectorStation.h"
#include "engine/flash/TransferCheck.h"

class CLinker;

// The station of a change-only write on a linker of the caller's own (the
// diagnostics' final write), on the linker's thread: every call is carried
// out at once, on the chip select whose window holds the address. Programs
// go in station blocks, leaving out runs of 32 erased bytes, and are checked
// against the station's checksum as the flash work queue checks them
// (TransferCheck): before the station does anything else, at the latest at
// the check point.
class QV_ENGINE_API LinkerSectorStation : public SectorStation {
public:
    explicit LinkerSectorStation(CLinker& linker);

    int Compare(uint32_t address, uint32_t length, const Ref<SharedBytes>& wanted, uint32_t piece,
                RangeComparison::Answer& answer) override;
    int EraseSector(uint32_t address) override;
    int EraseChip(uint32_t windowBase) override;
    int Program(uint32_t address, const Ref<SharedBytes>& bytes) override;
    int CheckPoint() override;

private:
    // Checks the written stretch, then makes the chip select of
    // [address, address + length) active: 110 with its chip offset, 133
    // when the span leaves its window.
    int Prepare(uint32_t address, uint32_t length, uint32_t& chipOffset);
    // The check point, then Prepare.
    int Reach(uint32_t address, uint32_t length, uint32_t& chipOffset);
    int WriteChunk(uint32_t address, const Ref<SharedBytes>& block);

    CLinker& m_linker;
    TransferCheck m_check;
    ImageChunker m_chunker;
};
