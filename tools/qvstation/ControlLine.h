#pragma once

#include <cstdint>
#include <string_view>

// The control lines the emulator reads on standard input.
namespace qvstation {

enum class ControlAction {
    Pull,            // "pull": the cartridge leaves the slot
    Insert,          // "insert": it comes back
    PowerLow,        // "power low": the cartridge supply sags
    PowerOk,         // "power ok"
    Unplug,          // "unplug": the station leaves the computer
    Plug,            // "plug": it comes back
    Status,          // "status": print one status line
    Quit,            // "quit"
    FaultSeed,       // "fault seed N"
    FaultLoseWrites, // "fault lose-writes N"
    FaultFlipReads,  // "fault flip-reads N"
    FaultNone,       // "fault none"
    Invalid,
};

struct ControlCommand {
    ControlAction action = ControlAction::Invalid;
    uint32_t value = 0;
};

// Surrounding blanks and a carriage return are ignored.
ControlCommand ParseControlLine(std::string_view line);

} // namespace qvstation
