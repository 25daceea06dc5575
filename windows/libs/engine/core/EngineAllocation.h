#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

// Parameter records and message texts are allocated by the engine library and
// released by it (CEngine::ReclaimParams) when the program hands them back,
// so one allocator is used for both: malloc and free.
namespace EngineAllocation {

template <typename Record>
Record* New() {
    void* memory = std::calloc(1, sizeof(Record));
    if (!memory)
        throw std::bad_alloc();
    return static_cast<Record*>(memory);
}

inline char* CopyText(const char* text) {
    const char* source = text ? text : "";
    const size_t size = std::strlen(source) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, source, size);
    return copy;
}

inline void Release(void* params) {
    std::free(params);
}

} // namespace EngineAllocation
