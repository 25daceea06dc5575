/*
 * Keeps the image in a shared byte block with a write position; writes past the end grow the
 * block.
 */
#include "engine/images/MemoryImageSink.h"

#include "utils/errors/Status.h"

#include <cstring>

MemoryImageSink::MemoryImageSink(Ref<SharedBytes> target) : m_target(std::move(target)) {}

int MemoryImageSink::open() {
    m_target->resize(0);
    m_position = 0;
    return Status::Success;
}

int MemoryImageSink::seek(uint64_t offset) {
    // An offset equal to the size is allowed, and writes then append.
    if (offset > m_target->size())
        return Status::FileWriteShortOrXmlMalformed;
    m_position = static_cast<size_t>(offset);
    return Status::Success;
}

int MemoryImageSink::write(const void* bytes, size_t count) {
    if (count == 0)
        return Status::Success;
    // Writing 12 bytes at position 8 of a 10-byte block first grows it to 20.
    if (m_position + count > m_target->size())
        m_target->resize(m_position + count);
    std::memcpy(m_target->data() + m_position, bytes, count);
    m_position += count;
    return Status::Success;
}

int MemoryImageSink::close() {
    return Status::Success;
}
