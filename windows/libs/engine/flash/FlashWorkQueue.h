#pragma once

#include "engine/core/EngineExport.h"
#include "engine/flash/FlashRequest.h"

#include "utils/threads/Mutex.h"
#include "utils/threads/Semaphore.h"

#include <deque>

// The flash task's work queue: requests in the order they were posted, a
// mutex over the list and a semaphore that counts what was queued.
//
// It also knows whether a consumer (the flash task's thread) is there to
// take what is queued, so that a request posted while the thread is ending
// is never left behind: either the ending thread sees it (Retire fails) or
// the poster learns that it must start a new one (Push succeeds).
class QV_ENGINE_API FlashWorkQueue {
public:
    FlashWorkQueue();

    // Any thread. Appends the request (the queue keeps a reference). True
    // when no consumer is active: the caller must start one.
    bool Push(const Ref<FlashRequest>& request);
    // The consumer. Waits at most timeoutMs for the next request; empty on
    // time-out or Wake. The caller then owns the reference.
    Ref<FlashRequest> Take(unsigned long timeoutMs);
    // Any thread: ends a Take at once.
    void Wake();
    // The consumer, when it ends: true when nothing is queued (the queue has
    // no consumer from then on); false when a request came in meanwhile,
    // which the consumer must still take.
    bool Retire();
    // The consumer: every queued request, in order, removed from the queue.
    std::deque<Ref<FlashRequest>> TakeAll();

private:
    Mutex m_lock; // guards the list and the consumer flag
    std::deque<Ref<FlashRequest>> m_requests;
    Semaphore m_queued;
    bool m_consumerActive = false;
};
