#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"
#include "engine/core/ZPKRecord.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/flash/FlashRequest.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

// Reads of the cartridge kept queued on the flash work queue ahead of the one
// a worker awaits, taken in the order they were queued, so that the station
// never waits for the worker's own work (the image file of a save, the
// comparing of a verify).
//
// Back-to-back reads within one chip select window travel together, in
// batches of up to kBatchBytes: one request, one hand-over between the
// threads and one check against the station's checksum per batch rather than
// per read. A batch is sent when it is full, when a read does not continue
// it, or when its first read is awaited.
//
// Not locked: the worker's thread owns the queue. Reads still queued when it
// goes are dropped; the flash work queue completes them on its own.
class QV_ENGINE_API ReadAheadQueue {
public:
    static constexpr uint32_t kBatchBytes = 0x40000;

    // One read as it was queued; its bytes lie in the batch that carried it.
    struct Read {
        uint32_t address = 0;
        uint32_t length = 0;
        Ref<SharedBytes> batch; // the cartridge's bytes of the whole batch
        size_t offset = 0;      // where this read's bytes start in batch
        Ref<SharedBytes> expected;
        const uint8_t* bytes() const { return batch->data() + offset; }
    };

    // At most aheadBytes of reads are kept queued.
    ReadAheadQueue(CartridgeServices& services, size_t aheadBytes);

    // Queues a read of length bytes (at most kBatchBytes) at address, with
    // what the caller keeps beside it (may be null). Returns at once.
    void Queue(uint32_t address, uint32_t length, Ref<SharedBytes> expected = {});
    // Waits for the oldest read and hands it over: the read's result (110
    // when read.bytes() holds the cartridge's bytes).
    int TakeOldest(Read& read);
    // Drops every queued read.
    void Clear();

    bool Full() const { return m_queuedBytes >= m_aheadBytes; }
    bool Empty() const { return m_reads.empty(); }

private:
    struct Batch {
        uint32_t address = 0;
        uint32_t length = 0;
        Ref<ZPKRecord> block;
        Ref<FlashRequest> request; // empty until the batch is sent
    };
    struct Pending {
        uint32_t address;
        uint32_t length;
        Ref<SharedBytes> expected;
        std::shared_ptr<Batch> batch;
    };

    bool Joins(uint32_t address, uint32_t length) const;
    void SendOpenBatch();

    CartridgeServices& m_services;
    const size_t m_aheadBytes;
    std::deque<Pending> m_reads;
    std::shared_ptr<Batch> m_open; // still taking reads, not sent yet
    size_t m_queuedBytes = 0;
};
