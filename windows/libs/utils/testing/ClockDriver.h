#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class ManualClock;

namespace qvtest {

// Moves a manual clock on by `step` every `interval` of real time, on a
// thread of its own, while it lives: a rule that waits for time to pass
// (a transfer's deadline or minimum rate over 30 s) is reached in a fraction
// of that, without the test waiting it out.
class ClockDriver {
public:
    ClockDriver(ManualClock& clock, std::chrono::milliseconds step,
                std::chrono::milliseconds interval = std::chrono::milliseconds(10));
    ~ClockDriver();
    ClockDriver(const ClockDriver&) = delete;
    ClockDriver& operator=(const ClockDriver&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace qvtest
