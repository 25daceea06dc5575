/*
 * Turns one key=value setting into a change of a TestRule through a table of setters, each of
 * which parses its value and writes its field only when the value is well-formed. Numeric and
 * on/off values share small parsers and setter builders. Settings for the server message create
 * the rule's message on first use and then fill it in.
 */
#include "TestRule.h"

#include <charconv>
#include <functional>
#include <map>

namespace qvserver {
namespace {

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    // from_chars must consume the whole text: "12a" leaves text unread, an empty text is refused,
    // and for unsigned types a leading minus does not parse.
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

// "MS@OFFSET"
std::optional<TestRule::Pause> ParsePause(const std::string& text) {
    // "250@4096" gives a 250 ms pause at offset 4096; without '@', or with either side empty or
    // not a number, there is no pause.
    auto at = text.find('@');
    if (at == std::string::npos)
        return std::nullopt;
    auto milliseconds = ParseNumber<std::uint32_t>(std::string_view(text).substr(0, at));
    auto offset = ParseNumber<std::uint64_t>(std::string_view(text).substr(at + 1));
    if (!milliseconds || !offset)
        return std::nullopt;
    return TestRule::Pause{*milliseconds, *offset};
}

using Setter = std::function<bool(TestRule&, const std::string&)>;

template <typename Number, typename Field>
Setter NumberInto(Field TestRule::*field) {
    // The member pointer lets one builder serve every plain numeric field; a bad value leaves the
    // field as it was.
    return [field](TestRule& rule, const std::string& value) {
        auto number = ParseNumber<Number>(value);
        if (number)
            rule.*field = *number;
        return number.has_value();
    };
}

Setter ValidatorInto(Validator TestRule::*field) {
    return [field](TestRule& rule, const std::string& value) {
        auto validator = ParseValidator(value);
        if (validator)
            rule.*field = *validator;
        return validator.has_value();
    };
}

ServerMessage& MessageOf(TestRule& rule) {
    // The first message setting creates an empty message that later settings add to, so a keyword
    // or a url alone is enough for the rule to carry one.
    if (!rule.message)
        rule.message.emplace();
    return *rule.message;
}

// Any text, even empty, is a url: an empty address is a case clients must survive.
Setter UrlOfType(const char* type) {
    return [type](TestRule& rule, const std::string& value) {
        MessageOf(rule).SetUrl(type, value);
        return true;
    };
}

const std::map<std::string, Setter, std::less<>>& Setters() {
    // Built once, on first use, and only read afterwards, so server threads share it without a
    // lock.
    static const std::map<std::string, Setter, std::less<>> kSetters = {
        {"first", NumberInto<std::uint64_t>(&TestRule::firstRequests)},
        {"cut", NumberInto<std::uint64_t>(&TestRule::cutAfterBytes)},
        {"end", NumberInto<std::uint64_t>(&TestRule::endAfterBytes)},
        {"flip", NumberInto<std::uint64_t>(&TestRule::flipOffset)},
        {"delay", NumberInto<std::uint32_t>(&TestRule::delayMilliseconds)},
        {"stall", NumberInto<std::uint32_t>(&TestRule::stallMilliseconds)},
        {"throttle",
         [](TestRule& rule, const std::string& value) {
             auto rate = ParseNumber<std::uint64_t>(value);
             // A rate of 0 is refused rather than stored, so a stored throttle always has a
             // positive rate.
             if (!rate || *rate == 0)
                 return false;
             rule.throttleBytesPerSecond = rate;
             return true;
         }},
        {"pause",
         [](TestRule& rule, const std::string& value) {
             auto pause = ParsePause(value);
             if (pause)
                 rule.pause = pause;
             return pause.has_value();
         }},
        {"chunked",
         [](TestRule& rule, const std::string& value) {
             // Only the exact words on and off count; in the rules file a bare "chunked" arrives
             // here as on.
             if (value != "on" && value != "off")
                 return false;
             rule.chunked = value == "on";
             return true;
         }},
        {"status",
         [](TestRule& rule, const std::string& value) {
             auto status = ParseNumber<int>(value);
             // Limited to the HTTP range 100 to 599: "200" passes, while "99" and "600" are
             // refused.
             if (!status || *status < 100 || *status > 599)
                 return false;
             rule.forcedStatus = status;
             return true;
         }},
        {"range",
         [](TestRule& rule, const std::string& value) {
             // The only check is for a dash, so "5-9" and "100-" pass and the text is stored as
             // given.
             if (value.find('-') == std::string::npos)
                 return false;
             rule.forcedRange = value;
             return true;
         }},
        {"answer",
         [](TestRule& rule, const std::string& value) {
             if (value.empty())
                 return false;
             rule.answerFile = value;
             return true;
         }},
        {"etag", ValidatorInto(&TestRule::entityTag)},
        {"last-modified", ValidatorInto(&TestRule::lastModified)},
        {"content-range", ValidatorInto(&TestRule::contentRange)},
        {"not-modified",
         [](TestRule& rule, const std::string& value) {
             // The one accepted value is "always", which turns the flag on; no value turns it off.
             if (value != "always")
                 return false;
             rule.alwaysNotModified = true;
             return true;
         }},
        {"keyword",
         [](TestRule& rule, const std::string& value) {
             // Any text, the empty one included, becomes the keyword.
             MessageOf(rule).SetKeyword(value);
             return true;
         }},
        {"cartsize",
         [](TestRule& rule, const std::string& value) {
             // The type is signed, so a negative size parses and is stored.
             auto bytes = ParseNumber<std::int64_t>(value);
             if (bytes)
                 MessageOf(rule).SetCartSize(*bytes);
             return bytes.has_value();
         }},
        {"zpk", UrlOfType("zpk")},
        {"success", UrlOfType("success")},
        {"error", UrlOfType("error")},
        {"log", UrlOfType("log")},
    };
    return kSetters;
}

} // namespace

// An unknown key returns false before any setter runs, so the rule stays unchanged.
bool TestRule::Apply(const std::string& key, const std::string& value) {
    auto setter = Setters().find(key);
    if (setter == Setters().end())
        return false;
    // Each setter changes the rule only when its value is well-formed.
    return setter->second(*this, value);
}

} // namespace qvserver
