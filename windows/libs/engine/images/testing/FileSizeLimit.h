#pragma once

#include <sys/resource.h>

namespace qvtest {

// Caps the size of every file this process writes while it lives, as a full
// disk would: a write past the cap fails (the signal it would raise is
// ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_previous;
    void (*m_previousHandler)(int);
};

} // namespace qvtest
