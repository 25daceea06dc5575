#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"
#include "engine/station/CartridgeLayout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SectorStation;

// Puts content onto the cartridge by what changed: each sector of each chip
// (the flash descriptor's sector map) is compared with what the content
// wants there (its bytes, erased where it has none) by the station's
// checksums (RangeComparison), and
// - a sector that holds it already is left alone, as is a sector the
//   content leaves erased that reads erased;
// - a sector that reads erased is programmed; any other is erased first
//   (sector erase), and programmed when the content has bytes there;
// - a chip that holds other content in most of its sectors is erased whole
//   when that is quicker than sector by sector (the descriptor's times):
//   while it is not known, the differing sectors of such a chip are held
//   back (at most kHoldLimit bytes) until a sector that matches shows the
//   chip holds this content, or enough differ that a chip erase pays.
//
// The information block window's sectors (RIB::kWindowAddress) are held back
// to the end: before the first change anywhere they are erased, so that a
// cartridge left half-written is never taken for valid content, and they are
// programmed last, only after a check point found every other write right.
//
// Content comes in any order: a sector is compared when the content moves on
// to another one, and bytes for a sector decided already are programmed over
// it (as over the erased chip of a full write). The log gets one line a chip:
// sectors kept, erased and programmed, and the time saved by the
// descriptor's times.
//
// Used on one thread (the worker's, or the diagnostics').
class QV_ENGINE_API ChangeOnlyWriter {
public:
    // The most bytes of sectors held back while a chip's erase is not known.
    static constexpr uint64_t kHoldLimit = 2 * 1024 * 1024;

    // chips: the cartridge's chips, as the engine found them.
    ChangeOnlyWriter(SectorStation& station, std::vector<FlashChip> chips);
    ~ChangeOnlyWriter();
    ChangeOnlyWriter(const ChangeOnlyWriter&) = delete;
    ChangeOnlyWriter& operator=(const ChangeOnlyWriter&) = delete;

    // Asks the station which sectors are erased. 110; 129 when a change-only
    // write cannot be done here (a station that cannot check ranges, a
    // first-generation station, a RAM), with nothing touched: the caller then
    // erases the cartridge and writes it in full; or the station's failure.
    int Begin();
    // The content's bytes at the address. 110, or the failure that ends the
    // write.
    int Put(uint32_t address, const uint8_t* bytes, size_t count);
    // Decides every sector still open, erases what the content leaves erased,
    // and programs the information block window last. 110 or the failure;
    // the caller's check point follows.
    int Finish();

private:
    enum class SectorState : uint8_t { Untouched, Open, Held, Done, Final };
    enum class ChipMode : uint8_t { Sectors, WholeChip, Undecided };
    struct Sector {
        uint32_t address = 0; // cartridge address
        uint32_t size = 0;
        size_t chip = 0;
        bool foundErased = false; // before anything changed
        SectorState state = SectorState::Untouched;
        bool heldErased = false; // a held sector reads erased
        Ref<SharedBytes> wanted; // Open, Held, Final
    };
    struct Chip {
        FlashChip chip;
        ChipMode mode = ChipMode::Sectors;
        bool erasedWhole = false;
        uint32_t kept = 0, erased = 0, programmed = 0;
        uint32_t heldDiffering = 0;
        uint64_t heldBytes = 0;
        uint64_t bytesWanted = 0, bytesProgrammed = 0;
    };

    bool Plannable() const;
    int Survey();
    // The sector holding the address, or the first one after it (m_sectors.size()
    // when none).
    size_t SectorAt(uint32_t address) const;
    int PutInSector(size_t index, uint32_t address, const uint8_t* bytes, size_t count);
    int PutOutside(uint32_t address, const uint8_t* bytes, size_t count);
    int Open(size_t index);
    int Close(size_t index);
    int Hold(size_t index, bool erased);
    int Apply(size_t index, bool erased);
    int DecideSectors(size_t chip);
    int DecideWholeChip(size_t chip);
    int ProgramSector(Sector& sector);
    int ProgramOver(size_t index, uint32_t address, const uint8_t* bytes, size_t count);
    // Before the first change: the information block window's sectors go.
    int Changing();
    int FinishChip(size_t chip);
    int FinishInformationBlock();
    void LogChip(const Chip& chip) const;

    SectorStation& m_station;
    std::vector<Chip> m_chips;
    std::vector<Sector> m_sectors; // in address order
    std::vector<size_t> m_final;   // the window's sectors
    size_t m_open;                 // m_sectors.size() when none
    bool m_changed = false;
};
