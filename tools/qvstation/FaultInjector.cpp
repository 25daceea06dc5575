#include "FaultInjector.h"

namespace qvstation {

void FaultInjector::Clear() {
    m_lostWrites = 0;
    m_flips = 0;
}

bool FaultInjector::TakeLostWrite() {
    if (m_lostWrites == 0) {
        return false;
    }
    --m_lostWrites;
    return true;
}

void FaultInjector::CorruptRead(std::span<uint8_t> data) {
    if (m_flips == 0 || data.empty()) {
        return;
    }
    --m_flips;
    std::uniform_int_distribution<size_t> position(0, data.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    const size_t index = position(m_random);
    data[index] = static_cast<uint8_t>(data[index] ^ (1u << bit(m_random)));
}

} // namespace qvstation
