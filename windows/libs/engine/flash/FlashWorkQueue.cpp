/*
 * Pairs a locked deque with a counting semaphore: Push appends under the lock, then posts, and
 * Take waits for a unit, then pops under the lock. The consumer flag, set by Push and cleared only
 * by Retire, decides who starts a consumer.
 */
#include "engine/flash/FlashWorkQueue.h"

#include <utility>

FlashWorkQueue::FlashWorkQueue() : m_queued(const_cast<char*>("SemDefault"), 0) {}

bool FlashWorkQueue::Push(const Ref<FlashRequest>& request) {
    bool startConsumer = false;
    {
        MutexLock guard(m_lock);
        m_requests.push_back(request);
        // Only the first Push after Retire returns true, since the flag stays set until then.
        startConsumer = !m_consumerActive;
        m_consumerActive = true;
    }
    m_queued.Post();
    return startConsumer;
}

Ref<FlashRequest> FlashWorkQueue::Take(unsigned long timeoutMs) {
    if (!m_queued.Wait(timeoutMs)) {
        return Ref<FlashRequest>();
    }
    MutexLock guard(m_lock);
    if (m_requests.empty()) {
        return Ref<FlashRequest>(); // a wake-up, or a unit left by TakeAll
    }
    Ref<FlashRequest> request = std::move(m_requests.front());
    m_requests.pop_front();
    return request;
}

void FlashWorkQueue::Wake() {
    m_queued.Post();
}

bool FlashWorkQueue::Retire() {
    MutexLock guard(m_lock);
    if (!m_requests.empty()) {
        return false;
    }
    m_consumerActive = false;
    return true;
}

std::deque<Ref<FlashRequest>> FlashWorkQueue::TakeAll() {
    MutexLock guard(m_lock);
    return std::exchange(m_requests, {});
}
