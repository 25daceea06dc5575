#pragma once

#include "utils/errors/Status.h"

#include <cstddef>
#include <cstdint>

// What callers of the station device libraries need besides LinkerDLLBase:
// the statuses the libraries and the station return, the kinds of station,
// the sequence record and its slots, range check modes and station modes,
// the transfer limit and the two sums the station computes. The wire
// protocol itself (frames, commands) stays inside the library and the
// emulator (podlink/protocol/).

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

// Statuses of the device libraries and of the station, as named in the error
// catalogue (utils/errors/Status.h); the device errors are 190 to 199.
inline constexpr int32_t kStatusSuccess = Status::Success;
// Not supported by this station: callers that go on take it as success.
inline constexpr int32_t kStatusNotSupported = Status::NotSupported;
// No station answered (DiscoverComPort, APIOpen of a USB station).
inline constexpr int32_t kStatusNoStation = Status::StationNotFound;
// The request was abandoned by a shutdown.
inline constexpr int32_t kStatusAbandoned = Status::Stopped;
// The link is not open (no port or socket).
inline constexpr int32_t kStatusLinkNotOpen = Status::LinkNotOpen;
// A serial port or a station on USB is there but this user may not open it
// (DiscoverComPort, CommOpen, APIOpen of a USB station); StatusSubject names
// the device files and what to do.
inline constexpr int32_t kStatusPortNotPermitted = Status::SerialPortNotPermitted;
// A station on USB is there but another program has claimed it (APIOpen of a
// USB station); StatusSubject names the device file.
inline constexpr int32_t kStatusStationInUse = Status::StationInUse;
// The station did not answer within the time-out, after every retry.
inline constexpr int32_t kStatusLinkTimeout = Status::LinkTimeout;
// The line or socket failed or was closed by the station.
inline constexpr int32_t kStatusLinkLost = Status::LinkLost;
// The station's answer did not fit the request.
inline constexpr int32_t kStatusBadAnswer = Status::LinkBadAnswer;
// The station refused the request's arguments (length, slot, mode, address).
inline constexpr int32_t kStatusBadRequest = Status::StationRefusedRequest;
// The chip did not take the data (program failed or verify mismatch).
inline constexpr int32_t kStatusProgramFailed = Status::CartridgeProgramFailed;
// The chip did not finish an erase.
inline constexpr int32_t kStatusEraseFailed = Status::CartridgeEraseFailed;
// The sequence the request needs is not loaded, or no chip select is active.
inline constexpr int32_t kStatusNoSequence = Status::StationSequenceMissing;
// The station found the cartridge slot empty while carrying out a request.
inline constexpr int32_t kStatusSlotEmpty = Status::StationSlotEmpty;
// The cartridge is not powered.
inline constexpr int32_t kStatusCartridgeOff = Status::CartridgeNotPowered;

// The kinds of station: what a station reports in its Hello answer, the
// host's linker type (the "Linker" setting, "%linkerid%" in web addresses)
// and APIVersion's device number.
enum LinkerKind : uint8_t {
    kKindSerialFirst = 1,  // first generation, serial line
    kKindSerialSecond = 3, // second generation, serial line
    kKindUsb = 4,          // second generation, USB
};

inline constexpr uint8_t kGenerationFirst = 1;
inline constexpr uint8_t kGenerationSecond = 2;

// The largest block one read or write request moves; blocks never cross a
// multiple of this size.
inline constexpr uint32_t kMaxTransfer = 4096;
// True when a read or write block fits the station's limits: at most
// kMaxTransfer bytes, within one multiple of kMaxTransfer.
constexpr bool IsValidTransfer(uint32_t address, uint32_t length) {
    return length <= kMaxTransfer && (length == 0 || address / kMaxTransfer == (address + length - 1) / kMaxTransfer);
}

// The strobes of one sequence record.
inline constexpr uint32_t kMaxStrobes = 8;
// Bit 31 of a strobe address: relative to the address the station is
// working on (the byte being programmed, the sector being erased); the
// station adds that address to the low 31 bits. All other strobe addresses
// are absolute chip addresses.
inline constexpr uint32_t kRelativeAddress = 0x80000000u;

// Sequence slots inside the station. The host loads the chip's sequences into
// these slots; the station runs them on the bus when it reads, programs,
// erases or identifies.
enum SequenceSlot : uint8_t {
    kSlotProgramByte = 0,
    kSlotReadArray = 1,
    kSlotEraseChip = 2,
    kSlotEraseSector = 3,
    kSlotGetId = 4,
    kSlotMultiByteEntry = 5,
    kSlotMultiByteExit = 6,
    kSlotMultiByteBytePrefix = 7,
    kSlotWriteCompleteStatus = 10,
    kSlotEraseCompleteStatus = 11,
    kSlotMultiByteSize = 12,
    kSlotMultiByteFlags = 13,
    kSlotCount = 16,
};

// Range check modes.
enum RangeCheckMode : uint8_t {
    kRangeCheckErased = 0,  // AND of all bytes: 0xFF when the range is erased
    kRangeCheckCrc16 = 1,   // CRC16 seeded with the value passed in
    kRangeCheckByteSum = 2, // 16-bit sum of the bytes, starting at 0
};

// Station modes the host sets (the station shows them on its lights).
enum StationMode : uint8_t {
    kModeIdle = 1,
    kModeReady = 4,
    kModeReading = 6,
    kModeWriting = 7,
    kModeErasing = 8,
    kModeCheckPointPassed = 9,
    kModeFailed = 10,
};

// The two sums that the station computes over a range of the cartridge and
// the host computes over the bytes it wrote, so that both sides agree without
// reading the data back.

// 16-bit sum of the bytes, starting at seed; overflow wraps.
uint16_t ByteSum16(const uint8_t* data, size_t length, uint16_t seed);

// CRC16 with the polynomial 0x1021, most significant bit first, no reflection
// and no final XOR; seed is the initial register value.
uint16_t Crc16(const uint8_t* data, size_t length, uint16_t seed);

} // namespace podlink
