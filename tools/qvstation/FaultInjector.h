#pragma once

#include "LineFaults.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <vector>

// Seeded, repeatable faults for reliability and diagnostics tests. The same
// seed and the same requests give the same faults on every run.
namespace qvstation {

class FaultInjector {
public:
    // The most cells of a chip that can be made to stop erasing.
    static constexpr uint32_t kMaxEraseLeftovers = 4096;

    void Seed(uint32_t seed) { m_random.seed(seed); }
    // The next count programmed bytes are acknowledged but not written.
    void LoseWrites(uint32_t count) { m_lostWrites = count; }
    // The next count read requests each get one single-bit error.
    void FlipReads(uint32_t count) { m_flips = count; }
    // The lines of a chip select, to make faulty.
    LineFaults& LinesOf(uint16_t chipSelect) { return m_lines[chipSelect]; }
    // Count bytes of the chip select stop erasing: from the address on when
    // one is given, else at places drawn from the seed within what the next
    // erase covers. Every erase from then on leaves them programmed, as worn
    // cells stay, until cleared: the diagnostics erase a page several times
    // before they read it blank, so a fault that lasted one erase would be
    // wiped before any test could see it.
    void LeaveAfterErase(uint16_t chipSelect, uint32_t count, std::optional<uint32_t> address);
    // The request (a wire command) answers the status without being carried
    // out, for the next count requests, or until cleared when count is 0.
    void AnswerStatus(uint8_t command, int32_t status, uint32_t count);
    // The station's checksums (range check modes 1 and 2) of every range of
    // the chip select that holds the address come back wrong, for the next
    // count such checks, or until cleared when count is 0: a station whose
    // word on one sector cannot be trusted.
    void LieAboutRange(uint16_t chipSelect, uint32_t address, uint32_t count);
    void Clear();

    // True when the byte about to be programmed is to be lost.
    bool TakeLostWrite();
    // Flips one bit of the data, at a position drawn from the seed, while
    // flips remain.
    void CorruptRead(std::span<uint8_t> data);
    // The chip select's line faults, or nullptr when its lines are sound.
    const LineFaults* FaultyLines(uint16_t chipSelect) const;
    // The chip offsets an erase of [offset, offset + length) leaves
    // programmed; empty when no erase fault is set.
    std::vector<uint32_t> EraseLeftovers(uint16_t chipSelect, uint32_t offset, uint32_t length);
    // The status the request answers instead of running, if one is due.
    std::optional<int32_t> TakeStatus(uint8_t command);
    // The checksum the station answers for [offset, offset + length) of the
    // chip select: value, or a wrong one while a lie covers the range.
    uint16_t RangeCheckAnswer(uint16_t chipSelect, uint32_t offset, uint32_t length, uint16_t value);

    uint32_t LostWritesLeft() const { return m_lostWrites; }
    uint32_t FlipsLeft() const { return m_flips; }

private:
    struct EraseFault {
        uint32_t count = 0;
        std::vector<uint32_t> cells; // sorted; drawn at the first erase when empty
    };
    struct RangeLie {
        uint16_t chipSelect = 0;
        uint32_t address = 0;
        uint32_t left = 0; // 0: until cleared
    };
    struct StatusFault {
        int32_t status = 0;
        uint32_t left = 0; // 0: until cleared
    };

    std::vector<uint32_t> DrawPlaces(uint32_t offset, uint32_t length, uint32_t count);

    std::mt19937 m_random{0};
    uint32_t m_lostWrites = 0;
    uint32_t m_flips = 0;
    std::map<uint16_t, LineFaults> m_lines;
    std::map<uint16_t, EraseFault> m_erases;
    std::map<uint8_t, StatusFault> m_statuses;
    std::optional<RangeLie> m_rangeLie;
};

} // namespace qvstation
