#pragma once

#include "engine/core/EngineExport.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class Clock;

// Tells how far an erase has come while the station is busy with it: a chip
// erase is one request that takes seconds (minutes for a large cartridge),
// during which the flash thread waits for the station and can say nothing.
//
// The erase goes in units (chips, or sectors where a chip has no chip
// erase); Step tells when one is done. Each unit is expected to take the
// descriptor's figure, or else what the units done so far took on average.
// A thread of its own reports the fraction done and the seconds left a few
// times a second, from Start to Stop; the fraction never runs ahead of the
// unit in progress.
class QV_ENGINE_API EraseTicker {
public:
    // fraction from 0 to 1; secondsLeft -1 while nothing tells.
    using Report = std::function<void(double fraction, int secondsLeft)>;
    static constexpr unsigned kTickMs = 250;

    // expectedUnitMs: what one unit takes, 0 when unknown.
    EraseTicker(Clock& clock, uint64_t expectedUnitMs, Report report);
    ~EraseTicker();
    EraseTicker(const EraseTicker&) = delete;
    EraseTicker& operator=(const EraseTicker&) = delete;

    // units: how many units the erase is expected to have (Step may say
    // otherwise later).
    void Start(uint32_t units);
    // Any thread: done of total units are erased.
    void Step(uint32_t done, uint32_t total);
    // Reports where the erase ended and ends the thread.
    void Stop();

    // The report for a moment of the erase (pure; the thread's arithmetic).
    struct Estimate {
        double fraction;
        int secondsLeft;
    };
    static Estimate EstimateAt(uint64_t elapsedMs, uint64_t lastStepMs, uint32_t done, uint32_t total,
                               uint64_t expectedUnitMs);

private:
    void Run();
    void ReportNow();

    Clock& m_clock;
    const uint64_t m_expectedUnitMs;
    Report m_report;
    std::mutex m_lock; // guards everything below
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_running = false;
    uint64_t m_startMs = 0;
    uint64_t m_lastStepMs = 0;
    uint32_t m_done = 0;
    uint32_t m_total = 1;
};
