#include "TestRule.h"

#include <charconv>

namespace qvserver {
namespace {

template <typename Number>
std::optional<Number> ParseNumber(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    auto [position, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || position != end || text.empty())
        return std::nullopt;
    return value;
}

std::optional<Validator> ParseValidator(const std::string& text) {
    if (text == "on")
        return Validator::Sent;
    if (text == "off")
        return Validator::Withheld;
    return std::nullopt;
}

} // namespace

bool TestRule::Apply(const std::string& key, const std::string& value) {
    if (key == "cut") {
        auto bytes = ParseNumber<std::uint64_t>(value);
        if (!bytes)
            return false;
        cutAfterBytes = bytes;
    } else if (key == "delay" || key == "stall") {
        auto milliseconds = ParseNumber<std::uint32_t>(value);
        if (!milliseconds)
            return false;
        (key == "delay" ? delayMilliseconds : stallMilliseconds) = *milliseconds;
    } else if (key == "status") {
        auto status = ParseNumber<int>(value);
        if (!status || *status < 100 || *status > 599)
            return false;
        forcedStatus = status;
    } else if (key == "range") {
        if (value.find('-') == std::string::npos)
            return false;
        forcedRange = value;
    } else if (key == "answer") {
        if (value.empty())
            return false;
        answerFile = value;
    } else if (key == "etag" || key == "last-modified") {
        auto validator = ParseValidator(value);
        if (!validator)
            return false;
        (key == "etag" ? entityTag : lastModified) = *validator;
    } else if (key == "content-range") {
        auto sent = ParseValidator(value);
        if (!sent)
            return false;
        contentRange = *sent;
    } else if (key == "not-modified") {
        if (value != "always")
            return false;
        alwaysNotModified = true;
    } else {
        return false;
    }
    return true;
}

} // namespace qvserver
