/*
 * Carries out a change-only write over a flat list of the cartridge's sectors, in address order,
 * with the information block window's sectors marked Final. Begin rules out stations and chips it
 * cannot plan for, then Survey records which sectors read erased and picks each chip's erase mode.
 * Put routes content bytes to sectors: moving on to a new sector closes the open one, which is
 * compared and then kept, held back or erased and programmed. Changing erases the window's sectors
 * once, before the first change to the cartridge. Finish settles the last open sector and every
 * chip, and programs the window last.
 */
#include "engine/flash/ChangeOnlyWriter.h"

#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"
#include "engine/flash/RangeComparison.h"
#include "engine/flash/SectorStation.h"
#include "engine/station/CartridgeAddress.h"
#include "engine/station/RIB.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Kept in 64 bits so that window and sector end addresses near the top of the 32-bit space do not
// wrap.
constexpr uint64_t kWindowStart = RIB::kWindowAddress;
constexpr uint64_t kWindowEnd = kWindowStart + RIB::kWindowSize;

// A buffer of size bytes all 0xFF, the erased value, so that any byte the content never supplies
// is wanted erased.
Ref<SharedBytes> ErasedBytes(uint32_t size) {
    Ref<SharedBytes> bytes = SharedBytes::Create(size);
    std::memset(bytes->data(), 0xFF, size);
    return bytes;
}

// A null buffer counts as nothing wanted: a Final sector the content never touched keeps a null
// wanted.
bool NothingWanted(const Ref<SharedBytes>& wanted) {
    return !wanted || RangeComparison::Erased({wanted->data(), wanted->size()});
}

// Counts the bytes that are not 0xFF: for example 4096 bytes of which 4000 are 0xFF give 96. Only
// these feed the program-time figures.
uint64_t DataBytes(const uint8_t* bytes, size_t count) {
    return static_cast<uint64_t>(count - std::count(bytes, bytes + count, uint8_t(0xFF)));
}

} // namespace

// Chips are sorted by base so that, when each chip's sectors ascend, m_sectors ends up in address
// order for SectorAt's binary search; each chip's index in m_chips is the sector's chip field.
ChangeOnlyWriter::ChangeOnlyWriter(SectorStation& station, std::vector<FlashChip> chips) : m_station(station) {
    std::stable_sort(chips.begin(), chips.end(),
                     [](const FlashChip& a, const FlashChip& b) { return a.base < b.base; });
    for (FlashChip& chip : chips) {
        const size_t index = m_chips.size();
        for (const FlashSector& sector : chip.sectors) {
            Sector entry;
            entry.address = static_cast<uint32_t>(uint64_t(chip.base) + sector.start);
            entry.size = sector.size;
            entry.chip = index;
            const uint64_t end = uint64_t(entry.address) + entry.size;
            // A sector that overlaps the window at all, even partly, is Final and held back to the
            // end.
            if (end > kWindowStart && entry.address < kWindowEnd) {
                entry.state = SectorState::Final;
                m_final.push_back(m_sectors.size());
            }
            m_sectors.push_back(entry);
        }
        m_chips.push_back(Chip{std::move(chip)});
    }
    // m_sectors.size() means no sector is open.
    m_open = m_sectors.size();
}

ChangeOnlyWriter::~ChangeOnlyWriter() = default;

// Sectors that lie inside their chip, one after the other.
bool ChangeOnlyWriter::Plannable() const {
    if (m_sectors.empty()) {
        return false;
    }
    for (size_t index = 0; index < m_sectors.size(); ++index) {
        const Sector& sector = m_sectors[index];
        const FlashChip& chip = m_chips[sector.chip].chip;
        const uint64_t end = uint64_t(sector.address) + sector.size;
        if (sector.size == 0 || end > uint64_t(chip.base) + std::min(chip.size, CartridgeAddress::kWindowSize) ||
            (index > 0 && sector.address < uint64_t(m_sectors[index - 1].address) + m_sectors[index - 1].size)) {
            return false;
        }
    }
    return true;
}

