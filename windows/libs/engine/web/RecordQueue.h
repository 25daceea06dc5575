#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/ZPKRecord.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

// The records of a content download on their way from the download thread
// (ZirAziDownloadTask, the only pusher) to the session thread (the only
// popper), in the order they arrived. Records cross with their reference
// counts: the queue holds one reference to each until it is popped.
//
// The queue is bounded by the bytes its records hold once inflated (their
// length, not what came over the wire), so that a station slower than the
// network never makes the image pile up in memory: a compressed record of a
// few KiB costs what it will cost when it is written, up to 16 MiB, however
// little it cost to send. push waits while the queue is full (tryPush does
// not). A record is always taken into an empty queue, however large.
class QV_ENGINE_API RecordQueue {
public:
    static constexpr uint64_t kDefaultMaximumBytes = 4 * 1024 * 1024;

    enum class Offer { Taken, Full, Closed };

    explicit RecordQueue(uint64_t maximumBytes = kDefaultMaximumBytes);
    // Releases the records still queued.
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // Download thread: appends the record, taking a reference of its own,
    // once there is room. False (the record not taken) once the queue is
    // closed, also while waiting for room.
    bool push(const Ref<ZPKRecord>& record);
    // Download thread: the same without waiting.
    Offer tryPush(const Ref<ZPKRecord>& record);
    // Session thread: the oldest record (the caller now holds its reference),
    // waiting at most timeoutMs; an empty reference when none came, at once
    // when the queue is drained.
    Ref<ZPKRecord> pop(unsigned long timeoutMs);
    // Any thread: no record is taken from now on, and a waiting push returns.
    // What is queued can still be popped. The download closes the queue when
    // it ends, the session when it stops the download.
    void close();
    // Closed, and every record popped: no record will come any more.
    bool drained();

    // The inflated bytes queued now.
    uint64_t bytes();
    // Any thread: the image bytes (record lengths) of every record taken in
    // so far, the download's progress as the station will see it.
    uint64_t arrivedBytes() const { return m_arrivedBytes; }

private:
    bool roomFor() const { return m_records.empty() || m_bytes < m_maximumBytes; }
    void append(const Ref<ZPKRecord>& record);

    const uint64_t m_maximumBytes;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::condition_variable m_room;
    std::deque<Ref<ZPKRecord>> m_records;
    uint64_t m_bytes = 0;
    std::atomic<uint64_t> m_arrivedBytes{0};
    bool m_closed = false;
};
