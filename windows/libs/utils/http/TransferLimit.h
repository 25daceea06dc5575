#pragma once

#include "utils/UtilsExport.h"

#include <cstdint>
#include <deque>
#include <string>

class Clock;

// How long a server may take, for the http objects that are given one
// (http::limitBy): a deadline for everything fetched until it is cleared, and
// a minimum rate for each body once its first byte came. A server that
// drips a document or a file a byte at a time would otherwise hold its
// caller for as long as it likes: the stall limit lets anything through that
// sends a byte a second.
//
// The rules go by the clock given, so that tests drive the time instead of
// waiting for it. Used on the requesting thread only (the clock may be moved
// by another).
class QV_UTILS_API TransferLimit {
public:
    struct Rate {
        uint64_t bytesPerSecond = 0; // 0: no minimum
        uint64_t windowSeconds = 0;
    };

    // The shipped minimum rate of downloads: 1 KiB a second, averaged over 30 s.
    static constexpr Rate kDefaultRate{1024, 30};

    explicit TransferLimit(Clock& clock);

    // Every request from now on must have ended by this many seconds from
    // now (0: no deadline).
    void SetDeadline(uint64_t seconds);
    // Each body, from its first byte on, must bring at least the rate's
    // bytes per second, averaged over every stretch of the rate's window.
    void SetMinimumRate(Rate rate);
    // The minimum rate of the settings "minimum-download-rate" (bytes a
    // second, 0: none) and "minimum-download-rate-window" (seconds), the
    // shipped rate where one is missing.
    static Rate ConfiguredRate();

    // The http object: a request begins (the rate counts afresh), and its
    // transfer has received this many body bytes so far. True once the
    // request must end; Reason() says why, for the log.
    void RequestBegins();
    bool Exceeded(uint64_t bodyBytes);
    bool Tripped() const { return !m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }

private:
    struct Sample {
        uint64_t ms;
        uint64_t bytes;
    };

    bool TooSlow(uint64_t now, uint64_t bodyBytes);

    Clock& m_clock;
    uint64_t m_deadlineMs = 0; // 0: none
    uint64_t m_deadlineSeconds = 0;
    Rate m_rate;
    // The body's progress at some moments of the last window and a little
    // before it, oldest first.
    std::deque<Sample> m_samples;
    std::string m_reason;
};
