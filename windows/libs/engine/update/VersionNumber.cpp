/*
 * Turns version texts into lists of numbers and compares them. Parts reads each run of digits and
 * takes any single other character as a separator; IsLower compares the lists place by place over
 * their common length.
 */
#include "engine/update/VersionNumber.h"

#include <algorithm>
#include <limits>

std::vector<uint64_t> VersionNumber::Parts(const std::string& text) {
    constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
    std::vector<uint64_t> parts;
    size_t at = 0;
    while (at < text.size()) {
        uint64_t value = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
            // Saturating step: value*10+digit would pass the uint64 maximum exactly when value
            // exceeds (max-digit)/10, and from then on the number stays at the maximum.
            value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
        }
        parts.push_back(value);
        // Skips one separator only, so "2..1" gives 2, 0, 1 and a trailing "2." gives just 2.
        ++at; // the separator
    }
    return parts;
}

bool VersionNumber::IsLower(const std::string& entry, const std::string& engine) {
    const std::vector<uint64_t> entryParts = Parts(entry);
    const std::vector<uint64_t> engineParts = Parts(engine);
    const size_t common = std::min(entryParts.size(), engineParts.size());
    for (size_t place = 0; place < common; ++place) {
        if (entryParts[place] != engineParts[place])
            return entryParts[place] < engineParts[place];
    }
    // Equal over every common place, or no common place at all as for "", so not lower.
    return false;
}
