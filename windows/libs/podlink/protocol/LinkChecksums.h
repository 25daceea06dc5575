#pragma once

#include <cstddef>
#include <cstdint>

// The two sums that the station computes over a range of the cartridge and
// the host computes over the bytes it wrote, so that both sides agree without
// reading the data back.
namespace podlink {

// 16-bit sum of the bytes, starting at seed; overflow wraps.
uint16_t ByteSum16(const uint8_t* data, size_t length, uint16_t seed);

// CRC16 with the polynomial 0x1021, most significant bit first, no reflection
// and no final XOR; seed is the initial register value.
uint16_t Crc16(const uint8_t* data, size_t length, uint16_t seed);

} // namespace podlink
