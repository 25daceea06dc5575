#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A growable byte block shared between threads: record data, chunks and the
// data of flash work requests travel in it. The count starts at 1 with the
// creator's reference (take it over with Ref::Adopt, as Create does); every
// holder releases its own reference, and the last release frees the block.
//
// The count is atomic, so the thread that releases a block need not be the one
// that made it (the flash task releases blocks the workers created). The bytes
// themselves are not locked: only one thread changes a block, and only before
// it hands the block on.
class QV_ENGINE_API SharedBytes : public RefCounted {
public:
    // A new block of size zero bytes.
    static Ref<SharedBytes> Create(size_t size = 0);
    // A new block holding a copy of the bytes.
    static Ref<SharedBytes> Copy(const void* bytes, size_t size);

    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    // New bytes at the end are zero.
    void resize(size_t size) { m_bytes.resize(size); }
    void append(const void* bytes, size_t size);
    std::vector<uint8_t>& bytes() { return m_bytes; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    SharedBytes() = default;

    std::vector<uint8_t> m_bytes;
};
