/*
 * Measures peak memory growth from /proc/self: the constructor writes 5 to clear_refs to reset the
 * peak, VmHWM, and notes the resident size, VmRSS, which RiseMiB subtracts from the later peak.
 */
#include "PeakMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace qvtest {

namespace {

// A "Name:   1234 kB" line of /proc/self/status; 0 when it is missing.
uint64_t statusKiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            std::istringstream value(line.substr(name.size() + 1));
            uint64_t kib = 0;
            value >> kib;
            return kib;
        }
    }
    return 0;
}

} // namespace

PeakMemory::PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    m_startKiB = statusKiB("VmRSS");
}

double PeakMemory::RiseMiB() const {
    const uint64_t peak = statusKiB("VmHWM");
    // For example, a peak of 3072 with a start of 1024 gives 2048 KiB, which is 2 MiB.
    return peak > m_startKiB ? static_cast<double>(peak - m_startKiB) / 1024 : 0;
}

} // namespace qvtest
