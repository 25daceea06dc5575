/*
 * Makes blocks whose count starts at 1, held by the returned reference, and appends bytes at the
 * end of the vector.
 */
#include "engine/core/SharedBytes.h"

Ref<SharedBytes> SharedBytes::Create(size_t size) {
    // Adopt takes over the reference the new block starts with, so the count stays 1 rather than
    // 2.
    Ref<SharedBytes> block = Ref<SharedBytes>::Adopt(new SharedBytes);
    block->m_bytes.resize(size);
    return block;
}

Ref<SharedBytes> SharedBytes::Copy(const void* bytes, size_t size) {
    Ref<SharedBytes> block = Create();
    block->append(bytes, size);
    return block;
}

void SharedBytes::append(const void* bytes, size_t size) {
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    m_bytes.insert(m_bytes.end(), first, first + size);
}
