#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>
#include <functional>

class Clock;

// The seconds an operation of the flash task has left, from what was
// measured rather than from a guess:
// - the station's pace counts from the end of the first transfer after the
//   start (an erase before it is over by then), over the bytes done since;
// - when the bytes to write arrive from a download, the download's pace
//   counts too: the work cannot end before the last byte has come, so the
//   slower of the two sides decides.
// Until the station's pace is known the answer is -1 (nothing to tell); it
// is 0 only once every byte is done, and at least 1 second before.
//
// Not locked: its owner serialises the calls.
class QV_ENGINE_API TimeLeftEstimate {
public:
    // The image bytes that have arrived so far.
    using Supply = std::function<uint64_t()>;

    explicit TimeLeftEstimate(Clock& clock);

    // Counts from nothing done towards total bytes, with no supply.
    void Begin(uint64_t total);
    void SetTotal(uint64_t total);
    // Where the bytes come from, looked at on every estimate; empty when
    // they are all at hand (a file).
    void SetSupply(Supply supply);
    // done bytes of the total are done by the station now.
    void Done(uint64_t done);
    int SecondsLeft();

private:
    // A running count and when it was first seen, to tell a pace.
    struct Pace {
        bool started = false;
        uint64_t firstMs = 0;
        uint64_t firstBytes = 0;
        void See(uint64_t bytes, uint64_t nowMs);
        // The milliseconds the bytes still to come take at the pace seen so
        // far; negative while no pace is known.
        double MsFor(uint64_t left, uint64_t bytes, uint64_t nowMs) const;
    };

    double SupplyMsLeft(uint64_t nowMs);

    Clock& m_clock;
    uint64_t m_total = 0;
    uint64_t m_done = 0;
    Pace m_station;
    Pace m_download;
    Supply m_supply;
    int m_lastShown = -1;
};
