#pragma once

#include "utils/UtilsExport.h"

#include <cstdint>
#include <ctime>

// One queued log line: the hooks it goes to, its text (at most 256
// characters) and the time it was made.
class QV_UTILS_API CLogMessage {
public:
    static constexpr int kMaximumText = 256;

    CLogMessage(int mask, const char* text);

    // True when the text is shorter than 256 characters and all printable.
    bool validate() const;

    uint32_t mask;
    char text[kMaximumText + 1];
    time_t time;
    CLogMessage* next = nullptr; // link of the log queue
};