// Each refusal happens before any station command, so the caller can fall back to a full erase and
// write.
int ChangeOnlyWriter::Begin() {
    const char* why = nullptr;
    if (LinkerType::Get() == podlink::kKindSerialFirst) {
        why = "a first-generation station";
    } else if (std::any_of(m_chips.begin(), m_chips.end(), [](const Chip& c) { return c.chip.erasing.byFilling; })) {
        why = "a RAM cartridge";
    } else if (!Plannable()) {
        why = "no sector map to go by";
    }
    if (why != nullptr) {
        EngineLog::Message("Change-only write: %s, so the cartridge is erased and written in full", why);
        return Status::NotSupported;
    }
    return Survey();
}

// Which sectors read erased, and whether a chip is worth erasing whole: it
// is, when most of its sectors hold something and erasing those one by one
// would take longer than the whole chip.
int ChangeOnlyWriter::Survey() {
    // One Compare per whole sector with no wanted bytes asks only whether it reads erased; an
    // Unchecked answer on any sector abandons the plan.
    for (Sector& sector : m_sectors) {
        RangeComparison::Answer answer;
        const int result = m_station.Compare(sector.address, sector.size, Ref<SharedBytes>(), sector.size, answer);
        if (result != Status::Success) {
            return result;
        }
        if (answer.outcome == RangeComparison::Outcome::Unchecked) {
            EngineLog::Message(
                "Change-only write: the station cannot check ranges, so the cartridge is erased and "
                "written in full");
            return Status::NotSupported;
        }
        sector.foundErased = answer.outcome == RangeComparison::Outcome::Same;
    }
    // A chip is only a candidate for a whole erase (Undecided) when erasing its holding sectors
    // one by one takes longer than a chip erase and they are more than half. For example, with 10
    // sectors, 7 holding, 500 ms per sector and 3000 ms per chip: 3500 > 3000 and 14 > 10 give
    // Undecided; with 5 holding, 10 > 10 fails and the chip goes sector by sector.
    for (size_t index = 0; index < m_chips.size(); ++index) {
        Chip& chip = m_chips[index];
        const FlashChipErasing& erasing = chip.chip.erasing;
        uint64_t sectors = 0, holding = 0;
        for (const Sector& sector : m_sectors) {
            if (sector.chip == index) {
                ++sectors;
                holding += sector.foundErased ? 0 : 1;
            }
        }
        const bool quickerWhole = erasing.wholeChip && erasing.chipEraseMs > 0 && erasing.sectorEraseMs > 0 &&
                                  holding * erasing.sectorEraseMs > erasing.chipEraseMs;
        chip.mode = quickerWhole && holding * 2 > sectors ? ChipMode::Undecided : ChipMode::Sectors;
    }
    return Status::Success;
}

// The unsigned subtraction is safe because upper_bound leaves before.address at or below address.
size_t ChangeOnlyWriter::SectorAt(uint32_t address) const {
    const auto after = std::upper_bound(m_sectors.begin(), m_sectors.end(), address,
                                        [](uint32_t value, const Sector& sector) { return value < sector.address; });
    if (after != m_sectors.begin()) {
        const Sector& before = *(after - 1);
        if (address - before.address < before.size) {
            return static_cast<size_t>(after - 1 - m_sectors.begin());
        }
    }
    // For example, with sectors at 0x0 and 0x2000, both 0x1000 bytes, address 0x1800 gives index
    // 1, a sector after the address, which Put treats as a gap.
    return static_cast<size_t>(after - m_sectors.begin());
}

