/*
 * Limits the bytes of writes queued ahead of the flash thread. Take blocks the poster on m_freed
 * until its length fits and the count is no higher than the resume mark, or until stopping answers
 * true. Give subtracts a completed write and wakes the waiters once the count has fallen to the
 * mark.
 */
#include "engine/flash/WriteBudget.h"

WriteBudget::WriteBudget(uint64_t limit, uint64_t resume) : m_limit(limit), m_resume(resume) {}

void WriteBudget::Take(uint32_t length, const std::function<bool()>& stopping) {
    std::unique_lock<std::mutex> guard(m_lock);
    const auto fits = [&] {
        // With nothing queued, any length fits. For example, 10 bytes against a limit of 8 go
        // through.
        return m_queued == 0 || m_queued + length <= m_limit;
    };
    if (!fits()) {
        m_freed.wait(guard, [&] { return (fits() && m_queued <= m_resume) || stopping(); });
    }
    // The length is counted even when stopping ended the wait.
    m_queued += length;
}

void WriteBudget::Give(uint32_t length) {
    bool room = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queued -= length;
        room = m_queued <= m_resume;
    }
    if (room) {
        m_freed.notify_all();
    }
}

void WriteBudget::WakeAll() {
    {
        // Taken so that a writer cannot miss the wake-up between its test
        // and its wait.
        std::lock_guard<std::mutex> guard(m_lock);
    }
    m_freed.notify_all();
}
