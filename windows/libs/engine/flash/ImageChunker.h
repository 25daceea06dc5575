#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/SharedBytes.h"

#include "utils/errors/Status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Cuts an address-ordered byte stream into chunks of at most maximumChunk
// bytes and leaves out every run of blankRun or more erased (0xFF) bytes:
// those runs become gaps between chunks. Shorter 0xFF runs stay inside the
// data, and a short run at the very end is emitted by flush.
//
// The parameters in use: save and conversion to ZPK2 0x8000/44, verify
// 4096/16, the engine's cartridge write path 4096/32.
//
// Not locked: one thread owns a chunker and calls put and flush; the consumer
// runs on that thread, inside put and flush.
class QV_ENGINE_API ImageChunker {
public:
    // Receives each chunk: its cartridge address and a new block holding its
    // bytes. The chunker releases its reference when the call returns, so a
    // consumer that keeps the block copies the Ref. Returns 110, or a failure
    // that stops the chunker (see put).
    using Consumer = std::function<int(uint32_t address, const Ref<SharedBytes>& block)>;

    ImageChunker(uint32_t maximumChunk, uint32_t blankRun, Consumer consumer);

    // Adds bytes that belong at address. Bytes that do not continue the
    // pending ones end those as a chunk of their own first. Returns 110, or
    // the first failure a consumer returned: from then on the chunker drops
    // what it is given and every put and flush returns that failure, until
    // reset.
    int put(uint32_t address, const uint8_t* bytes, size_t count);
    int put(uint32_t address, const SharedBytes& bytes) { return put(address, bytes.data(), bytes.size()); }
    // Puts the bytes so that no chunk spans two chip select windows: the
    // pending bytes are flushed wherever the bytes reach a window's start. A
    // chunk that ran on into the next chip would be refused by the station.
    // Returns what put and flush return.
    int putWithinWindows(uint32_t address, const uint8_t* bytes, size_t count);
    int putWithinWindows(uint32_t address, const SharedBytes& bytes) {
        return putWithinWindows(address, bytes.data(), bytes.size());
    }
    // Emits what is pending as one last chunk (nothing when nothing is).
    int flush();
    // Drops what is pending and a stored failure.
    void reset();

private:
    void putPiece(uint64_t address, const uint8_t* bytes, size_t count);
    void cutPending();
    void emit(size_t count);
    void dropLeadingBlanks();
    size_t findBlankRun(size_t limit) const;
    size_t pendingSize() const { return m_buffer.size() - m_start; }
    const uint8_t* pending() const { return m_buffer.data() + m_start; }

    const size_t m_maximumChunk;
    const size_t m_blankRun;
    Consumer m_consumer;
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;           // the first pending byte in m_buffer
    uint64_t m_bufferAddress = 0; // the address of the first pending byte
    int m_result = Status::Success;
};
