// Set once when the server stops; lets waits inside request handlers end early.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qvserver {

class StopSignal {
public:
    void Raise();
    // Waits for the duration or until the signal is raised; returns true if raised.
    bool WaitFor(std::chrono::milliseconds duration);

private:
    std::mutex mutex_;
    std::condition_variable raised_;
    bool isRaised_ = false;
};

} // namespace qvserver
