#include "engine/flash/ProgressEstimator.h"

#include "utils/threads/Clock.h"

#include <algorithm>

ProgressEstimator::ProgressEstimator(Clock& clock) : m_clock(clock) {
    Reset();
}

void ProgressEstimator::Reset() {
    m_minimum = 0;
    m_maximum = 100;
    m_current = 0;
    m_phaseBase = 0;
    m_phaseSpan = 100;
    m_startTick = m_phaseTick = m_clock.NowMs();
    m_lastEstimate = 0;
}

void ProgressEstimator::SetCurrent(double value) {
    if (m_current == m_minimum) {
        m_startTick = m_clock.NowMs();
    }
    // Work outside the range (a later image record below the first one's
    // addresses) shows as the nearer end, never as a negative percentage.
    m_current = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
}

void ProgressEstimator::SetRange(double minimum, double maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_current = std::clamp(m_current, minimum, std::max(minimum, maximum));
}

void ProgressEstimator::SetPhase(double percent) {
    m_phaseTick = m_clock.NowMs();
    m_phaseBase = percent;
    m_phaseSpan = 100 - percent;
}

// An empty range has nothing left to do.
double ProgressEstimator::Percent() const {
    if (m_maximum <= m_minimum) {
        return m_phaseBase + m_phaseSpan;
    }
    return (m_current - m_minimum) * m_phaseSpan / (m_maximum - m_minimum) + m_phaseBase;
}

// The estimate rests on a measurement: none (-1) at the moment the time
// starts; 0 only once the work is done, at least 1 before.
int ProgressEstimator::SecondsLeft() {
    const double percent = Percent();
    const double progressInPhase = percent - m_phaseBase;
    if (percent == 0 || progressInPhase <= 0) {
        return 1;
    }
    if (percent >= m_phaseBase + m_phaseSpan) {
        return 0;
    }
    const uint64_t since = std::max(m_startTick, m_phaseTick);
    const uint64_t now = m_clock.NowMs();
    if (now <= since) {
        return -1;
    }
    const double elapsed = static_cast<double>(now - since);
    int estimate = std::max(1, static_cast<int>((elapsed * m_phaseSpan / progressInPhase - elapsed) / 1000));
    if (m_lastEstimate > 0 && estimate == m_lastEstimate + 1) {
        estimate = m_lastEstimate;
    }
    m_lastEstimate = estimate;
    return estimate;
}
