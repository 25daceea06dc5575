/*
 * Runs a thread that moves a ManualClock on by a fixed step after each interval until the object
 * is destroyed. The destructor sets the stop flag under the lock, wakes the thread and joins it.
 */
#include "ClockDriver.h"

#include "utils/threads/Clock.h"

namespace qvtest {

ClockDriver::ClockDriver(ManualClock& clock, std::chrono::milliseconds step, std::chrono::milliseconds interval) {
    m_thread = std::thread([this, &clock, step, interval] {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate form returns true only once m_stopping is set, so each timeout without a
        // stop advances the clock once. For example, a 1000 ms step every 10 ms covers 30 s of
        // clock time in about 0.3 s.
        while (!m_stop.wait_for(lock, interval, [this] { return m_stopping; }))
            clock.Advance(static_cast<uint64_t>(step.count()));
    });
}

ClockDriver::~ClockDriver() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_stop.notify_all();
    m_thread.join();
}

} // namespace qvtest
