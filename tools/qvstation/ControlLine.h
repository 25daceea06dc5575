#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The control lines the emulator reads on standard input.
namespace qvstation {

enum class ControlAction {
    Pull,              // "pull": the cartridge leaves the slot
    Insert,            // "insert": it comes back
    PowerLow,          // "power low": the cartridge supply sags
    PowerOk,           // "power ok"
    Unplug,            // "unplug": the station leaves the computer
    Plug,              // "plug": it comes back
    Status,            // "status": print one status line
    Timing,            // "timing": print the modelled time so far
    Quit,              // "quit"
    RecordStart,       // "record start FILE"
    RecordStop,        // "record stop"
    FaultSeed,         // "fault seed N"
    FaultLoseWrites,   // "fault lose-writes N"
    FaultFlipReads,    // "fault flip-reads N"
    FaultAddressStuck, // "fault address-stuck CS LINE 0|1"
    FaultAddressShort, // "fault address-short CS LINE1 LINE2"
    FaultDataStuck,    // "fault data-stuck CS BIT 0|1"
    FaultEraseLeaves,  // "fault erase-leaves CS N [ADDRESS]"
    FaultStatus,       // "fault status REQUEST STATUS [COUNT]"
    FaultRangeLie,     // "fault range-check-lie CS ADDRESS [COUNT]"
    FaultNone,         // "fault none"
    Invalid,
};

struct ControlCommand {
    ControlAction action = ControlAction::Invalid;
    // N of the seed, lose-writes, flip-reads and erase-leaves lines; COUNT
    // of a status fault or a range check lie (0: until cleared).
    uint32_t value = 0;
    // The line faults: the chip select, then LINE or BIT and the level, or
    // the two shorted lines.
    uint16_t chipSelect = 0;
    uint32_t line = 0;
    uint32_t other = 0;
    // Where an erase leaves its bytes, when given; the address a range check
    // lie covers.
    std::optional<uint32_t> address;
    // The status fault: the wire command and the status it answers.
    uint8_t request = 0;
    int32_t status = 0;
    // The file of "record start".
    std::string path;
    // Why a known line was refused (action Invalid); empty for an unknown one.
    std::string error;
};

// Surrounding blanks and a carriage return are ignored. Numbers are decimal,
// or hexadecimal with 0x.
ControlCommand ParseControlLine(std::string_view line);

} // namespace qvstation
