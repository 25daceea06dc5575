/*
 * Serial-line helpers over termios, plus the list of ports the search may try. OpenSerialLine
 * makes the line raw at a given rate and can hand back its old settings for RestoreSerialLine. The
 * other setters act on an already opened descriptor, so a termios failure there is reported as a
 * lost link. Where ioctl answers ENOTTY or EINVAL, as on a pseudo-terminal, the result is
 * not-supported instead. Ports come from QV_SERIAL_PORTS when it is set, otherwise from a scan of
 * /dev.
 */
#include "SerialLine.h"

#include "podlink/LinkerDLLBase.h"
#include "podlink/LinkerTypes.h"
#include "podlink/protocol/SerialSpeed.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace podlink {
namespace {

// The prefix must be followed by at least one digit and nothing else: "ttyUSB0" passes, while
// "ttyUSB" and "ttyS0a" do not.
bool HasDevicePrefix(const std::string& name) {
    static const char* const kPrefixes[] = {"ttyS", "ttyUSB", "ttyACM"};
    for (const char* prefix : kPrefixes) {
        const std::string text(prefix);
        if (name.size() > text.size() && name.compare(0, text.size(), text) == 0 &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(text.size()), name.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            return true;
        }
    }
    return false;
}

// ttyS2 before ttyS10: by prefix, then by number.
bool NaturalLess(const std::string& left, const std::string& right) {
    // The prefix runs up to the first digit. For "ttyS2" and "ttyS10" the prefixes match and 2 <
    // 10, whereas a plain string compare would put ttyS10 first. "ttyACM0" sorts before "ttyS0" by
    // prefix.
    const size_t leftDigits = left.find_first_of("0123456789");
    const size_t rightDigits = right.find_first_of("0123456789");
    const std::string leftPrefix = left.substr(0, leftDigits);
    const std::string rightPrefix = right.substr(0, rightDigits);
    if (leftPrefix != rightPrefix) {
        return leftPrefix < rightPrefix;
    }
    return std::strtoul(left.c_str() + leftDigits, nullptr, 10) <
           std::strtoul(right.c_str() + rightDigits, nullptr, 10);
}

// Empty pieces are dropped, so "a::b:" gives {"a", "b"}; clamping find's npos to the size ends the
// last piece.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

} // namespace

int32_t OpenSerialLine(const std::string& path, uint32_t baud, int& descriptor, termios* before) {
    speed_t speed = 0;
    if (!BaudToSpeed(baud, speed)) {
        return kStatusBadRequest;
    }
    // O_NOCTTY keeps the port from becoming this process's controlling terminal. O_NONBLOCK keeps
    // open from waiting on modem lines, and the descriptor stays non-blocking afterwards.
    const int line = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) {
        // Permission errors get their own status so the caller can tell them from a missing or
        // busy port.
        return errno == EACCES || errno == EPERM ? kStatusPortNotPermitted : kStatusLinkNotOpen;
    }
    termios settings{};
    if (tcgetattr(line, &settings) != 0) {
        close(line);
        return kStatusLinkNotOpen;
    }
    // The settings are captured before cfmakeraw changes them, so restoring them undoes this open.
    if (before != nullptr) {
        *before = settings;
    }
    cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines, CREAD turns the receiver on, and clearing CRTSCTS
    // starts the line with no flow control.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~CRTSCTS;
    // With VMIN 1 a non-blocking read of an empty line fails with EAGAIN,
    // so that a read of 0 bytes means the line hung up, as on a socket.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetspeed(&settings, speed);
    if (tcsetattr(line, TCSANOW, &settings) != 0) {
        close(line);
        return kStatusLinkNotOpen;
    }
    // Bytes queued in either direction before the open are discarded.
    tcflush(line, TCIOFLUSH);
    descriptor = line;
    return kStatusSuccess;
}

void RestoreSerialLine(int descriptor, const termios& before) {
    tcsetattr(descriptor, TCSANOW, &before);
}

int32_t SetSerialBaud(int descriptor, uint32_t baud) {
    speed_t speed = 0;
    termios settings{};
    if (!BaudToSpeed(baud, speed)) {
        return kStatusBadRequest;
    }
    if (tcgetattr(descriptor, &settings) != 0) {
        return kStatusLinkLost;
    }
    cfsetspeed(&settings, speed);
    // TCSADRAIN lets pending output finish at the old rate before switching. The input is flushed
    // after the switch because bytes received around the change can be garbled.
    if (tcsetattr(descriptor, TCSADRAIN, &settings) != 0) {
        return kStatusLinkLost;
    }
    tcflush(descriptor, TCIFLUSH);
    return kStatusSuccess;
}

uint32_t SerialBaud(int descriptor) {
    termios settings{};
    // A failed tcgetattr also gives 0, the same as an unknown rate.
    return tcgetattr(descriptor, &settings) == 0 ? SpeedToBaud(cfgetospeed(&settings)) : 0;
}

int32_t SetSerialFlowControl(int descriptor, uint8_t mode) {
    termios settings{};
    // XON/XOFF is refused before any other check.
    if (mode == LinkerDLLBase::kFlowXonXoff) {
        return kStatusNotSupported;
    }
    if (mode != LinkerDLLBase::kFlowNone && mode != LinkerDLLBase::kFlowRtsCts) {
        return kStatusBadRequest;
    }
    if (tcgetattr(descriptor, &settings) != 0) {
        return kStatusLinkLost;
    }
    if (mode == LinkerDLLBase::kFlowRtsCts) {
        settings.c_cflag |= CRTSCTS;
    } else {
        settings.c_cflag &= ~CRTSCTS;
    }
    return tcsetattr(descriptor, TCSANOW, &settings) == 0 ? kStatusSuccess : kStatusLinkLost;
}

int32_t SendSerialBreak(int descriptor, uint32_t milliseconds) {
    // A pseudo-terminal has no break condition; say so rather than pretend.
    if (ioctl(descriptor, TIOCSBRK) != 0) {
        return errno == ENOTTY || errno == EINVAL ? kStatusNotSupported : kStatusLinkLost;
    }
    // A break lasts at most two seconds, so a request of 5000 ms sends a 2000 ms break. Ending the
    // break is not checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(milliseconds, 2000)));
    ioctl(descriptor, TIOCCBRK);
    return kStatusSuccess;
}

int32_t SetSerialRts(int descriptor, bool on) {
    int bits = TIOCM_RTS;
    // TIOCMBIS sets and TIOCMBIC clears only the bits passed, so only RTS changes.
    if (ioctl(descriptor, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        return errno == ENOTTY || errno == EINVAL ? kStatusNotSupported : kStatusLinkLost;
    }
    return kStatusSuccess;
}

bool SerialPortsNamed() {
    return std::getenv("QV_SERIAL_PORTS") != nullptr;
}

std::vector<std::string> ListSerialPorts() {
    // A set but empty variable yields an empty list, and /dev is not scanned.
    if (const char* configured = std::getenv("QV_SERIAL_PORTS"); configured != nullptr) {
        return Split(configured, ':');
    }
    std::vector<std::string> names;
    // When /dev cannot be opened the list is empty.
    if (DIR* devices = opendir("/dev")) {
        while (const dirent* entry = readdir(devices)) {
            if (HasDevicePrefix(entry->d_name)) {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(devices);
    }
    // The bare names are sorted, and only then given the /dev/ prefix.
    std::sort(names.begin(), names.end(), NaturalLess);
    for (std::string& name : names) {
        name = "/dev/" + name;
    }
    return names;
}

} // namespace podlink
