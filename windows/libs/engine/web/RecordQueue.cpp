/*
 * One mutex guards the records and the byte count: m_arrived wakes a waiting pop, m_room wakes a
 * waiting push, and close wakes both.
 */
#include "engine/web/RecordQueue.h"

#include <chrono>

RecordQueue::RecordQueue(uint64_t maximumBytes) : m_maximumBytes(maximumBytes) {}

RecordQueue::~RecordQueue() = default;

bool RecordQueue::push(const Ref<ZPKRecord>& record) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Because roomFor admits any record into an empty queue, a record larger than the maximum
    // still gets in. A record is also taken whenever the queued bytes are under the maximum, so
    // the total can pass it.
    m_room.wait(lock, [this] { return m_closed || roomFor(); });
    if (m_closed)
        return false;
    append(record);
    return true;
}

RecordQueue::Offer RecordQueue::tryPush(const Ref<ZPKRecord>& record) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closed)
        return Offer::Closed;
    if (!roomFor())
        return Offer::Full;
    append(record);
    return Offer::Taken;
}

void RecordQueue::append(const Ref<ZPKRecord>& record) {
    m_bytes += record->length;
    // Only grows and is atomic, so progress can be read without the lock.
    m_arrivedBytes += record->length;
    m_records.push_back(record);
    m_arrived.notify_one();
}

Ref<ZPKRecord> RecordQueue::pop(unsigned long timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // On timeout this returns empty; after close, records still queued are popped first.
    m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_records.empty() || m_closed; });
    if (m_records.empty())
        return Ref<ZPKRecord>();
    Ref<ZPKRecord> record = std::move(m_records.front());
    m_records.pop_front();
    m_bytes -= record->length;
    m_room.notify_one();
    return record;
}

void RecordQueue::close() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_closed = true;
    m_room.notify_all();
    m_arrived.notify_all();
}

bool RecordQueue::drained() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closed && m_records.empty();
}

uint64_t RecordQueue::bytes() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bytes;
}
