/*
 * Runs the memory diagnostics of DiagTests on the current chip select. It checks the descriptor's
 * pages against the chip's real erase boundaries, walks the address and data lines with bytes from
 * DiagPatterns, and erases, programs and reads whole pages and fixed blocks. The tests use
 * chip-relative addresses. The station's RangeCheck gives erased, byte-sum and CRC results without
 * reading whole pages back, and each unit of work goes through Progress so a stop request ends the
 * test. VerifyPattern compares with m_pattern, which only WritePattern fills. The reads reuse
 * m_readBuffer, whose 4096 bytes bound any single read.
 */
#include "engine/diagnostics/DiagTests.h"

// The memory tests: the descriptor's pages, the address and data lines,
// erasing and programming pages and blocks.

#include "engine/core/EngineLog.h"
#include "engine/diagnostics/DiagPatterns.h"
#include "engine/station/CLinker.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <string_view>

namespace {

// Written just below the end of a page to see whether erasing the page, and
// only the page, erases it.
constexpr std::string_view kBoundaryText = "_DiagTestPageBoundaries() - End of sector test";
// CheckPageEdges places the text by this length relative to the page's end and compares exactly
// this many bytes read back, so the length must stay fixed.
static_assert(kBoundaryText.size() == 46);
// The units of the full boundary check of one page.
constexpr uint64_t kBoundaryUnits = 7;
// The erased-range check reports this value for a blank range, and a single read of an erased byte
// returns it.
constexpr uint8_t kErased = 0xFF;

const uint8_t* BoundaryText() {
    return reinterpret_cast<const uint8_t*>(kBoundaryText.data());
}

// Address of the page's last byte. Example: {0x1000, 0x1000} gives 0x1FFF. Computing start + size
// - 1 this way stays in range for a page ending at 0xFFFFFFFF.
uint32_t LastOf(const FlashSector& page) {
    return page.start + page.size - 1;
}

// A station request whose failure the test reports as its own number; a stop
// stays a stop.
int32_t Fails(int32_t status, int32_t code) {
    // Any status other than Stopped is replaced, Success included, so this may only be called on a
    // request that failed.
    return status == Status::Stopped ? status : code;
}

// A block written at address with length bytes taken from the block source at sourceOffset. Every
// entry keeps sourceOffset + length within the 4096-byte source and length within the 4096-byte
// read buffer.
struct Block {
    uint32_t address;
    uint32_t length;
    uint32_t sourceOffset;
};

// Blocks across 4096-byte boundaries, back to back, apart and of one byte.
constexpr Block kBlocks[] = {
    {0x0, 0x1000, 0},      {0x2400, 0xC00, 10},  {0x1000, 0x800, 1024}, {0x10410, 0x800, 512},
    {0x15800, 0x400, 256}, {0x19000, 0x1000, 0}, {0x1F010, 1, 1},
};

// 0x1000 + 0xC00 + 0x800 + 0x800 + 0x400 + 0x1000 + 1 = 0x4001, that is 16385 bytes.
uint64_t BlockBytes() {
    uint64_t bytes = 0;
    for (const Block& block : kBlocks) {
        bytes += block.length;
    }
    return bytes;
}

} // namespace

// ---- the descriptor's pages -----------------------------------------------------

