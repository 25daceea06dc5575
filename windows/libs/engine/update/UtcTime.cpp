/*
 * Converts between seconds since 1970 and the one UTC form "YYYY-MM-DDTHH:MM:SSZ". Parse checks
 * every character against the shape, then range-checks each field, days of the month included,
 * before timegm; Format goes back through gmtime_r.
 */
#include "engine/update/UtcTime.h"

#include <cstdio>
#include <ctime>

namespace {

// "YYYY-MM-DDTHH:MM:SSZ": where each digit stands.
constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
constexpr size_t kLength = sizeof kShape - 1;

int number(const std::string& text, size_t at, size_t digits) {
    int value = 0;
    for (size_t index = at; index < at + digits; ++index)
        value = value * 10 + (text[index] - '0');
    return value;
}

bool isLeap(int year) {
    // 1900 is not a leap year (divisible by 100) but 2000 is (by 400), so February 2000 has 29
    // days.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

} // namespace

bool UtcTime::Parse(const std::string& text, int64_t& seconds) {
    if (text.size() != kLength)
        return false;
    for (size_t index = 0; index < kLength; ++index) {
        const bool digit = text[index] >= '0' && text[index] <= '9';
        if (kShape[index] == 'd' ? !digit : text[index] != kShape[index])
            return false;
    }
    std::tm parts{};
    parts.tm_year = number(text, 0, 4) - 1900;
    parts.tm_mon = number(text, 5, 2) - 1;
    parts.tm_mday = number(text, 8, 2);
    parts.tm_hour = number(text, 11, 2);
    parts.tm_min = number(text, 14, 2);
    parts.tm_sec = number(text, 17, 2);
    const int year = parts.tm_year + 1900;
    // A second of 60 is refused, and "2025-02-29T00:00:00Z" fails because 2025 is not a leap year.
    if (year < 1970 || parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 ||
        parts.tm_mday > daysIn(year, parts.tm_mon + 1) || parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 59)
        return false;
    seconds = static_cast<int64_t>(timegm(&parts));
    return true;
}

std::string UtcTime::Format(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    // Room for any year the type can hold, not only four digits.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}
