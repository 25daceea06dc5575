#include "FaultInjector.h"

#include <algorithm>

namespace qvstation {

void FaultInjector::Clear() {
    m_lostWrites = 0;
    m_flips = 0;
    m_lines.clear();
    m_erases.clear();
    m_statuses.clear();
    m_rangeLie.reset();
}

void FaultInjector::LeaveAfterErase(uint16_t chipSelect, uint32_t count, std::optional<uint32_t> address) {
    EraseFault fault{std::min(count, kMaxEraseLeftovers), {}};
    for (uint64_t place = address.value_or(0); address && fault.cells.size() < fault.count; ++place) {
        fault.cells.push_back(static_cast<uint32_t>(place));
    }
    m_erases[chipSelect] = std::move(fault);
}

void FaultInjector::AnswerStatus(uint8_t command, int32_t status, uint32_t count) {
    m_statuses[command] = StatusFault{status, count};
}

void FaultInjector::LieAboutRange(uint16_t chipSelect, uint32_t address, uint32_t count) {
    m_rangeLie = RangeLie{chipSelect, address, count};
}

// The lie changes both sums, whichever was asked: a differing sector cannot
// be made to look like the wanted one, but a sector that holds it looks
// changed, and written bytes look as if they did not take.
uint16_t FaultInjector::RangeCheckAnswer(uint16_t chipSelect, uint32_t offset, uint32_t length, uint16_t value) {
    if (!m_rangeLie || m_rangeLie->chipSelect != chipSelect || m_rangeLie->address < offset ||
        m_rangeLie->address - offset >= length) {
        return value;
    }
    if (m_rangeLie->left > 0 && --m_rangeLie->left == 0) {
        m_rangeLie.reset();
    }
    return static_cast<uint16_t>(value ^ 0x5A5A);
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

const LineFaults* FaultInjector::FaultyLines(uint16_t chipSelect) const {
    const auto found = m_lines.find(chipSelect);
    return found != m_lines.end() && found->second.Any() ? &found->second : nullptr;
}

std::vector<uint32_t> FaultInjector::DrawPlaces(uint32_t offset, uint32_t length, uint32_t count) {
    // Distinct places, so that the count of bytes left is the count asked
    // for; drawn in order of the seed, then sorted so that an erase finds
    // the ones in its range at once.
    std::vector<uint32_t> places;
    std::uniform_int_distribution<uint32_t> position(0, length - 1);
    while (places.size() < std::min(count, length)) {
        const uint32_t place = offset + position(m_random);
        if (std::find(places.begin(), places.end(), place) == places.end()) {
            places.push_back(place);
        }
    }
    std::sort(places.begin(), places.end());
    return places;
}

std::vector<uint32_t> FaultInjector::EraseLeftovers(uint16_t chipSelect, uint32_t offset, uint32_t length) {
    const auto found = m_erases.find(chipSelect);
    if (found == m_erases.end() || length == 0) {
        return {};
    }
    EraseFault& fault = found->second;
    if (fault.cells.empty()) {
        fault.cells = DrawPlaces(offset, length, fault.count);
    }
    const auto first = std::lower_bound(fault.cells.begin(), fault.cells.end(), offset);
    const auto last = std::lower_bound(first, fault.cells.end(), uint64_t{offset} + length);
    return std::vector<uint32_t>(first, last);
}

std::optional<int32_t> FaultInjector::TakeStatus(uint8_t command) {
    const auto found = m_statuses.find(command);
    if (found == m_statuses.end()) {
        return std::nullopt;
    }
    const int32_t status = found->second.status;
    if (found->second.left > 0 && --found->second.left == 0) {
        m_statuses.erase(found);
    }
    return status;
}

} // namespace qvstation
