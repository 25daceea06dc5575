#pragma once

#include "utils/UtilsExport.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// One queued log line: the hooks it goes to, its text and the time it was
// made. A line is kept whole up to kMaximumText bytes; a longer one (a
// runaway value, never a path or an address of normal length) is cut there,
// at the start of a character, and ends with a marker that says how much was
// left out, so that no cut line passes for a whole one.
class QV_UTILS_API CLogMessage {
public:
    static constexpr size_t kMaximumText = 16384;
    // The longest line validate() accepts as a short, plain one.
    static constexpr size_t kShortLine = 255;

    CLogMessage(int mask, const char* text);

    // A printf-style line formatted whole, whatever its length; empty with a
    // note when the format cannot be applied. Does not consume arguments.
    static std::string Format(const char* format, va_list arguments);
    // The text as it is kept: whole, or cut with the marker.
    static std::string Kept(const char* text);
    // True when the text is at most kShortLine characters, all printable.
    bool validate() const;

    uint32_t mask;
    std::string text;
    time_t time;
    CLogMessage* next = nullptr; // link of the log queue
};
