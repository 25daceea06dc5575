#pragma once

#include "Station.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The emulator's command line.
namespace qvstation {

enum class LinkKind { Usb, Serial };

struct StationOptions {
    LinkKind link = LinkKind::Usb;
    std::string socketPath;
    std::string serialPath;
    uint8_t generation = 2;
    uint32_t baud = 115200;
    std::string cartridgePath;
    Timing timing = Timing::Fast;
    // Realistic timing waits this factor of every modelled duration (0.01:
    // a hundred times faster); the durations themselves stay as modelled.
    std::optional<double> timeScale;
    std::chrono::milliseconds keepAlive{10000};
    // The bus record, kept from the start when given (BusRecorder).
    std::string recordPath;
};

// Where the USB kind listens without --socket and QV_USB_STATION. The program
// itself looks there only when QV_USB_STATION names it: without the variable
// it looks for a station on the machine's USB ports.
inline constexpr const char* kDefaultSocketPath = "/tmp/quorva-usb-station.sock";

// Reads the arguments (without the program name). The socket path comes from
// --socket, else QV_USB_STATION, else /tmp/quorva-usb-station.sock. Nothing
// when the emulator is to run; otherwise the exit code: 0 after the usage
// (-h, --help) or the version on out, 2 after a message on err that names
// the bad argument (ToolCommandLine).
std::optional<int> ParseStationOptions(const std::vector<std::string>& arguments, StationOptions& options,
                                       std::ostream& out, std::ostream& err);

// The usage text for --help.
const char* StationUsage();

} // namespace qvstation
