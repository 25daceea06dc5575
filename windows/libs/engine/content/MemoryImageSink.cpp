/*
 * Image sink that writes into a shared byte block in memory, through the same open, seek, write
 * and close calls as the file sink. open empties the block, and close has nothing to do.
 */
#include "engine/content/MemoryImageSink.h"

#include "engine/content/ZPKStatus.h"

#include <cstring>

MemoryImageSink::MemoryImageSink(Ref<SharedBytes> target) : m_target(std::move(target)) {}

int MemoryImageSink::open() {
    m_target->resize(0);
    m_position = 0;
    return ZPKStatus::Success;
}

int MemoryImageSink::seek(uint64_t offset) {
    // A seek may go to the current end but not past it, so no gap of unwritten bytes can appear.
    if (offset > m_target->size())
        return ZPKStatus::SinkWriteShort;
    m_position = static_cast<size_t>(offset);
    return ZPKStatus::Success;
}

int MemoryImageSink::write(const void* bytes, size_t count) {
    if (count == 0)
        return ZPKStatus::Success;
    // A write past the end grows the block to fit. Bytes before the end are overwritten in place.
    if (m_position + count > m_target->size())
        m_target->resize(m_position + count);
    std::memcpy(m_target->data() + m_position, bytes, count);
    m_position += count;
    return ZPKStatus::Success;
}

int MemoryImageSink::close() {
    return ZPKStatus::Success;
}