int ChangeOnlyWriter::Put(uint32_t address, const uint8_t* bytes, size_t count) {
    // Bytes running past the last address would wrap around to address 0.
    if (uint64_t(address) + count > UINT32_MAX + uint64_t{1}) {
        EngineLog::Message("Change-only write: 0x%zX bytes at 0x%08X run past the last address", count, address);
        return Status::AddressOutOfRange;
    }
    // Kept in 64 bits so that a piece ending exactly at 2^32 does not wrap.
    uint64_t at = address;
    while (count > 0) {
        const size_t index = SectorAt(static_cast<uint32_t>(at));
        int result = Status::Success;
        size_t piece = count;
        // The address lies inside the returned sector, so the piece is cut at that sector's end.
        // Otherwise it is a gap, cut at the next sector's start, or all the rest when no sector
        // follows.
        if (index < m_sectors.size() && at >= m_sectors[index].address) {
            piece = static_cast<size_t>(
                std::min<uint64_t>(count, m_sectors[index].address + uint64_t(m_sectors[index].size) - at));
            result = PutInSector(index, static_cast<uint32_t>(at), bytes, piece);
        } else {
            if (index < m_sectors.size()) {
                piece = static_cast<size_t>(std::min<uint64_t>(count, m_sectors[index].address - at));
            }
            result = PutOutside(static_cast<uint32_t>(at), bytes, piece);
        }
        if (result != Status::Success) {
            return result;
        }
        at += piece;
        bytes += piece;
        count -= piece;
    }
    return Status::Success;
}

// Each piece passed in here lies within this one sector, so the copy below stays inside its wanted
// buffer.
int ChangeOnlyWriter::PutInSector(size_t index, uint32_t address, const uint8_t* bytes, size_t count) {
    Sector& sector = m_sectors[index];
    switch (sector.state) {
    case SectorState::Done:
        return ProgramOver(index, address, bytes, count);
    // The content has moved on to a new sector: the open one is decided before this one opens, so
    // at most one sector is ever Open.
    case SectorState::Untouched:
        if (m_open != m_sectors.size()) {
            if (const int result = Close(m_open); result != Status::Success) {
                return result;
            }
        }
        if (const int result = Open(index); result != Status::Success) {
            return result;
        }
        break;
    case SectorState::Final:
        // The content has moved on from the open sector to the window's,
        // which is held to the end: the open one is decided now, so that
        // what came before the window is on the cartridge if the content
        // breaks off here.
        if (m_open != m_sectors.size()) {
            if (const int result = Close(m_open); result != Status::Success) {
                return result;
            }
        }
        // A Final sector's buffer is made on first use and it stays Final; bytes for several
        // window sectors add up there until FinishInformationBlock.
        if (!sector.wanted) {
            sector.wanted = ErasedBytes(sector.size);
        }
        break;
    // A Held sector still takes bytes: its buffer is programmed only when the chip's mode is
    // decided.
    case SectorState::Open:
    case SectorState::Held:
        break;
    }
    // A later record over the same bytes wins while the sector is open.
    std::memcpy(sector.wanted->data() + (address - sector.address), bytes, count);
    return Status::Success;
}

// Bytes no sector holds go to the station as they are, which refuses them
// (133) as it does in a full write; something did change on the way.
int ChangeOnlyWriter::PutOutside(uint32_t address, const uint8_t* bytes, size_t count) {
    // Changing comes first, so the window's sectors are erased before any byte reaches the
    // cartridge.
    const int result = Changing();
    return result == Status::Success ? m_station.Program(address, SharedBytes::Copy(bytes, count)) : result;
}

// Only called once the previous open sector has been closed; the fresh buffer makes unsupplied
// bytes wanted erased.
int ChangeOnlyWriter::Open(size_t index) {
    Sector& sector = m_sectors[index];
    sector.state = SectorState::Open;
    sector.wanted = ErasedBytes(sector.size);
    m_open = index;
    return Status::Success;
}