// Erasing page p must erase the last bytes of p (else the page is larger than
// the chip's sector), and erasing p + 1 must not (else it is smaller).
int DiagTests::CheckPageEdges(const FlashSectorList& pages, size_t page, uint64_t& done) {
    // page + 1 must exist; CheckSegmentBoundaries calls this only for pages below the last.
    const FlashSector& current = pages.sectors[page];
    const FlashSector& next = pages.sectors[page + 1];
    // The text ends one byte before the page's last byte. For page {0, 0x10000}, LastOf is 0xFFFF,
    // so the text covers 0xFFD1 to 0xFFFE.
    const uint32_t textAt = LastOf(current) - static_cast<uint32_t>(kBoundaryText.size());
    const uint32_t length = static_cast<uint32_t>(kBoundaryText.size());
    int32_t status = Status::Success;
    // step stores each result and, on success, reports one progress unit. The first failure or
    // stop stays in status and ends the chain. The five steps here and the two below make the
    // seven kBoundaryUnits; RangeCheck is not counted.
    auto step = [&](int32_t result) {
        status = result;
        return status == Status::Success && (status = Progress(++done)) == Status::Success;
    };
    // Both pages are erased first, so the text lands on blank flash. Erasing current again must
    // then blank the text if the page really reaches that far.
    if (!step(ErasePage(current)) || !step(ErasePage(next)) ||
        !step(m_linker.Write(textAt, {BoundaryText(), length})) || !step(ErasePage(current)) ||
        !step(m_linker.Read(textAt, {m_readBuffer.data(), length}))) {
        return status;
    }
    // Every byte of the text is logged next to what was read, before the test fails.
    if (std::any_of(m_readBuffer.begin(), m_readBuffer.begin() + length, [](uint8_t b) { return b != kErased; })) {
        EngineLog::Message("Sector definition for page %d as defined by .qcf file appears wrong (too large)",
                           static_cast<int>(page));
        for (uint32_t index = 0; index < length; ++index) {
            EngineLog::Message("Wrote: %x Read %x", BoundaryText()[index], m_readBuffer[index]);
        }
        return Status::DiagSectorTooLarge;
    }
    // The text is written again and only next is erased. If all of current then reads blank,
    // erasing next also wiped current.
    if (!step(m_linker.Write(textAt, {BoundaryText(), length})) || !step(ErasePage(next))) {
        return status;
    }
    uint16_t blank = 0;
    status = m_linker.RangeCheck(current.start, current.size, podlink::kRangeCheckErased, blank);
    if (status != Status::Success) {
        return status;
    }
    if (blank == kErased) {
        EngineLog::Message("Sector definition for page %d as defined by .qcf file appears wrong (too small)",
                           static_cast<int>(page));
        return Status::DiagSectorTooSmall;
    }
    return Status::Success;
}

// Full checks count kBoundaryUnits per page and overlap-only checks count one per page. The total
// counts every page, but the loop stops one page short because the last page has no successor to
// compare with.
int DiagTests::CheckSegmentBoundaries(BoundaryChecks checks) {
    const bool fullChecks = checks == BoundaryChecks::Full;
    m_host.SectionText("--- Testing segment boundaries ---");
    const FlashSectorList* pages = Pages();
    const size_t count = pages != nullptr ? pages->sectors.size() : 0;
    m_host.SetMinorTotal(count * (fullChecks ? kBoundaryUnits : 1));
    uint64_t done = 0;
    // With zero or one page the loop does not run and the test passes; writing page + 1 < count
    // also avoids underflow on an empty list.
    for (size_t page = 0; page + 1 < count; ++page) {
        EngineLog::Message("Checking page %d", static_cast<int>(page));
        if (fullChecks) {
            // In full mode the erase checks of a page run before its overlap check, so they also
            // run on pages that overlap.
            const int32_t status = CheckPageEdges(*pages, page, done);
            if (status != Status::Success) {
                return status;
            }
        }
        // An overlap means page p's last byte is at or past the start of p + 1. Example: {0,
        // 0x10000} followed by a page starting at 0xF000 gives 0xFFFF >= 0xF000. Only neighbours
        // are compared, and gaps between pages pass.
        if (LastOf(pages->sectors[page]) >= pages->sectors[page + 1].start) {
            EngineLog::Message(
                "Sector definition for page %d as defined by .qcf file appears wrong (overlaps prior "
                "segment)",
                static_cast<int>(page + 1));
            return Status::DiagSectorOverlap;
        }
        if (!fullChecks) {
            if (const int32_t status = Progress(++done); status != Status::Success) {
                return status;
            }
        }
    }
    return Status::Success;
}

// ---- address and data lines -----------------------------------------------------

