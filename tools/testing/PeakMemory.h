#pragma once

#include <cstdint>

namespace qvtest {

// How far the process's resident memory rose at its peak since this object
// was made: the kernel's peak (VmHWM) is reset to what is resident now, so
// that what the test did before does not count.
class PeakMemory {
public:
    PeakMemory();

    // The peak's rise over the resident size at the start, in MiB; 0 where
    // the peak cannot be read.
    double RiseMiB() const;

private:
    uint64_t m_startKiB = 0;
};

} // namespace qvtest