// The content has moved on from the sector: what it wants there is known.
int ChangeOnlyWriter::Close(size_t index) {
    // m_open is cleared first, so a failure below still leaves no sector open.
    m_open = m_sectors.size();
    Sector& sector = m_sectors[index];
    Chip& chip = m_chips[sector.chip];
    const bool nothingWanted = NothingWanted(sector.wanted);
    chip.bytesWanted += DataBytes(sector.wanted->data(), sector.wanted->size());
    // The chip has been erased whole already, so the sector counts as erased and is only
    // programmed.
    if (chip.mode == ChipMode::WholeChip) {
        return Apply(index, true); // erased with the chip
    }
    RangeComparison::Answer answer;
    const int result =
        m_station.Compare(sector.address, sector.size, sector.wanted, RangeComparison::kSectorPiece, answer);
    if (result != Status::Success) {
        return result;
    }
    if (answer.outcome == RangeComparison::Outcome::Same) {
        sector.state = SectorState::Done;
        sector.wanted.reset();
        ++chip.kept;
        // Content found in place tells that the chip holds this content: it
        // goes sector by sector. An erased sector left erased tells nothing.
        return chip.mode == ChipMode::Undecided && !nothingWanted ? DecideSectors(sector.chip) : Status::Success;
    }
    // A station that stopped answering its checks is not trusted either.
    const bool erased = answer.outcome == RangeComparison::Outcome::Differs && answer.erased;
    return chip.mode == ChipMode::Undecided ? Hold(index, erased) : Apply(index, erased);
}

// The sector's decision waits until the chip's mode is known. A differing sector that does not
// read erased adds to the case for a chip erase.
int ChangeOnlyWriter::Hold(size_t index, bool erased) {
    Sector& sector = m_sectors[index];
    Chip& chip = m_chips[sector.chip];
    sector.state = SectorState::Held;
    sector.heldErased = erased;
    chip.heldBytes += sector.size;
    chip.heldDiffering += erased ? 0 : 1;
    const FlashChipErasing& erasing = chip.chip.erasing;
    // For example, at 500 ms per sector and 3000 ms per chip, the sixth differing held sector
    // makes the chip erase pay. Below that, 2 MiB of held buffers settles the chip sector by
    // sector to bound memory.
    if (uint64_t(chip.heldDiffering) * erasing.sectorEraseMs >= erasing.chipEraseMs) {
        return DecideWholeChip(sector.chip);
    }
    return chip.heldBytes >= kHoldLimit ? DecideSectors(sector.chip) : Status::Success;
}

// The sector differs: it is erased unless it reads erased, and programmed
// with what the content wants there.
int ChangeOnlyWriter::Apply(size_t index, bool erased) {
    Sector& sector = m_sectors[index];
    Chip& chip = m_chips[sector.chip];
    sector.state = SectorState::Done;
    const bool nothingWanted = NothingWanted(sector.wanted);
    // Reads erased and wants nothing: nothing is sent, and no change is recorded.
    if (erased && nothingWanted) {
        sector.wanted.reset();
        return Status::Success;
    }
    int result = Changing();
    if (result == Status::Success && !erased) {
        ++chip.erased;
        result = m_station.EraseSector(sector.address);
    }
    if (result == Status::Success && !nothingWanted) {
        result = ProgramSector(sector);
    }
    sector.wanted.reset();
    return result;
}

// The whole sector buffer is programmed, 0xFF bytes included; only the non-0xFF bytes count toward
// program time.
int ChangeOnlyWriter::ProgramSector(Sector& sector) {
    Chip& chip = m_chips[sector.chip];
    ++chip.programmed;
    chip.bytesProgrammed += DataBytes(sector.wanted->data(), sector.wanted->size());
    return m_station.Program(sector.address, sector.wanted);
}

// Held sectors are applied in address order with the erased flag recorded when they were held; the
// first failure stops the rest.
int ChangeOnlyWriter::DecideSectors(size_t chipIndex) {
    Chip& chip = m_chips[chipIndex];
    chip.mode = ChipMode::Sectors;
    chip.heldBytes = 0;
    for (size_t index = 0; index < m_sectors.size(); ++index) {
        if (m_sectors[index].chip == chipIndex && m_sectors[index].state == SectorState::Held) {
            if (const int result = Apply(index, m_sectors[index].heldErased); result != Status::Success) {
                return result;
            }
        }
    }
    return Status::Success;
}

