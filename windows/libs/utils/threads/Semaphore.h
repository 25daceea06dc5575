#pragma once

#include "utils/UtilsExport.h"

// A counting semaphore with the maximum count 0x07FFFFFF. The name is accepted
// for the interface's sake and not used: two semaphores with one name are
// independent.
class QV_UTILS_API Semaphore {
public:
    static constexpr long kMaximumCount = 0x07FFFFFF;

    explicit Semaphore(char* name = const_cast<char*>("SemDefault"), int initialCount = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // True when a unit was taken within timeoutMs (0xFFFFFFFF: no limit).
    bool Wait(unsigned long timeoutMs);
    // Adds count units; refused (nothing added) when that would pass the maximum.
    bool Post(int count = 1);

private:
    struct Cell;
    Cell* m_cell;
};
