#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One line of the bus record (BusRecorder): what happened on the cartridge
// bus, for tests to read back. Every number is hexadecimal without a prefix;
// offsets are chip offsets on the chip select.
//
//   program CS OFFSET BYTES               bytes programmed from OFFSET on, as
//                                         one run of two-digit hex pairs
//   erase CS OFFSET LENGTH sector|chip    the chip erased that range
//   read CS OFFSET LENGTH                 the host read that range
//   range-check CS OFFSET LENGTH MODE SEED RESULT
//
// Program and erase lines say what the chip did: where the bytes really
// went, after any line fault, and only erases the chip carried out. Read and
// range-check lines say what the host asked for on the active chip select.
// Lines starting with '#' are comments; the first line names the format.
namespace qvstation {

inline constexpr std::string_view kBusRecordHeader = "# qvstation bus record 1";

enum class BusEventKind { Program, Erase, Read, RangeCheck };

struct BusEvent {
    BusEventKind kind = BusEventKind::Program;
    uint16_t chipSelect = 0;
    uint32_t offset = 0;
    uint32_t length = 0;        // erase, read, range check; the byte count of a program
    std::vector<uint8_t> bytes; // program
    bool wholeChip = false;     // erase
    uint8_t mode = 0;           // range check
    uint16_t seed = 0;          // range check
    uint16_t result = 0;        // range check

    bool operator==(const BusEvent&) const = default;
};

// An event of the kind over a range of the chip select; the other fields
// are left empty.
BusEvent MakeBusEvent(BusEventKind kind, uint16_t chipSelect, uint32_t offset, uint32_t length);

// The event as one line, without the line end.
std::string FormatBusEvent(const BusEvent& event);
// Reads one line (without its end); false when it is not a well-formed event.
bool ParseBusEvent(std::string_view line, BusEvent& event);

} // namespace qvstation