// Changing runs before the chip erase, so the window is cleared first. Held sectors are then
// applied as erased.
int ChangeOnlyWriter::DecideWholeChip(size_t chipIndex) {
    Chip& chip = m_chips[chipIndex];
    chip.mode = ChipMode::WholeChip;
    chip.heldBytes = 0;
    int result = Changing();
    if (result == Status::Success) {
        chip.erasedWhole = true;
        result = m_station.EraseChip(chip.chip.base);
    }
    for (size_t index = 0; result == Status::Success && index < m_sectors.size(); ++index) {
        if (m_sectors[index].chip == chipIndex && m_sectors[index].state == SectorState::Held) {
            result = Apply(index, true);
        }
    }
    return result;
}

// Bytes for a sector decided already are programmed over what it holds, as
// a full write programs a later record over an earlier one.
int ChangeOnlyWriter::ProgramOver(size_t index, uint32_t address, const uint8_t* bytes, size_t count) {
    const size_t chipIndex = m_sectors[index].chip;
    Chip& chip = m_chips[chipIndex];
    // A chip erase would wipe what is programmed now.
    int result = chip.mode == ChipMode::Undecided ? DecideSectors(chipIndex) : Status::Success;
    if (result == Status::Success) {
        result = Changing();
    }
    if (result != Status::Success) {
        return result;
    }
    chip.bytesWanted += DataBytes(bytes, count);
    chip.bytesProgrammed += DataBytes(bytes, count);
    return m_station.Program(address, SharedBytes::Copy(bytes, count));
}

// Runs at most once: m_changed is set before the window sectors are erased. Sectors that read
// erased at Survey, or whose chip was erased whole, are skipped.
int ChangeOnlyWriter::Changing() {
    if (m_changed) {
        return Status::Success;
    }
    m_changed = true;
    for (size_t index : m_final) {
        Sector& sector = m_sectors[index];
        if (!sector.foundErased && !m_chips[sector.chip].erasedWhole) {
            ++m_chips[sector.chip].erased;
            if (const int result = m_station.EraseSector(sector.address); result != Status::Success) {
                return result;
            }
        }
    }
    return Status::Success;
}

int ChangeOnlyWriter::Finish() {
    // Order matters: the last open sector is closed first, then every chip is settled, and the
    // window is handled after all other writes have been queued.
    int result = m_open != m_sectors.size() ? Close(m_open) : Status::Success;
    for (size_t chip = 0; result == Status::Success && chip < m_chips.size(); ++chip) {
        result = FinishChip(chip);
    }
    if (result == Status::Success) {
        result = FinishInformationBlock();
    }
    if (result == Status::Success) {
        for (const Chip& chip : m_chips) {
            LogChip(chip);
        }
    }
    return result;
}

// The sectors the content never touched must end erased. A chip still
// undecided goes whole when that is quicker for what differs now.
int ChangeOnlyWriter::FinishChip(size_t chipIndex) {
    Chip& chip = m_chips[chipIndex];
    // The choice uses what differs now: held differing sectors plus untouched sectors that did not
    // read erased. A whole erase needs strictly more time than the chip erase, so at 500 and 3000
    // ms, 7 differing gives a chip erase and 6 does not.
    if (chip.mode == ChipMode::Undecided) {
        uint64_t differing = chip.heldDiffering;
        for (const Sector& sector : m_sectors) {
            differing += sector.chip == chipIndex && sector.state == SectorState::Untouched && !sector.foundErased;
        }
        const FlashChipErasing& erasing = chip.chip.erasing;
        const int result = differing * erasing.sectorEraseMs > erasing.chipEraseMs ? DecideWholeChip(chipIndex)
                                                                                   : DecideSectors(chipIndex);
        if (result != Status::Success) {
            return result;
        }
    }
    for (size_t index = 0; index < m_sectors.size(); ++index) {
        Sector& sector = m_sectors[index];
        if (sector.chip != chipIndex || sector.state != SectorState::Untouched) {
            continue;
        }
        // Untouched sectors on a chip erased whole, or found erased, are already erased; only the
        // second case counts as kept.
        if (chip.mode == ChipMode::WholeChip || sector.foundErased) {
            sector.state = SectorState::Done;
            chip.kept += chip.mode == ChipMode::WholeChip ? 0 : 1;
            continue;
        }
        // An untouched sector has a null buffer, so Apply only erases it.
        if (const int result = Apply(index, false); result != Status::Success) {
            return result;
        }
    }
    return Status::Success;
}

