/*
 * Converts a deadline into the millisecond argument that poll() takes: -1 for no limit, 0 once the
 * deadline has passed, and otherwise the time left, capped to fit an int.
 */
#include "utils/threads/WaitTime.h"

namespace qv {

int pollTimeoutUntil(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    if (deadline == steady_clock::time_point::max())
        return -1;
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

} // namespace qv
