/*
 * Models damaged lines as masks: stuck lines as force-low and force-high masks, and shorts as
 * pairs of one-bit line masks. They are applied to each address and data byte crossing the bus.
 */
#include "LineFaults.h"

namespace qvstation {

void LineFaults::StickAddress(uint32_t line, bool high) {
    const uint32_t mask = 1u << line;
    // Setting one level clears the other, so the last stick of a line wins.
    m_addressLow = high ? m_addressLow & ~mask : m_addressLow | mask;
    m_addressHigh = high ? m_addressHigh | mask : m_addressHigh & ~mask;
}

void LineFaults::ShortAddresses(uint32_t first, uint32_t second) {
    m_shorts.emplace_back(1u << first, 1u << second);
}

void LineFaults::StickData(uint32_t bit, bool high) {
    const auto mask = static_cast<uint8_t>(1u << bit);
    m_dataLow = static_cast<uint8_t>(high ? m_dataLow & ~mask : m_dataLow | mask);
    m_dataHigh = static_cast<uint8_t>(high ? m_dataHigh | mask : m_dataHigh & ~mask);
}

bool LineFaults::Any() const {
    return m_addressLow != 0 || m_addressHigh != 0 || !m_shorts.empty() || m_dataLow != 0 || m_dataHigh != 0;
}

uint32_t LineFaults::ApplyShorts(uint32_t address) const {
    // Shorts that share a line form a chain; a low level travels along it,
    // one short per pass at most.
    for (std::size_t pass = 0; pass < m_shorts.size(); ++pass) {
        // Each pair that is not both high is pulled low. Passes repeat, at most once per short,
        // until nothing changes: shorts (A0,A1), (A1,A2), (A2,A3) with A0 to A2 high need three
        // passes to reach 0.
        bool changed = false;
        for (const auto& [first, second] : m_shorts) {
            const bool bothHigh = (address & first) != 0 && (address & second) != 0;
            if (!bothHigh && (address & (first | second)) != 0) {
                address &= ~(first | second);
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
    }
    return address;
}

uint32_t LineFaults::Address(uint32_t address) const {
    return (ApplyShorts(address) & ~m_addressLow) | m_addressHigh;
}

uint8_t LineFaults::Data(uint8_t value) const {
    // A low mask of 0x01 and a high mask of 0x80 turn 0x41 into 0xC0.
    return static_cast<uint8_t>((value & ~m_dataLow) | m_dataHigh);
}

} // namespace qvstation
