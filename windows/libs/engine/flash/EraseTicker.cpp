#include "engine/flash/EraseTicker.h"

#include "utils/threads/Clock.h"

#include <algorithm>
#include <chrono>

EraseTicker::EraseTicker(Clock& clock, uint64_t expectedUnitMs, Report report)
    : m_clock(clock), m_expectedUnitMs(expectedUnitMs), m_report(std::move(report)) {}

EraseTicker::~EraseTicker() {
    Stop();
}

// The first report goes out before the erase begins, on the caller's thread.
void EraseTicker::Start(uint32_t units) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_running) {
            return;
        }
        m_running = true;
        m_startMs = m_lastStepMs = m_clock.NowMs();
        m_done = 0;
        m_total = std::max<uint32_t>(units, 1);
    }
    ReportNow();
    m_thread = std::thread([this] { Run(); });
}

void EraseTicker::Step(uint32_t done, uint32_t total) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_done = done;
        m_total = std::max<uint32_t>(total, 1);
        m_lastStepMs = m_clock.NowMs();
    }
    m_changed.notify_all();
}

void EraseTicker::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_running) {
            return;
        }
        m_running = false;
    }
    m_changed.notify_all();
    m_thread.join();
}

EraseTicker::Estimate EraseTicker::EstimateAt(uint64_t elapsedMs, uint64_t lastStepMs, uint32_t done, uint32_t total,
                                              uint64_t expectedUnitMs) {
    if (done >= total) {
        return {1.0, 0};
    }
    // Without a figure, the units done so far tell what the rest will take.
    const uint64_t unitMs = expectedUnitMs != 0 ? expectedUnitMs : done != 0 ? lastStepMs / done : 0;
    if (unitMs == 0) {
        return {static_cast<double>(done) / total, -1};
    }
    const double expectedMs = static_cast<double>(unitMs) * total;
    const double lowest = static_cast<double>(done) / total;
    // Short of the end of the unit in progress, however long it takes.
    const double highest = (done + 0.99) / total;
    const double fraction = std::clamp(static_cast<double>(elapsedMs) / expectedMs, lowest, highest);
    // A unit that takes longer than expected has at least a second to go.
    const double leftMs = std::max(expectedMs - static_cast<double>(elapsedMs),
                                   static_cast<double>(unitMs) * (total - done - 1) + 1000.0);
    return {fraction, static_cast<int>((leftMs + 999) / 1000)};
}

void EraseTicker::ReportNow() {
    Estimate estimate{};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const uint64_t now = m_clock.NowMs();
        estimate = EstimateAt(now - m_startMs, m_lastStepMs - m_startMs, m_done, m_total, m_expectedUnitMs);
    }
    m_report(estimate.fraction, estimate.secondsLeft);
}

void EraseTicker::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_changed.wait_for(guard, std::chrono::milliseconds(kTickMs));
        }
        // A last report says where the erase ended.
        ReportNow();
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_running) {
            break;
        }
    }
}
