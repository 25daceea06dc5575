/*
 * Gathers queued reads into batches and sends each batch as one asynchronous block read through
 * the cartridge services. Queue either lengthens the open batch or sends it and opens another.
 * TakeOldest pops the oldest read, sends its batch if it is still open, waits for it, and points
 * the read at its bytes within the batch's record. Every pending read holds a share of its batch,
 * so a batch lives until its last read is taken or cleared.
 */
#include "engine/flash/ReadAheadQueue.h"

#include "engine/station/CartridgeAddress.h"

#include "utils/errors/Status.h"

ReadAheadQueue::ReadAheadQueue(CartridgeServices& services, size_t aheadBytes)
    : m_services(services), m_aheadBytes(aheadBytes) {}

// A batch is one station request: it must stay in one chip select's window.
bool ReadAheadQueue::Joins(uint32_t address, uint32_t length) const {
    // The sums are taken in 64 bits so they cannot wrap. Example: an open batch at 0x1000 of
    // 0x3F000 bytes takes a read at 0x40000 of up to 0x1000 bytes, which brings it to exactly
    // kBatchBytes.
    return m_open && uint64_t(m_open->address) + m_open->length == address &&
           m_open->length + uint64_t(length) <= kBatchBytes &&
           CartridgeAddress::Map(address).chipSelect == CartridgeAddress::Map(m_open->address).chipSelect;
}

void ReadAheadQueue::SendOpenBatch() {
    if (!m_open) {
        return;
    }
    m_open->block = ZPKRecord::Create();
    m_open->block->address = m_open->address;
    m_open->block->length = m_open->length;
    m_open->request = m_services.ReadBlockAsync(*m_open->block);
    m_open.reset();
}

void ReadAheadQueue::Queue(uint32_t address, uint32_t length, Ref<SharedBytes> expected) {
    if (Joins(address, length)) {
        m_open->length += length;
    } else {
        SendOpenBatch();
        m_open = std::make_shared<Batch>();
        m_open->address = address;
        m_open->length = length;
    }
    m_reads.push_back({address, length, std::move(expected), m_open});
    m_queuedBytes += length;
    // A full batch goes out at once rather than waiting for the next read.
    if (m_open->length >= kBatchBytes) {
        SendOpenBatch();
    }
}

int ReadAheadQueue::TakeOldest(Read& read) {
    Pending pending = std::move(m_reads.front());
    m_reads.pop_front();
    m_queuedBytes -= pending.length;
    // The awaited read's batch must be sent before the wait, since its request exists only once it
    // is sent.
    if (pending.batch == m_open) {
        SendOpenBatch();
    }
    const int result = pending.batch->request->Wait();
    read.address = pending.address;
    read.length = pending.length;
    read.batch = pending.batch->block->data();
    read.offset = pending.address - pending.batch->address;
    read.expected = std::move(pending.expected);
    // A batch the station cut short (a failed read) holds fewer bytes.
    if (result == Status::Success && read.batch->size() < read.offset + read.length) {
        return Status::UnexpectedError;
    }
    return result;
}

void ReadAheadQueue::Clear() {
    m_reads.clear();
    m_open.reset();
    m_queuedBytes = 0;
}
