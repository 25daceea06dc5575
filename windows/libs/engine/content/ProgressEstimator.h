#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>

class Clock;

// Turns the position of a long operation into a percentage and an estimate of
// the seconds left. The operation runs over a range (bytes, addresses or
// items) and may be split into phases: a phase starts at a percentage and
// takes the rest of the bar, and the estimate is timed from the later of the
// operation's first step and the phase's start.
//
// Not locked: used by the one thread that reports the operation.
class QV_ENGINE_API ProgressEstimator {
public:
    explicit ProgressEstimator(Clock& clock);

    // Range 0 to 100, nothing done, no phase, both times now.
    void Reset();
    // A new range; the position is kept inside it.
    void SetRange(double minimum, double maximum);
    // The position, at most the range's end. The first step away from the
    // start also starts the timing.
    void SetCurrent(double value);
    // A phase that starts at the percentage and spans the rest of the bar.
    void SetPhase(int percent);

    double Percent() const;
    // The whole seconds left; 1 while nothing of the phase is done. An
    // estimate exactly one above the previous one is given as the previous
    // one, so the figure shown does not flicker up and down.
    int SecondsLeft();

private:
    Clock& m_clock;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_current = 0;
    uint64_t m_startMs = 0;
    uint64_t m_phaseMs = 0;
    double m_phaseBase = 0;
    double m_phaseSpan = 100;
    int m_lastEstimate = 0;
};
