/*
 * Raise sets the flag under the mutex and wakes every waiter; a wait that starts after the raise
 * returns true at once.
 */
#include "StopSignal.h"

namespace qvserver {

void StopSignal::Raise() {
    {
        std::lock_guard lock(mutex_);
        isRaised_ = true;
    }
    raised_.notify_all();
}

bool StopSignal::WaitFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return raised_.wait_for(lock, duration, [this] { return isRaised_; });
}

} // namespace qvserver
