/*
 * Runs a serial station over a pseudo-terminal. Open creates the pair, puts the terminal side in
 * raw mode at the current baud, links it at the path, and adds the nonblocking controller side as
 * the host connection. The kept terminal descriptor lets InputAudible read back the speed the host
 * set. TransferTime turns byte counts into line time at m_baud.
 */
#include "SerialEndpoint.h"

#include "podlink/protocol/SerialSpeed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qvstation {

SerialEndpoint::~SerialEndpoint() {
    Close();
}

bool SerialEndpoint::Open(std::string& error) {
    struct stat status {};
    // lstat examines the path itself: a stale link is removed, but anything else there makes Open
    // fail.
    if (lstat(m_linkPath.c_str(), &status) == 0) {
        if (!S_ISLNK(status.st_mode)) {
            error = m_linkPath + " exists and is not a symbolic link";
            return false;
        }
        unlink(m_linkPath.c_str());
    }
    const int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (controller >= 0) {
            close(controller);
        }
        return false;
    }
    const std::string terminalName = ptsname(controller);
    m_terminal = open(terminalName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    speed_t speed = B115200;
    // speed stays B115200 unless BaudToSpeed writes another value.
    podlink::BaudToSpeed(m_baud, speed);
    bool ok = m_terminal >= 0 && tcgetattr(m_terminal, &settings) == 0;
    if (ok) {
        cfmakeraw(&settings);
        cfsetspeed(&settings, speed);
        ok = tcsetattr(m_terminal, TCSANOW, &settings) == 0;
    }
    // The link is made only after the line settings succeed.
    ok = ok && symlink(terminalName.c_str(), m_linkPath.c_str()) == 0;
    if (!ok) {
        error = "cannot set up " + terminalName + " at " + m_linkPath + ": " + std::strerror(errno);
        close(controller);
        // Close also removes the link path whenever the terminal side was opened.
        Close();
        return false;
    }
    fcntl(controller, F_SETFL, fcntl(controller, F_GETFL) | O_NONBLOCK);
    m_connections.push_back(std::make_unique<HostConnection>(controller));
    return true;
}

void SerialEndpoint::Close() {
    m_connections.clear();
    if (m_terminal >= 0) {
        close(m_terminal);
        m_terminal = -1;
        unlink(m_linkPath.c_str());
    }
}

bool SerialEndpoint::InputAudible() const {
    termios settings{};
    speed_t expected = B115200;
    podlink::BaudToSpeed(m_baud, expected);
    return tcgetattr(m_terminal, &settings) == 0 && cfgetospeed(&settings) == expected;
}

// At 115200 baud, 100 bytes are 1000 bits, which is 8680 microseconds after integer division.
std::chrono::microseconds SerialEndpoint::TransferTime(size_t bytes) const {
    // Ten bits a byte: start, eight data bits, stop.
    return std::chrono::microseconds(bytes * 10ull * 1000000ull / m_baud);
}

void SerialEndpoint::DropConnection(HostConnection& connection) {
    connection.session.decoder.Clear();
}

} // namespace qvstation
