#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The lines between the station and one chip select, as a damaged cartridge
// has them: an address or data line stuck at a level, two address lines
// shorted together. The fault sits on the bus, so it acts on every cycle in
// both directions, the chip's command cycles included, as on the hardware:
// a stuck line under the unlock addresses or in the command codes leaves the
// chip unable to take its commands, a high address line makes two halves of
// the chip alias.
namespace qvstation {

class LineFaults {
public:
    // The station drives 24 address lines (A0 to A23) and 8 data lines.
    static constexpr uint32_t kAddressLines = 24;
    static constexpr uint32_t kDataLines = 8;

    // The address line is held low (high false) or high.
    void StickAddress(uint32_t line, bool high);
    // The two address lines are shorted. A line driven low pulls the other
    // down with it (wired-AND): both carry the AND of the two.
    void ShortAddresses(uint32_t first, uint32_t second);
    // The data line is held low or high, for reads and writes alike.
    void StickData(uint32_t bit, bool high);

    bool Any() const;
    // The address the chip sees when the station drives this one. Shorts
    // first, then stuck lines: a line tied to a supply rail wins.
    uint32_t Address(uint32_t address) const;
    // The byte that crosses the bus, either way.
    uint8_t Data(uint8_t value) const;

private:
    uint32_t ApplyShorts(uint32_t address) const;

    uint32_t m_addressLow = 0;
    uint32_t m_addressHigh = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_shorts; // pairs of line masks
    uint8_t m_dataLow = 0;
    uint8_t m_dataHigh = 0;
};

} // namespace qvstation
