#pragma once

#include "utils/UtilsExport.h"

#include <chrono>

// Helpers for the millisecond time-outs that every wait of the system takes;
// 0xFFFFFFFF (INFINITE) means no limit.
namespace qv {

constexpr unsigned long kInfinite = 0xFFFFFFFFul;

// The time point at which a wait of timeoutMs started now ends; max() for no limit.
inline std::chrono::steady_clock::time_point deadlineAfter(unsigned long timeoutMs) {
    if (timeoutMs == kInfinite)
        return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Milliseconds left until the deadline in the form poll() takes: -1 for no limit.
QV_UTILS_API int pollTimeoutUntil(std::chrono::steady_clock::time_point deadline);

} // namespace qv
