/*
 * Keeps the count under a mutex. Wait sleeps on a condition variable until the count is positive
 * or the deadline passes, then takes one unit; Post adds units under the lock and then wakes
 * waiters.
 */
#include "utils/threads/Semaphore.h"

#include "utils/threads/WaitTime.h"

#include <condition_variable>
#include <mutex>

struct Semaphore::Cell {
    std::mutex lock;
    std::condition_variable available;
    long count = 0;
};

Semaphore::Semaphore(char*, int initialCount) : m_cell(new Cell) {
    // Clamps the start count to the range 0 to kMaximumCount, so an initial count of -3 starts at
    // 0.
    m_cell->count = initialCount < 0 ? 0 : (initialCount > kMaximumCount ? kMaximumCount : initialCount);
}

Semaphore::~Semaphore() {
    delete m_cell;
}

bool Semaphore::Wait(unsigned long timeoutMs) {
    std::unique_lock<std::mutex> guard(m_cell->lock);
    auto ready = [this] {
        return m_cell->count > 0;
    };
    if (timeoutMs == qv::kInfinite)
        m_cell->available.wait(guard, ready);
    else if (!m_cell->available.wait_until(guard, qv::deadlineAfter(timeoutMs), ready))
        return false;
    --m_cell->count;
    return true;
}

bool Semaphore::Post(int count) {
    if (count <= 0)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_cell->lock);
        // Compared by subtraction so that the sum is never formed and cannot overflow.
        if (m_cell->count > kMaximumCount - count)
            return false;
        m_cell->count += count;
    }
    // A single unit can satisfy only one waiter, so one wake-up is enough.
    if (count == 1)
        m_cell->available.notify_one();
    else
        m_cell->available.notify_all();
    return true;
}
