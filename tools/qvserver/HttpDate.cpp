/*
 * Formats and parses the one HTTP date form, always in UTC with fixed English day and month names.
 * Parsing accepts only text that the format fully consumes, and it maps the month name back to its
 * index before converting.
 */
#include "HttpDate.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace qvserver {
namespace {

// Fixed English names: the process locale must not change what goes on the wire.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

std::string FormatHttpDate(std::time_t time) {
    std::tm parts{};
    // gmtime_r gives the parts in UTC whatever the process time zone is.
    gmtime_r(&time, &parts);
    char text[40];
    // For example, 784111777 formats as "Sun, 06 Nov 1994 08:49:37 GMT".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                  kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
    char day[4] = {};
    char month[4] = {};
    std::tm parts{};
    int consumed = 0;
    // %n records how many characters were read, so any trailing text fails the length check; the
    // day name is read but never checked against the date.
    if (std::sscanf(text.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d GMT%n", day, &parts.tm_mday, month, &parts.tm_year,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 7 ||
        static_cast<std::size_t>(consumed) != text.size()) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < kMonths.size(); ++index) {
        if (std::strcmp(month, kMonths[index]) == 0) {
            parts.tm_mon = static_cast<int>(index);
            // struct tm counts years from 1900, and timegm reads the parts as UTC.
            parts.tm_year -= 1900;
            return timegm(&parts);
        }
    }
    // An unknown month name gives no date.
    return std::nullopt;
}

} // namespace qvserver
