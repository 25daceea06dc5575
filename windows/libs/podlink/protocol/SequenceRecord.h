#pragma once

#include "podlink/protocol/WireFrame.h"

#include <cstddef>
#include <cstdint>

// One bus command sequence as the host hands it to the station: up to eight
// strobes (a byte written to an address), run in order. Unused places hold
// the sequence's fill byte. The layout is fixed at 52 bytes.
struct CMD_ADDR_SEQUENCE_INFO {
    uint32_t addresses[8];  // offset 0
    uint8_t data[8];        // offset 32
    uint32_t strobeCount;   // offset 40, 0 to 8
    uint32_t verifyFlag;    // offset 44
    uint32_t readWriteFlag; // offset 48
};
static_assert(sizeof(CMD_ADDR_SEQUENCE_INFO) == 52, "the station record is 52 bytes");
static_assert(offsetof(CMD_ADDR_SEQUENCE_INFO, strobeCount) == 40);

namespace podlink {

inline constexpr uint32_t kMaxStrobes = 8;
inline constexpr size_t kSequenceRecordSize = sizeof(CMD_ADDR_SEQUENCE_INFO);

// The record's 52 bytes, little-endian, in the order of the layout above.
void EncodeSequence(const CMD_ADDR_SEQUENCE_INFO& sequence, PayloadWriter& writer);
// False when fewer than 52 bytes remain. A strobe count over 8 is kept as
// read; the station refuses such a record.
bool DecodeSequence(PayloadReader& reader, CMD_ADDR_SEQUENCE_INFO& sequence);

} // namespace podlink
