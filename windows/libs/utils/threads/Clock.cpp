/*
 * Implements the real clock: milliseconds from the steady clock, so changes to the time of day do
 * not affect it, real sleeps, and calendar seconds from time().
 */
#include "utils/threads/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {

class SystemClock : public Clock {
public:
    uint64_t NowMs() override {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(unsigned long milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

} // namespace

int64_t Clock::UnixTime() {
    return static_cast<int64_t>(std::time(nullptr));
}

Clock& Clock::System() {
    // One instance, built on the first call, serves every caller.
    static SystemClock clock;
    return clock;
}
