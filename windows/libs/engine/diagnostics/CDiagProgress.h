#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>
#include <string>
#include <vector>

class Clock;
class FlashDescriptor;

// The diagnostics' progress: a percentage from the test count and the
// running test's own units, and an estimate of the seconds left from what the
// same test list took before on the same kind of chip and station.
//
// After a list in which every test passed, the time at which each test ended
// (milliseconds from the list's start) is stored in the settings under a key
// made of the chip's identification and the station kind, for example
// "diags-x-01-a4-4-007" for the eighth test of the long list on a chip
// 0x01/0xA4 behind a USB station. A later run compares its own pace with
// those times through a smoothed ratio, so that the estimate follows a slower
// or faster station without jumping about. A chip that was never measured
// may borrow the times of another through an alias kept under its capacity
// ("diags-x-80000" naming "diags-x-01-a4").
//
// Used by the diagnostics thread only.
class QV_ENGINE_API CDiagProgress {
public:
    explicit CDiagProgress(Clock& clock);
    // Stores the times of a complete, passed list first (see Reset).
    ~CDiagProgress();
    CDiagProgress(const CDiagProgress&) = delete;
    CDiagProgress& operator=(const CDiagProgress&) = delete;

    // A new list of count tests: stores the times of the previous list when
    // it was complete and passed and learning was asked for, then starts
    // afresh (no times known, step 0). loops is kept for the log; every list
    // counts as one loop.
    void Reset(bool shortList, int count, int loops, bool learn);
    // Reads the times learned for the chip (or its capacity's alias) and the
    // station kind. Times that are missing, not positive or not in
    // increasing order count as not learned: the estimate stays unknown.
    void LoadTargets(const FlashDescriptor& descriptor, int linkerType);
    // Test step (1 to count) ended; its time is measured.
    void CompleteStep(int step);
    // A test of this list failed: its times are not learned.
    void StepFailed();
    // The running test's units: all of them, and how many are done.
    void SetMinorTotal(uint64_t total);
    void SetMinor(uint64_t minor);

    // 0 to 100.
    int Percent() const;
    // Seconds left, never below 0; -1 while no times are known or no test
    // has ended. Moves the pace ratio on (not more often than every 500 ms).
    int SecondsLeft();

    // The chip's own key prefix: "diags-", "x-" for the long list, the
    // manufacturer and part bytes (and the sub-part bytes when the chip has
    // them) in hex, then the station kind.
    static std::string PrefixFor(const FlashDescriptor& descriptor, bool longList, int linkerType);
    const std::string& Prefix() const { return m_prefix; }
    bool TargetsLoaded() const { return m_targetsLoaded; }
    int Step() const { return m_step; }

private:
    static constexpr uint64_t kRatioInterval = 500;
    static constexpr uint64_t kRatioStart = 2000;
    static constexpr uint64_t kRatioSettled = 10000;

    void SaveMeasured();
    std::string ReadingPrefix(const FlashDescriptor& descriptor, int linkerType) const;
    double TargetElapsed() const;
    uint64_t Elapsed() const;

    Clock& m_clock;
    uint64_t m_startMs = 0;
    double m_ratio = 1.0;
    uint64_t m_lastRatioUpdate = 0;
    int m_loops = 1;
    int m_currentLoop = 1;
    int m_count = 0;
    int m_step = 0;
    uint64_t m_minor = 0;
    uint64_t m_minorTotal = 0;
    std::vector<uint64_t> m_targets;
    bool m_targetsLoaded = false;
    std::vector<uint64_t> m_measured;
    bool m_longList = false;
    bool m_learn = false;
    bool m_failed = false;
    std::string m_prefix;
};
