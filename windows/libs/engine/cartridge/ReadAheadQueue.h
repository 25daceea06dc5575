#pragma once

#include "engine/cartridge/CartridgeServices.h"
#include "engine/cartridge/FlashRequest.h"
#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"
#include "engine/core/ZPKRecord.h"

#include <cstddef>
#include <cstdint>
#include <deque>

// Reads of the cartridge kept queued on the flash work queue ahead of the one
// a worker awaits, taken in the order they were queued, so that the station
// never waits for the worker's own work (the image file of a save, the
// comparing of a verify).
//
// Not locked: the worker's thread owns the queue. Reads still queued when it
// goes are dropped; the flash work queue completes them on its own.
class QV_ENGINE_API ReadAheadQueue {
public:
    // One queued read: the record receives the cartridge's bytes once the
    // request is done; expected is what the caller queued with it.
    struct Read {
        Ref<ZPKRecord> block;
        Ref<FlashRequest> request;
        Ref<SharedBytes> expected;
    };

    // At most depth reads are kept queued.
    ReadAheadQueue(CartridgeServices& services, size_t depth);

    // Queues a read of length bytes at address, with what the caller keeps
    // beside it (may be null). Returns at once.
    void Queue(uint32_t address, uint32_t length, Ref<SharedBytes> expected = {});
    // Waits for the oldest read and hands it over: the read's result (110
    // when read.block holds the cartridge's bytes).
    int TakeOldest(Read& read);
    // Drops every queued read.
    void Clear() { m_reads.clear(); }

    bool Full() const { return m_reads.size() >= m_depth; }
    bool Empty() const { return m_reads.empty(); }

private:
    CartridgeServices& m_services;
    const size_t m_depth;
    std::deque<Read> m_reads;
};
