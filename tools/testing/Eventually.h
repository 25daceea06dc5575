#pragma once

#include <chrono>
#include <thread>

namespace qvtest {

// Waits until condition() is true, for another thread or process to bring it
// about: looks every millisecond, at most timeout long. True when it came
// true; the last look comes after the time-out.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

} // namespace qvtest
