#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>

class Clock;

// Turns bytes done into a percentage and an estimate of the seconds left.
//
// A phase reserves the part of the percentage below it (an erase takes the
// first few percent, the transfer the rest); the time estimate counts from the
// later of the first progress and the phase's start. An estimate one second
// above the last is replaced by the last, so that the number shown does not
// flicker between two values.
//
// Not locked: its owner serialises the calls.
class QV_ENGINE_API ProgressEstimator {
public:
    explicit ProgressEstimator(Clock& clock);

    void Reset();
    void SetCurrent(double value);
    void SetRange(double minimum, double maximum);
    void SetPhase(double percent);
    double Percent() const;
    int SecondsLeft();

private:
    Clock& m_clock;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_current = 0;
    uint64_t m_startTick = 0;
    uint64_t m_phaseTick = 0;
    double m_phaseBase = 0;
    double m_phaseSpan = 100;
    int m_lastEstimate = 0;
};