// Each address of the walk gets the next pattern byte, on a freshly erased
// page: an address line that is stuck or shorted makes two addresses one, so
// that a later one finds its byte programmed already or the verify finds the
// wrong byte.
int DiagTests::WritePattern(uint8_t key) {
    // The table is kept for VerifyPattern, including the one CyclePower runs, to compare with
    // later.
    m_pattern = DiagPatterns::PatternTable(key);
    const std::vector<DiagPatterns::Visit> walk = DiagPatterns::PatternWalk(ChipSize());
    m_host.SetMinorTotal(2 * DiagPatterns::AddressLines(ChipSize()));
    // A page is erased only when a visit's page differs from the previous visit's page, so
    // consecutive visits inside one page keep each other's bytes.
    int lastErased = -1;
    size_t index = 0;
    for (const DiagPatterns::Visit& visit : walk) {
        const bool firstPhase = visit.phase == DiagPatterns::Phase::First;
        int pageIndex = -1;
        const FlashSector* page = PageAt(visit.address, &pageIndex);
        if (page == nullptr) {
            return Status::DiagAddressNotInPage;
        }
        int32_t status = Status::Success;
        if (pageIndex != lastErased) {
            status = ErasePage(*page);
            lastErased = pageIndex;
        }
        uint8_t byte = 0;
        if (status == Status::Success) {
            status = m_linker.Read(visit.address, {&byte, 1});
        }
        if (status != Status::Success) {
            return status;
        }
        // A byte already programmed right after the page's erase means the erase failed or an
        // earlier write of the walk reached this address through an alias. The phase picks the
        // status.
        if (byte != kErased) {
            EngineLog::Message("Erase failure - page %d", pageIndex);
            return firstPhase ? Status::DiagPatternEraseFailedFirstPhase : Status::DiagPatternEraseFailedSecondPhase;
        }
        // index counts visits and wraps over the 255-byte table, so visit 255 gets byte 0 again.
        // VerifyPattern uses the same index for each visit.
        status = m_linker.Write(visit.address, {&m_pattern[index++ % m_pattern.size()], 1});
        if (status == Status::Success) {
            status = Progress(index);
        }
        if (status != Status::Success) {
            return status;
        }
    }
    return Status::Success;
}

int DiagTests::VerifyPatternAt(uint32_t address, bool firstPhase, size_t index) {
    int pageIndex = -1;
    if (PageAt(address, &pageIndex) == nullptr) {
        return Status::DiagAddressNotInPage;
    }
    uint8_t byte = 0;
    const int32_t status = m_linker.Read(address, {&byte, 1});
    if (status != Status::Success) {
        return status;
    }
    // The bytes line up only if index is the visit's position in the same walk that WritePattern
    // used.
    if (byte != m_pattern[index % m_pattern.size()]) {
        EngineLog::Message("read/Write failure - page %d", pageIndex);
        return firstPhase ? Status::DiagPatternMismatchFirstPhase : Status::DiagPatternMismatchSecondPhase;
    }
    return Status::Success;
}

int DiagTests::VerifyPattern() {
    // The walk is rebuilt from ChipSize, so the chip select and descriptor must be those of the
    // WritePattern that filled m_pattern.
    const std::vector<DiagPatterns::Visit> walk = DiagPatterns::PatternWalk(ChipSize());
    m_host.SetMinorTotal(2 * DiagPatterns::AddressLines(ChipSize()));
    for (size_t index = 0; index < walk.size(); ++index) {
        int32_t status = VerifyPatternAt(walk[index].address, walk[index].phase == DiagPatterns::Phase::First, index);
        if (status == Status::Success) {
            status = Progress(index + 1);
        }
        if (status != Status::Success) {
            return status;
        }
    }
    return Status::Success;
}

// The station's CRC over a block must match the host's: one request reads
// the whole data bus at speed.
int DiagTests::CheckRandomBlock() {
    EngineLog::Message("Starting write data bus test - Pseudo-random block");
    // The block goes to chip address 0. The station computes a CRC over it there, and the host
    // computes its own from the same bytes.
    const std::array<uint8_t, 256> block = DiagPatterns::RandomBlock();
    int32_t status = m_linker.Write(0, block);
    // crc is preloaded with the StatusWord before the range check. The host's CRC is seeded with
    // the StatusWord read again after the check.
    uint16_t crc = m_linker.StatusWord();
    if (status == Status::Success) {
        status = m_linker.RangeCheck(0, static_cast<uint32_t>(block.size()), podlink::kRangeCheckCrc16, crc);
    }
    if (status != Status::Success) {
        return status;
    }
    const uint16_t expected = m_linker.TestCalls().Crc16(block, m_linker.StatusWord());
    return crc == expected ? Status::Success : Status::DiagCrcMismatch;
}

int DiagTests::CheckDataBus() {
    EngineLog::Message("Starting write data bus test - walking zeroes");
    const std::array<uint8_t, 8> zeroes = DiagPatterns::WalkingZeroes();
    // Eight bytes go to address 0 and are read back into m_readBuffer; any bit that does not come
    // back as written fails the test.
    int32_t status = m_linker.Write(0, zeroes);
    if (status == Status::Success) {
        status = m_linker.Read(0, {m_readBuffer.data(), zeroes.size()});
    }
    if (status != Status::Success) {
        return status;
    }
    if (!std::equal(zeroes.begin(), zeroes.end(), m_readBuffer.begin())) {
        return Status::DiagWalkingZeroesMismatch;
    }
    EngineLog::Message("Write Verified!");
    return Status::Success;
}

