#pragma once

#include <cstddef>
#include <cstdint>

// The bulk of Crc16 with the processor's carry-less multiply: whole 16-byte
// blocks are folded into one 16-byte remainder that leaves the CRC as it
// was, four blocks a step, so that a long range costs a few multiplies per
// 64 bytes rather than a table lookup per byte. The table-driven CRC then
// finishes with the remainder and whatever bytes follow the last block.
namespace podlink::crcfold {

// Whether this processor multiplies carry-less (PCLMULQDQ with SSSE3).
bool Available();

// The 16 bytes whose CRC with seed 0 equals the CRC with the seed of the
// first blocks * 16 bytes of data. blocks must be at least 1, and Available()
// must have said so.
void Fold(const uint8_t* data, size_t blocks, uint16_t seed, uint8_t remainder[16]);

} // namespace podlink::crcfold
