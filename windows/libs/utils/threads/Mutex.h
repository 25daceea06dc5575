#pragma once

#include "utils/UtilsExport.h"

// A re-entrant mutex: the owning thread may lock it again and must unlock it
// as often. It is robust: when a thread ends while holding it, the next Lock
// reports the failure (and the mutex is usable again afterwards). With a name,
// the mutex lives in shared memory and is shared by every process that opens
// the same name; without one it belongs to this process.
class QV_UTILS_API Mutex {
public:
    explicit Mutex(char* name = nullptr);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // True only when ownership was obtained normally within timeoutMs
    // (0xFFFFFFFF waits without limit). A mutex abandoned by a dead owner
    // counts as a failure.
    bool Lock(unsigned long timeoutMs = 0xFFFFFFFFul);
    void Unlock();

private:
    struct Cell;
    Cell* m_cell;
};

// Holds a Mutex for one scope.
class QV_UTILS_API MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : m_mutex(mutex), m_locked(mutex.Lock()) {}
    ~MutexLock() {
        if (m_locked)
            m_mutex.Unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    bool locked() const { return m_locked; }

private:
    Mutex& m_mutex;
    bool m_locked;
};