// On an erased chip a zero goes to each address of the walk; the sum of the
// whole chip then tells how many distinct bytes were programmed. Lines that
// are stuck or shorted alias addresses and leave fewer.
int DiagTests::CheckAddressBus() {
    // Without a sector list the test ends before any write.
    const FlashSectorList* pages = Pages();
    if (pages == nullptr) {
        return Status::DiagPatternEraseFailedFirstPhase;
    }
    const uint32_t size = ChipSize();
    const DiagPatterns::AddressBusWalk walk = DiagPatterns::AddressBusWrites(size);
    // Progress counts one unit per zero written and one per page summed.
    m_host.SetMinorTotal(pages->sectors.size() + 2 * DiagPatterns::AddressLines(size));
    uint64_t done = 0;
    const uint8_t zero = 0;
    // Each zero is its own one-byte write, and the first failure or stop ends the list.
    auto writeZeroes = [&](const std::vector<uint32_t>& addresses) {
        for (uint32_t address : addresses) {
            int32_t status = m_linker.Write(address, {&zero, 1});
            if (status == Status::Success) {
                status = Progress(++done);
            }
            if (status != Status::Success) {
                return status;
            }
        }
        return static_cast<int32_t>(Status::Success);
    };
    int32_t status = writeZeroes(walk.first);
    if (status != Status::Success) {
        return status;
    }
    EngineLog::Message("Starting address bus test - walking 0");
    status = writeZeroes(walk.second);
    uint16_t sum = 0;
    // Page sums are added in 16 bits and wrap, the same way ExpectedAddressBusSum wraps. Example:
    // a 0x100000-byte chip with 41 distinct zeros expects (0x100000 - 41) * 0xFF mod 65536.
    for (size_t page = 0; status == Status::Success && page < pages->sectors.size(); ++page) {
        const FlashSector& sector = pages->sectors[page];
        uint16_t pageSum = 0;
        status = m_linker.RangeCheck(sector.start, sector.size, podlink::kRangeCheckByteSum, pageSum);
        sum = static_cast<uint16_t>(sum + pageSum);
        if (status == Status::Success) {
            status = Progress(++done);
        }
    }
    if (status != Status::Success) {
        return status;
    }
    // Aliased addresses leave fewer zeros and so more 0xFF bytes. The expected sum counts only the
    // written addresses that fall inside the pages.
    if (sum != DiagPatterns::ExpectedAddressBusSum(*pages, walk)) {
        EngineLog::Message("address bus test failed - Checksum verification");
        return Status::DiagAddressBusFailed;
    }
    EngineLog::Message("Address Bus Test Passed");
    return Status::Success;
}

// ---- erasing and programming ----------------------------------------------------

int DiagTests::ErasePageZero() {
    const FlashSectorList* pages = Pages();
    if (pages == nullptr || pages->sectors.empty()) {
        return Status::DiagAddressNotInPage;
    }
    // The blank check runs from address 0 over start + size bytes, which is exactly the first page
    // when that page starts at 0.
    const FlashSector& page = pages->sectors.front();
    EngineLog::Message("Starting erase Page %d", 0);
    int32_t status = ErasePage(page);
    uint16_t blank = 0;
    if (status == Status::Success) {
        status = m_linker.RangeCheck(0, LastOf(page) + 1, podlink::kRangeCheckErased, blank);
    }
    if (status != Status::Success) {
        return status;
    }
    if (blank != kErased) {
        return Status::DiagPageZeroNotBlank;
    }
    EngineLog::Message("Erase Page %d Verified", 0);
    return Status::Success;
}

int DiagTests::EraseAll() {
    m_host.SectionText("--- Erasing ---");
    // The linker's callback passes done and total, and both go to the host on every call. The
    // Progress result is not returned from the callback, so a stop request is not seen during the
    // erase.
    return m_linker.EraseAll([this](uint32_t done, uint32_t total) {
        m_host.SetMinorTotal(total);
        Progress(done);
    });
}

int DiagTests::VerifyBlank() {
    EngineLog::Message("Verifying Blank....");
    const FlashSectorList* pages = Pages();
    const size_t count = pages != nullptr ? pages->sectors.size() : 0;
    // One unit per page. With no sector list, count is 0 and the test passes without a check.
    m_host.SetMinorTotal(count);
    for (size_t page = 0; page < count; ++page) {
        const FlashSector& sector = pages->sectors[page];
        uint16_t blank = 0;
        int32_t status = m_linker.RangeCheck(sector.start, sector.size, podlink::kRangeCheckErased, blank);
        if (status == Status::Success && blank != kErased) {
            EngineLog::Message("Blank Verification Failed!");
            return Status::DiagNotBlank;
        }
        if (status == Status::Success) {
            status = Progress(page + 1);
        }
        if (status != Status::Success) {
            return status;
        }
    }
    EngineLog::Message("Verified Blank!");
    return Status::Success;
}

