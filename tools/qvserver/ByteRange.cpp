/*
 * Turns a Range header into one byte range within a body of the given size. A missing "bytes="
 * prefix, several ranges or a bad number falls back to the whole body. A range starting at or past
 * the end is unsatisfiable, and an end past the body is clipped to the last byte.
 */
#include "ByteRange.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace qvserver {
namespace {

std::optional<std::uint64_t> ParseOffset(std::string_view text) {
    std::uint64_t value = 0;
    auto [position, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "", "12a" and "+5" are all refused.
    if (text.empty() || error != std::errc() || position != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

ByteRange ByteRange::Parse(const std::string& header, std::uint64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    std::string_view ranges(header);
    if (!ranges.starts_with(kUnit))
        return {};
    ranges.remove_prefix(kUnit.size());
    auto dash = ranges.find('-');
    if (dash == std::string_view::npos || ranges.find(',') != std::string_view::npos)
        return {};

    std::string_view firstText = ranges.substr(0, dash);
    std::string_view lastText = ranges.substr(dash + 1);
    if (firstText.empty()) {
        // "-n": the last n bytes.
        auto suffix = ParseOffset(lastText);
        if (!suffix)
            return {};
        // "-0" asks for nothing, and an empty body has no last bytes to give.
        if (*suffix == 0 || size == 0)
            return {Kind::Unsatisfiable};
        // Size 100 with "-30" gives 70..99; "-500" asks for more than there is and gives 0..99.
        return {Kind::Part, size - std::min(*suffix, size), size - 1};
    }
    auto first = ParseOffset(firstText);
    if (!first)
        return {};
    // With size 0 this stays 0, but the check below then finds first >= 0 and answers
    // unsatisfiable.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!lastText.empty()) {
        auto requestedLast = ParseOffset(lastText);
        // A range that ends before it starts is malformed and gives the whole body, not 416.
        if (!requestedLast || *requestedLast < *first)
            return {};
        last = std::min(*requestedLast, last);
    }
    // "bytes=100-" against 100 bytes starts one past the last byte, 99.
    if (*first >= size)
        return {Kind::Unsatisfiable};
    return {Kind::Part, *first, last};
}

} // namespace qvserver
