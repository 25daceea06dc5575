#pragma once

#include <cstdint>
#include <random>
#include <span>

// Seeded, repeatable faults for reliability tests. The same seed and the same
// requests give the same faults on every run.
namespace qvstation {

class FaultInjector {
public:
    void Seed(uint32_t seed) { m_random.seed(seed); }
    // The next count programmed bytes are acknowledged but not written.
    void LoseWrites(uint32_t count) { m_lostWrites = count; }
    // The next count read requests each get one single-bit error.
    void FlipReads(uint32_t count) { m_flips = count; }
    void Clear();

    // True when the byte about to be programmed is to be lost.
    bool TakeLostWrite();
    // Flips one bit of the data, at a position drawn from the seed, while
    // flips remain.
    void CorruptRead(std::span<uint8_t> data);

    uint32_t LostWritesLeft() const { return m_lostWrites; }
    uint32_t FlipsLeft() const { return m_flips; }

private:
    std::mt19937 m_random{0};
    uint32_t m_lostWrites = 0;
    uint32_t m_flips = 0;
};

} // namespace qvstation