// The window's sectors: left alone when nothing changed and they hold what
// is wanted; otherwise erased (before the first change) and programmed now,
// once a check point found every other write right.
int ChangeOnlyWriter::FinishInformationBlock() {
    // The window is compared only when nothing changed elsewhere, and the loop stops at the first
    // window sector that differs. A null wanted buffer compares against erased.
    bool same = !m_changed;
    for (size_t index : m_final) {
        if (!same) {
            break;
        }
        Sector& sector = m_sectors[index];
        RangeComparison::Answer answer;
        const int result =
            m_station.Compare(sector.address, sector.size, sector.wanted, RangeComparison::kSectorPiece, answer);
        if (result != Status::Success) {
            return result;
        }
        same = answer.outcome == RangeComparison::Outcome::Same;
    }
    for (size_t index : m_final) {
        Sector& sector = m_sectors[index];
        if (sector.wanted) {
            m_chips[sector.chip].bytesWanted += DataBytes(sector.wanted->data(), sector.wanted->size());
        }
        if (same) {
            ++m_chips[sector.chip].kept;
        }
    }
    if (same) {
        return Status::Success;
    }
    // When something changed earlier, this does nothing and the window was cleared before that
    // change.
    int result = Changing();
    if (result != Status::Success) {
        return result;
    }
    bool checked = false;
    for (size_t index : m_final) {
        Sector& sector = m_sectors[index];
        if (NothingWanted(sector.wanted)) {
            continue;
        }
        // A single check point, taken before the first window sector that wants content, confirms
        // that every earlier write succeeded. When nothing is wanted there, no check point is
        // taken.
        if (!checked) {
            if ((result = m_station.CheckPoint()) != Status::Success) {
                return result;
            }
            checked = true;
        }
        if ((result = ProgramSector(sector)) != Status::Success) {
            return result;
        }
    }
    return Status::Success;
}

void ChangeOnlyWriter::LogChip(const Chip& chip) const {
    const FlashChipErasing& erasing = chip.chip.erasing;
    const uint64_t sectors = chip.chip.sectors.size();
    char saved[64] = "the time saved is not known";
    if (erasing.sectorEraseMs > 0 && erasing.byteProgramUs > 0 && (!erasing.wholeChip || erasing.chipEraseMs > 0)) {
        // A full write erases every chip (whole, or sector by sector) and
        // programs every byte of the content.
        const double fullMs = (erasing.wholeChip ? erasing.chipEraseMs : sectors * erasing.sectorEraseMs) +
                              chip.bytesWanted * erasing.byteProgramUs / 1000.0;
        const double doneMs = (chip.erasedWhole ? erasing.chipEraseMs : 0) + chip.erased * erasing.sectorEraseMs +
                              chip.bytesProgrammed * erasing.byteProgramUs / 1000.0;
        std::snprintf(saved, sizeof(saved), "about %.0f s saved", std::max(0.0, fullMs - doneMs) / 1000);
    }
    EngineLog::Message("Change-only write [cs %d]: %u sectors kept, %u erased%s, %u programmed; %s",
                       chip.chip.chipSelect, chip.kept, chip.erased, chip.erasedWhole ? " and the chip whole" : "",
                       chip.programmed, saved);
}
