/*
 * Checks whether a cartridge window holds a valid information block, and reads two big-endian
 * fields from it. isValid chooses a rule set from the version byte. Each rule reads two marker
 * positions, either from the block or, in one form of version 126, from a table in the window.
 * markerAt then compares the marker text at each position and requires it at, or away from, its
 * default position.
 */
#include "engine/station/RIB.h"

#include "engine/core/ByteOrder.h"

#include <cstring>

namespace {

using ByteOrder::BigEndian16;
using ByteOrder::BigEndian32;

struct Marker {
    const char* text;
    uint32_t length;
    uint32_t defaultPosition;
};
constexpr Marker kCopyrightMarker{"Copyright (c)", 13, 362};
constexpr Marker kCopiedMarker{"Have you copied our ROM?", 24, 419};

// Where the version says a marker must (or must not) stand.
enum class PositionRule { AtDefault, AwayFromDefault };

// RIB byte offsets (counted from the RIB's start).
constexpr uint32_t kVersionByte = 2;
constexpr uint32_t kCopyrightPositionByte = 4;
constexpr uint32_t kCopiedPositionByte = 6;
constexpr uint32_t kMarkerTableOffsetByte = 126;
// Version 126 with these two bytes at kCopyrightPositionByte keeps its
// marker positions in a table elsewhere in the window.
constexpr uint8_t kTableFormFirst = 1;
constexpr uint8_t kTableFormSecond = 0x6A;
// With a table offset of at most 32749, the reads at offset+1 and offset+3 end by byte 32753,
// inside the 0x8000-byte window.
constexpr uint32_t kLargestTableOffset = 32749;

bool markerAt(const uint8_t* window, const Marker& marker, uint32_t position, PositionRule rule) {
    // The position is rejected before any read when the text would reach the window's end. For
    // example, a blank window's 0xFFFF positions give 65535 + 13 >= 32768 and fail.
    if (position + marker.length >= RIB::kWindowSize)
        return false;
    bool atDefault = position == marker.defaultPosition;
    if (atDefault != (rule == PositionRule::AtDefault))
        return false;
    return std::memcmp(window + position, marker.text, marker.length) == 0;
}

bool markersAt(const uint8_t* window, uint32_t copyrightPosition, uint32_t copiedPosition, PositionRule rule) {
    return markerAt(window, kCopyrightMarker, copyrightPosition, rule) &&
           markerAt(window, kCopiedMarker, copiedPosition, rule);
}

// Version 127: both markers away from their default positions.
bool version127Valid(const uint8_t* window, const uint8_t* rib) {
    return markersAt(window, BigEndian16(rib + kCopyrightPositionByte), BigEndian16(rib + kCopiedPositionByte),
                     PositionRule::AwayFromDefault);
}

bool version126Valid(const uint8_t* window, const uint8_t* rib) {
    const uint32_t copiedPosition = BigEndian16(rib + kCopiedPositionByte);
    if (rib[kCopyrightPositionByte] == kTableFormFirst && rib[kCopyrightPositionByte + 1] == kTableFormSecond) {
        uint32_t table = BigEndian16(rib + kMarkerTableOffsetByte);
        if (copiedPosition != kCopiedMarker.defaultPosition || table > kLargestTableOffset)
            return false;
        return markersAt(window, BigEndian16(window + table + 1), BigEndian16(window + table + 3),
                         PositionRule::AwayFromDefault);
    }
    // Outside the table form, version 126 differs from 127 only by this early rejection of a
    // copied position at its default.
    if (copiedPosition == kCopiedMarker.defaultPosition)
        return false;
    return version127Valid(window, rib);
}

} // namespace

bool RIB::isValid(const uint8_t* window, size_t size) {
    if (!window || size < kWindowSize)
        return false;
    const uint8_t* rib = window + kOffsetInWindow;
    const uint8_t versionByte = rib[kVersionByte];
    // Example: version byte 0x00 (a zero-filled window) takes these rules, reads both positions as
    // 0 rather than 362 and 419, and fails. 0xFF gives 127 and 0xFE gives 126.
    if ((versionByte & 0x80) == 0) // version 128
        return markersAt(window, BigEndian16(rib + kCopyrightPositionByte), BigEndian16(rib + kCopiedPositionByte),
                         PositionRule::AtDefault);
    switch (versionByte & 0x7F) {
    case 127:
        return version127Valid(window, rib);
    case 126:
        return version126Valid(window, rib);
    default:
        return false;
    }
}

// Reads four bytes at a fixed window offset with no size check, so the caller must pass the whole
// window.
uint32_t RIB::packageId(const uint8_t* window) {
    return BigEndian32(window + kPackageIdOffset);
}

uint32_t RIB::logDescriptorAddress(const uint8_t* window) {
    return BigEndian32(window + kLogDescriptorOffset);
}
