#include "engine/flash/TimeLeftEstimate.h"

#include "utils/threads/Clock.h"

#include <algorithm>
#include <cmath>

void TimeLeftEstimate::Pace::See(uint64_t bytes, uint64_t nowMs) {
    if (!started) {
        started = true;
        firstMs = nowMs;
        firstBytes = bytes;
    }
}

double TimeLeftEstimate::Pace::MsFor(uint64_t left, uint64_t bytes, uint64_t nowMs) const {
    if (!started || nowMs <= firstMs || bytes <= firstBytes)
        return -1;
    const double msPerByte = static_cast<double>(nowMs - firstMs) / static_cast<double>(bytes - firstBytes);
    return msPerByte * static_cast<double>(left);
}

TimeLeftEstimate::TimeLeftEstimate(Clock& clock) : m_clock(clock) {}

void TimeLeftEstimate::Begin(uint64_t total) {
    m_total = total;
    m_done = 0;
    m_station = Pace{};
    m_download = Pace{};
    m_supply = nullptr;
    m_lastShown = -1;
}

void TimeLeftEstimate::SetTotal(uint64_t total) {
    m_total = total;
}

void TimeLeftEstimate::SetSupply(Supply supply) {
    m_supply = std::move(supply);
    m_download = Pace{};
}

// The first transfer's bytes are the reference, not part of the pace: they
// were done before the clock started for them (after an erase, which is no
// transfer).
void TimeLeftEstimate::Done(uint64_t done) {
    m_done = done;
    if (done > 0)
        m_station.See(done, m_clock.NowMs());
}

double TimeLeftEstimate::SupplyMsLeft(uint64_t nowMs) {
    if (!m_supply)
        return 0;
    const uint64_t arrived = std::min(m_supply(), m_total);
    m_download.See(arrived, nowMs);
    if (arrived >= m_total)
        return 0;
    // A download that has not moved yet tells nothing; the station's pace
    // stands alone until it does.
    return std::max(0.0, m_download.MsFor(m_total - arrived, arrived, nowMs));
}

int TimeLeftEstimate::SecondsLeft() {
    const uint64_t now = m_clock.NowMs();
    const double supplyMs = SupplyMsLeft(now);
    // Before the owner has said how much there is (an erase reports before
    // the owner's Begin may have come), nothing is known.
    if (m_done >= m_total)
        return m_total > 0 ? 0 : -1;
    const double stationMs = m_station.MsFor(m_total - m_done, m_done, now);
    if (stationMs < 0)
        return -1;
    // Rounded up, so that 0 means done; one second more than the last one
    // shown is the same estimate, held so that the line does not flicker.
    int seconds = std::max(1, static_cast<int>(std::ceil(std::max(stationMs, supplyMs) / 1000)));
    if (m_lastShown > 0 && seconds == m_lastShown + 1)
        seconds = m_lastShown;
    m_lastShown = seconds;
    return seconds;
}
