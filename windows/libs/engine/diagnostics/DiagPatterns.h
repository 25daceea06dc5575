#pragma once

#include "engine/core/EngineExport.h"

#include <array>
#include <cstdint>
#include <vector>

struct FlashSectorList;

// The addresses and bytes the diagnostics' memory tests use. The addresses
// walk the address lines: powers of two from the bottom of the chip, then
// the last address with one line at a time pulled low, so that a line that is
// stuck or shorted to another makes two of them land on the same byte.
namespace DiagPatterns {

// Where a walk is: from the bottom up (phase one) or from the top down.
enum class Phase { First, Second };

struct Visit {
    uint32_t address;
    Phase phase;
};

// The pattern tests' walk over a chip of size bytes: 2, 4, 8, ... up to the
// first power of two not below size / 2; then size - 1 with bit 0 cleared,
// with bit 1 cleared, ..., ending after the first address not above size / 2.
// A chip of 0x400000 bytes: 21 addresses, then 22.
QV_ENGINE_API std::vector<Visit> PatternWalk(uint32_t size);

// The number of doublings from 1 until at least size / 2 (21 for 0x400000).
QV_ENGINE_API uint32_t AddressLines(uint32_t size);

// The 255 bytes the pattern tests write: a walking zero XORed with the key,
// then a walking one XORed with 1.
QV_ENGINE_API std::array<uint8_t, 255> PatternTable(uint8_t key);

// The address bus test writes a zero byte at each address of the first part
// (0, size - 1, then every power of two below size / 2), then at each of the
// second (size - 1 with bit 0, 1, 2, ... cleared, down to the first address
// not above size / 2).
struct AddressBusWalk {
    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
};
QV_ENGINE_API AddressBusWalk AddressBusWrites(uint32_t size);

// The 16-bit sum of every page of the list once an erased chip holds a zero
// at each written address: each erased byte adds 0xFF, each distinct address
// that lies in a page takes one away. For chips of 0x80000, 0x200000 and
// 0x400000 bytes in whole pages this is 55591, 54571 and 54061.
QV_ENGINE_API uint16_t ExpectedAddressBusSum(const FlashSectorList& pages, const AddressBusWalk& walk);

// The data bus test's walking zero: 7F BF DF EF F7 FB FD FE.
QV_ENGINE_API std::array<uint8_t, 8> WalkingZeroes();

// 256 bytes, byte i = -5 x i (mod 256), for the CRC test.
QV_ENGINE_API std::array<uint8_t, 256> RandomBlock();

// 4096 bytes, byte i = 251 x i (mod 256), the block test's source.
QV_ENGINE_API std::vector<uint8_t> BlockSource();

// The page map test's 4096 bytes: "test 2 of write ability" and its zero,
// then the letter F.
QV_ENGINE_API std::vector<uint8_t> PageMapBuffer();

} // namespace DiagPatterns
