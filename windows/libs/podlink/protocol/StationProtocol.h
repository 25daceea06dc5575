#pragma once

#include "podlink/LinkerTypes.h"

#include <cstddef>
#include <cstdint>

// The wire protocol between the host's device libraries and a station.
//
// Both station kinds carry the same frames: a serial station over its serial
// line, a USB station over a stream socket. The host sends one request frame
// and waits for the one answer frame; the station never speaks unasked.
//
// Frame layout (all numbers little-endian):
//
//   offset  size  field
//   0       2     sync bytes 0xA5 0x5A
//   2       1     command; the answer carries the command with bit 7 set
//   3       1     sequence number, chosen by the host, echoed in the answer
//   4       2     payload length, at most kMaxPayload
//   6       n     payload
//   6+n     2     CRC16 (polynomial 0x1021, seed 0xFFFF) over bytes 2 to 5+n
//
// An answer's payload starts with the 32-bit status of the request (110
// success, 129 not supported by this station, other values are errors), then
// the command's results. A receiver that finds a bad CRC or a length over the
// limit drops the first sync byte and searches for the next frame, so line
// noise costs one request, never the link.
//
// Retries: when the host gets no answer in time it sends the same frame again
// with the same sequence number. The station keeps its last answer and sends
// that answer again for a repeated frame instead of running the request twice,
// so a repeated write or erase is never carried out twice.
//
// Strobe addresses in sequences with bit 31 set are relative to the address
// the station is working on (kRelativeAddress in podlink/LinkerTypes.h).
namespace podlink {

inline constexpr uint8_t kSyncFirst = 0xA5;
inline constexpr uint8_t kSyncSecond = 0x5A;
inline constexpr uint8_t kAnswerBit = 0x80;
inline constexpr uint16_t kFrameCrcSeed = 0xFFFF;
inline constexpr std::size_t kFrameHeaderSize = 6;
inline constexpr std::size_t kFrameTrailerSize = 2;
// A 4096-byte block with its address and a little room for the status.
inline constexpr std::size_t kMaxPayload = 4096 + 32;
inline constexpr std::size_t kMaxFrameSize = kFrameHeaderSize + kMaxPayload + kFrameTrailerSize;

// The largest range one range check covers.
inline constexpr uint32_t kMaxRangeCheck = 0x1000000;

// Requests. Payloads in brackets, results after the status in braces.
enum class StationCommand : uint8_t {
    Hello = 0x01,             // [] {generation u8, kind u8, baud u32}
    GetVersion = 0x02,        // [] {major u8, minor u8, build u32, text u8 length + bytes}
    GetInfo = 0x03,           // [] {vendor u32, product u32, version u32, aux u32}
    GetError = 0x04,          // [] {last error i32}; clears it
    Echo = 0x05,              // [bytes] {the same bytes}
    Nop = 0x06,               // [] {}; keeps the station awake
    SetMode = 0x07,           // [mode u8] {}
    GetPresence = 0x08,       // [] {present u8}
    MeasurePower = 0x09,      // [channel u8] {current u8, worst u8, threshold u8, state u8}
    SetThreshold = 0x0A,      // [threshold u8] {}
    SetDetectionState = 0x0B, // [state u8] {}
    ResetWorstEver = 0x0C,    // [] {}
    SetCartPower = 0x0D,      // [on u8] {}
    SetBaud = 0x0E,           // [baud u32] {}; the station switches after its answer
    SetRxTimeout = 0x0F,      // [milliseconds u32] {}
    SetTxTimeout = 0x10,      // [milliseconds u32] {}
    CommDelay = 0x11,         // [microseconds u32] {}
    SendSequence = 0x20,      // [slot u8, chip select u16, 52-byte sequence record] {}
    ClearSequences = 0x21,    // [] {}
    Reset = 0x22,             // [] {chip select u16}
    ExecGetId = 0x23,         // [address1 u32, address2 u32] {byte1 u8, byte2 u8}
    Read = 0x24,              // [address u32, length u32] {bytes}
    Write = 0x25,             // [address u32, bytes] {}
    RangeCheck = 0x26,        // [address u32, length u32, mode u8, seed u16] {result u16}
    EraseChip = 0x27,         // [] {}
    EraseSector = 0x28,       // [address u32] {}
    ReadSpecial = 0x29,       // [address u32, length u32] {bytes}
    WriteSpecial = 0x2A,      // [address u32, bytes] {}
};

// The command's name, for logs and traces ("?" for an unknown code).
const char* StationCommandName(uint8_t command);

} // namespace podlink
