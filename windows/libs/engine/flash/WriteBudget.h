#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// How many bytes of writes may wait in the flash work queue, so that a large
// image does not pile up in memory ahead of the station. A writer that would
// go past the limit waits until the queue is down to the resume mark, so that
// it wakes once per half of the queue rather than once per block. A write
// larger than the whole budget still goes once nothing else is queued.
//
// Posters take, the flash thread gives back as each write completes; any
// thread may wake the waiting writers.
class WriteBudget {
public:
    WriteBudget(uint64_t limit, uint64_t resume);

    // Waits until length more bytes fit, or until stopping answers true (the
    // write then completes with 240 at once), and counts them.
    void Take(uint32_t length, const std::function<bool()>& stopping);
    // A write of length bytes has completed.
    void Give(uint32_t length);
    // Every waiting writer looks at stopping again.
    void WakeAll();

private:
    const uint64_t m_limit;
    const uint64_t m_resume;
    std::mutex m_lock;
    std::condition_variable m_freed;
    uint64_t m_queued = 0;
};
