/*
 * Turns the emulator's arguments into StationOptions: each option registers a small parser that
 * writes straight into the options, and ToolCommandLine runs those parsers. A parser returns false
 * to refuse a value, which the command line then reports. Only after every argument has parsed are
 * option pairs checked against each other and the socket path defaulted. Help, version and bad
 * values therefore end the run before any cross-check, so Contradiction only ever sees options
 * that each parsed on their own.
 */
#include "StationOptions.h"

#include "ToolCommandLine.h"

#include "podlink/protocol/SerialSpeed.h"
#include "podlink/protocol/StationProtocol.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qvstation {
namespace {

// Whole-string unsigned parse: from_chars rejects a sign and a value beyond 32 bits, and the
// end-pointer check rejects trailing text, so "115200" passes while "115200 " and "4294967296"
// fail.
bool ParseNumber(const std::string& text, uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// A factor above 0 and at most 1000: written as a plain decimal number.
bool ParseFactor(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    // The fixed format refuses exponent spellings such as "1e-2"; isfinite keeps out infinity and
    // not-a-number, and the range test refuses "0" while "1000" still passes.
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value > 0 &&
           value <= 1000;
}

// Sets `target` from one of two words.
ToolCommandLine::ApplyValue Choice(const char* first, const char* second, auto& target, auto firstValue,
                                   auto secondValue) {
    // The words and values are copied into the lambda but target is held by reference, so the
    // options must outlive the command line's parse; any other word is refused.
    return [=, &target](const std::string& value) {
        if (value != first && value != second)
            return false;
        target = value == first ? firstValue : secondValue;
        return true;
    };
}

ToolCommandLine::ApplyValue Text(std::string& target) {
    return [&target](const std::string& value) {
        target = value;
        return true;
    };
}

void AddOptions(ToolCommandLine& commandLine, StationOptions& options) {
    commandLine.AddValue("link", 0, "usb or serial",
                         Choice("usb", "serial", options.link, LinkKind::Usb, LinkKind::Serial));
    commandLine.AddValue("socket", 0, "a path", Text(options.socketPath));
    commandLine.AddValue("serial", 0, "a path", Text(options.serialPath));
    commandLine.AddValue("generation", 0, "1 or 2", Choice("1", "2", options.generation, uint8_t{1}, uint8_t{2}));
    // The converted speed is thrown away: BaudToSpeed only decides whether the number is a rate
    // the serial line can be set to.
    commandLine.AddValue("baud", 0, "a standard rate such as 9600 or 115200", [&options](const std::string& value) {
        speed_t speed = 0;
        return ParseNumber(value, options.baud) && podlink::BaudToSpeed(options.baud, speed);
    });
    commandLine.AddValue("cartridge", 0, "a cartridge file", Text(options.cartridgePath));
    commandLine.AddValue("timing", 0, "fast or realistic",
                         Choice("fast", "realistic", options.timing, Timing::Fast, Timing::Realistic));
    commandLine.AddValue("time-scale", 0, "a factor above 0 and at most 1000, such as 0.01",
                         [&options](const std::string& value) {
                             double factor = 0;
                             if (!ParseFactor(value, factor))
                                 return false;
                             options.timeScale = factor;
                             return true;
                         });
    // Zero is refused here although ParseNumber accepts it.
    commandLine.AddValue("keep-alive-ms", 0, "a number of milliseconds above 0", [&options](const std::string& value) {
        uint32_t number = 0;
        if (!ParseNumber(value, number) || number == 0)
            return false;
        options.keepAlive = std::chrono::milliseconds(number);
        return true;
    });
    commandLine.AddValue("record", 0, "a file", Text(options.recordPath));
}

// Options that each make sense but not together; empty when they do.
std::string Contradiction(const StationOptions& options) {
    // Checks run in order and the first hit becomes the message, so "--link serial --time-scale
    // 0.5" without --serial reports the missing path. Generation defaults to 2, so the USB check
    // fires only on an explicit "--generation 1".
    if (options.link == LinkKind::Serial && options.serialPath.empty())
        return "--link serial needs --serial PATH";
    // timeScale is tested for presence, not for its value.
    if (options.timeScale && options.timing != Timing::Realistic)
        return "--time-scale scales realistic timing: give --timing realistic too";
    if (options.link == LinkKind::Usb && options.generation != 2)
        return "a USB station is of the second generation";
    return {};
}

} // namespace

const char* StationUsage() {
    return "usage: qvstation [--link usb|serial] [--socket PATH] [--serial PATH]\n"
           "                 [--generation 1|2] [--baud N] [--cartridge FILE]\n"
           "                 [--timing fast|realistic] [--time-scale F] [--keep-alive-ms N]\n"
           "                 [--record FILE]\n"
           "       qvstation -h|--help | --version\n"
           "control lines on standard input: pull, insert, power low, power ok, unplug, plug,\n"
           "  status, timing, quit, record start FILE, record stop,\n"
           "  fault seed N, fault lose-writes N, fault flip-reads N,\n"
           "  fault address-stuck CS LINE 0|1, fault address-short CS LINE1 LINE2,\n"
           "  fault data-stuck CS BIT 0|1, fault erase-leaves CS N [ADDRESS],\n"
           "  fault status REQUEST STATUS [COUNT], fault range-check-lie CS ADDRESS [COUNT],\n"
           "  fault none\n";
}

std::optional<int> ParseStationOptions(const std::vector<std::string>& arguments, StationOptions& options,
                                       std::ostream& out, std::ostream& err) {
    ToolCommandLine commandLine("qvstation", StationUsage(), out, err);
    AddOptions(commandLine, options);
    if (const std::optional<int> done = commandLine.Parse(arguments))
        return done;
    // Words left over that are not options end the run here.
    if (const std::optional<int> refused = commandLine.RefuseOperands())
        return refused;
    if (const std::string contradiction = Contradiction(options); !contradiction.empty())
        return commandLine.Refuse(contradiction);
    // The socket path is filled in after the checks, also for a serial link; an empty
    // QV_USB_STATION counts as unset.
    if (options.socketPath.empty()) {
        const char* fromEnvironment = std::getenv("QV_USB_STATION");
        options.socketPath = fromEnvironment != nullptr && *fromEnvironment ? fromEnvironment : kDefaultSocketPath;
    }
    return std::nullopt;
}

} // namespace qvstation
