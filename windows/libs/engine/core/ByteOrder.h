#pragma once

#include <cstdint>

// Numbers the toy's own structures (the information block, the log
// descriptor) keep with their most significant byte first.
namespace ByteOrder {

inline uint32_t BigEndian16(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 8 | bytes[1];
}

inline uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

} // namespace ByteOrder
