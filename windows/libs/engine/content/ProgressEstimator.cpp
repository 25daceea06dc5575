/*
 * Holds a position within a range, plus the start times needed to turn it into a percentage and a
 * seconds-left estimate. SetRange, SetCurrent and SetPhase change that state, and Percent and
 * SecondsLeft read it. SecondsLeft also stores its last answer.
 */
#include "engine/content/ProgressEstimator.h"

#include "utils/Clock.h"

#include <algorithm>

ProgressEstimator::ProgressEstimator(Clock& clock) : m_clock(clock)
{
    Reset();
}

void ProgressEstimator::Reset()
{
    m_minimum = 0;
    m_maximum = 100;
    m_current = 0;
    m_phaseBase = 0;
    m_phaseSpan = 100;
    m_startMs = m_phaseMs = m_clock.NowMs();
    m_lastEstimate = 0;
}

void ProgressEstimator::SetRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_current = std::clamp(m_current, minimum, std::max(minimum, maximum));
}

void ProgressEstimator::SetCurrent(double value)
{
    // Timing restarts whenever a step arrives while the position still sits at the range's start,
    // so idle time before the first real step is not counted.
    if (m_current == m_minimum)
        m_startMs = m_clock.NowMs();
    m_current = std::min(value, m_maximum);
}

void ProgressEstimator::SetPhase(int percent)
{
    m_phaseMs = m_clock.NowMs();
    m_phaseBase = percent;
    m_phaseSpan = 100 - percent;
}

double ProgressEstimator::Percent() const
{
    // An empty range has nothing to measure: its phase has not moved.
    if (m_maximum <= m_minimum)
        return m_phaseBase;
    // Example: with a range of 0 to 1000, position 500 and a phase at 5, the result is 500 × 95 /
    // 1000 + 5 = 52.5.
    return (m_current - m_minimum) * m_phaseSpan / (m_maximum - m_minimum) + m_phaseBase;
}

int ProgressEstimator::SecondsLeft()
{
    const double percent = Percent();
    const double done = percent - m_phaseBase;
    if (done <= 0)
        return 1;
    const double elapsedMs = static_cast<double>(m_clock.NowMs() - std::max(m_startMs, m_phaseMs));
    // Example: 10 s elapsed with 50 of 100 percent done gives 10 × 100 / 50 − 10 = 10 s left. The
    // result is cut to whole seconds.
    int estimate = static_cast<int>((elapsedMs * m_phaseSpan / done - elapsedMs) / 1000);
    if (estimate == m_lastEstimate + 1)
        estimate = m_lastEstimate;
    m_lastEstimate = estimate;
    return estimate;
}