// Every page is erased, programmed with a 4096-byte buffer and summed by the
// station: a page the descriptor names but the chip does not erase or keep
// shows here.
int DiagTests::CheckPageMap() {
    const FlashSectorList* pages = Pages();
    const size_t count = pages != nullptr ? pages->sectors.size() : 0;
    // Each page's erase check, write and sum cover only the buffer's 4096 bytes, so every page
    // needs at least that many.
    const uint32_t length = static_cast<uint32_t>(m_writeBuffer.size());
    m_host.SetMinorTotal(count);
    for (size_t page = 0; page < count; ++page) {
        const FlashSector& sector = pages->sectors[page];
        EngineLog::Message("Starting page map (%d/%d) test", static_cast<int>(page), static_cast<int>(count - 1));
        int32_t status = ErasePage(sector);
        if (status != Status::Success) {
            return status;
        }
        uint16_t check = 0;
        status = m_linker.RangeCheck(sector.start, length, podlink::kRangeCheckErased, check);
        if (status != Status::Success) {
            // A failed blank check reports DiagBlankCheckNotRun, unless it was a stop.
            return Fails(status, Status::DiagBlankCheckNotRun);
        }
        if (check != kErased) {
            EngineLog::Message("Page erase failed");
            return Status::DiagPageEraseFailed;
        }
        status = m_linker.Write(sector.start, m_writeBuffer);
        if (status != Status::Success) {
            EngineLog::Message("Page write failed - error code: %d", status);
            return status;
        }
        status = m_linker.RangeCheck(sector.start, length, podlink::kRangeCheckByteSum, check);
        if (status != Status::Success) {
            return status;
        }
        // The host's byte sum of the buffer, seeded with 0, must equal the station's sum over the
        // bytes just written.
        if (check != m_linker.TestCalls().ByteSum(m_writeBuffer, 0)) {
            EngineLog::Message("Page write failed - checksum verification");
            return Status::DiagPageChecksumMismatch;
        }
        if (status = Progress(page + 1); status != Status::Success) {
            return status;
        }
    }
    return Status::Success;
}

// Reads every block back and compares it with what was written; each
// differing byte is named.
int DiagTests::VerifyBlocks(BlockRound round, uint64_t& done) {
    // The source is rebuilt on each call, so both rounds compare with the same bytes.
    const std::vector<uint8_t> source = DiagPatterns::BlockSource();
    for (const Block& block : kBlocks) {
        const uint8_t* expected = source.data() + block.sourceOffset;
        int32_t status = Status::Success;
        // In the first round each block counts its length twice, once for the write and once after
        // the compare. The second round counts it once, which makes the three units per byte that
        // WriteAndVerifyBlocks sets.
        if (round == BlockRound::WriteAndRead) {
            status = m_linker.Write(block.address, {expected, block.length});
            if (status == Status::Success) {
                status = Progress(done += block.length);
            }
        }
        if (status == Status::Success) {
            status = m_linker.Read(block.address, {m_readBuffer.data(), block.length});
        }
        if (status != Status::Success) {
            return status;
        }
        bool differs = false;
        // Every differing byte is logged with its offset inside the block, not just the first one,
        // before the block fails.
        for (uint32_t offset = 0; offset < block.length; ++offset) {
            if (m_readBuffer[offset] != expected[offset]) {
                EngineLog::Message("Difference at %0X, got %0x expecting %0x", offset, m_readBuffer[offset],
                                   expected[offset]);
                differs = true;
            }
        }
        if (differs) {
            return Status::DiagBlockMismatch;
        }
        if (status = Progress(done += block.length); status != Status::Success) {
            return status;
        }
    }
    return Status::Success;
}

// Blocks written and read back at once, then all read again: a write that
// lands on another block shows in the second round.
int DiagTests::WriteAndVerifyBlocks() {
    // 3 * 16385 = 49155 units.
    m_host.SetMinorTotal(3 * BlockBytes());
    uint64_t done = 0;
    int32_t status = VerifyBlocks(BlockRound::WriteAndRead, done);
    // The second round runs only after every block of the first round matched.
    if (status == Status::Success) {
        status = VerifyBlocks(BlockRound::ReadAgain, done);
    }
    return status;
}
