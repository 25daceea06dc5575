#pragma once

#include "podlink/LinkerTypes.h"
#include "podlink/protocol/WireFrame.h"

#include <cstddef>
#include <cstdint>

namespace podlink {

inline constexpr size_t kSequenceRecordSize = sizeof(CMD_ADDR_SEQUENCE_INFO);

// The record's 52 bytes (CMD_ADDR_SEQUENCE_INFO in podlink/LinkerTypes.h),
// little-endian, in the order of its layout.
void EncodeSequence(const CMD_ADDR_SEQUENCE_INFO& sequence, PayloadWriter& writer);
// False when fewer than 52 bytes remain. A strobe count over 8 is kept as
// read; the station refuses such a record.
bool DecodeSequence(PayloadReader& reader, CMD_ADDR_SEQUENCE_INFO& sequence);

} // namespace podlink
