/*
 * Starts each cartridge read on the flash work queue as soon as it is queued and hands reads back
 * oldest first, blocking only in TakeOldest on that one read's request.
 */
#include "engine/cartridge/ReadAheadQueue.h"

ReadAheadQueue::ReadAheadQueue(CartridgeServices& services, size_t depth) : m_services(services), m_depth(depth) {}

void ReadAheadQueue::Queue(uint32_t address, uint32_t length, Ref<SharedBytes> expected) {
    Ref<ZPKRecord> block = ZPKRecord::Create();
    block->address = address;
    block->length = length;
    Ref<FlashRequest> request = m_services.ReadBlockAsync(*block);
    m_reads.push_back({std::move(block), std::move(request), std::move(expected)});
}

int ReadAheadQueue::TakeOldest(Read& read) {
    // The deque must hold a read here; callers check Empty first, and Queue leaves it to them to
    // check Full.
    read = std::move(m_reads.front());
    m_reads.pop_front();
    return read.request->Wait();
}
