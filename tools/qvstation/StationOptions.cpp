#include "StationOptions.h"

#include "podlink/protocol/SerialSpeed.h"
#include "podlink/protocol/StationProtocol.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qvstation {
namespace {

bool ParseNumber(const std::string& text, uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// A factor above 0 and at most 1000: written as a plain decimal number.
bool ParseFactor(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value > 0 &&
           value <= 1000;
}

// Applies one option that takes a value; false with error set when the
// value is not acceptable.
bool ApplyOption(const std::string& name, const std::string& value, StationOptions& options, std::string& error) {
    uint32_t number = 0;
    if (name == "--link") {
        if (value != "usb" && value != "serial") {
            error = "--link takes usb or serial";
            return false;
        }
        options.link = value == "usb" ? LinkKind::Usb : LinkKind::Serial;
    } else if (name == "--socket") {
        options.socketPath = value;
    } else if (name == "--serial") {
        options.serialPath = value;
    } else if (name == "--generation") {
        if (value != "1" && value != "2") {
            error = "--generation takes 1 or 2";
            return false;
        }
        options.generation = static_cast<uint8_t>(value[0] - '0');
    } else if (name == "--baud") {
        speed_t speed = 0;
        if (!ParseNumber(value, number) || !podlink::BaudToSpeed(number, speed)) {
            error = "--baud takes a standard rate such as 9600 or 115200";
            return false;
        }
        options.baud = number;
    } else if (name == "--cartridge") {
        options.cartridgePath = value;
    } else if (name == "--timing") {
        if (value != "fast" && value != "realistic") {
            error = "--timing takes fast or realistic";
            return false;
        }
        options.timing = value == "fast" ? Timing::Fast : Timing::Realistic;
    } else if (name == "--time-scale") {
        double factor = 0;
        if (!ParseFactor(value, factor)) {
            error = "--time-scale takes a factor above 0 and at most 1000, such as 0.01";
            return false;
        }
        options.timeScale = factor;
    } else if (name == "--record") {
        options.recordPath = value;
    } else if (name == "--keep-alive-ms") {
        if (!ParseNumber(value, number) || number == 0) {
            error = "--keep-alive-ms takes a number of milliseconds";
            return false;
        }
        options.keepAlive = std::chrono::milliseconds(number);
    } else {
        error = "unknown option " + name;
        return false;
    }
    return true;
}

} // namespace

const char* StationUsage() {
    return "usage: qvstation [--link usb|serial] [--socket PATH] [--serial PATH]\n"
           "                 [--generation 1|2] [--baud N] [--cartridge FILE]\n"
           "                 [--timing fast|realistic] [--time-scale F] [--keep-alive-ms N]\n"
           "                 [--record FILE]\n"
           "control lines on standard input: pull, insert, power low, power ok, unplug, plug,\n"
           "  status, timing, quit, record start FILE, record stop,\n"
           "  fault seed N, fault lose-writes N, fault flip-reads N,\n"
           "  fault address-stuck CS LINE 0|1, fault address-short CS LINE1 LINE2,\n"
           "  fault data-stuck CS BIT 0|1, fault erase-leaves CS N [ADDRESS],\n"
           "  fault status REQUEST STATUS [COUNT], fault none\n";
}

bool ParseStationOptions(const std::vector<std::string>& arguments, StationOptions& options, std::string& error) {
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& name = arguments[index];
        if (index + 1 >= arguments.size()) {
            error = "option " + name + " needs a value";
            return false;
        }
        if (!ApplyOption(name, arguments[++index], options, error)) {
            return false;
        }
    }
    if (options.link == LinkKind::Serial && options.serialPath.empty()) {
        error = "--link serial needs --serial PATH";
        return false;
    }
    if (options.timeScale && options.timing != Timing::Realistic) {
        error = "--time-scale scales realistic timing: give --timing realistic too";
        return false;
    }
    if (options.link == LinkKind::Usb && options.generation != 2) {
        error = "a USB station is of the second generation";
        return false;
    }
    if (options.socketPath.empty()) {
        const char* fromEnvironment = std::getenv("QV_USB_STATION");
        options.socketPath =
            fromEnvironment != nullptr && *fromEnvironment ? fromEnvironment : podlink::kDefaultUsbStationPath;
    }
    return true;
}

} // namespace qvstation
