/*
 * Provides the USB kind of endpoint as a listening Unix stream socket: Open binds and listens,
 * AcceptHost turns each pending client into a HostConnection, and DropConnection or Close end
 * them. The listener and the accepted sockets are non-blocking and close-on-exec for the event
 * loop. Close can be called again after it has run, and the destructor calls it.
 */
#include "UsbEndpoint.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvstation {

UsbEndpoint::~UsbEndpoint() {
    Close();
}

bool UsbEndpoint::Open(std::string& error) {
    sockaddr_un address{};
    // The path and its terminating NUL must fit in sun_path, which the copy below relies on.
    if (m_path.size() >= sizeof(address.sun_path)) {
        error = "socket path too long: " + m_path;
        return false;
    }
    // A socket left behind by a station that was killed is replaced; any
    // other file at the path is left alone.
    struct stat status {};
    if (lstat(m_path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            error = m_path + " exists and is not a socket";
            return false;
        }
        unlink(m_path.c_str());
    }
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 8) != 0) {
        error = "cannot listen on " + m_path + ": " + std::strerror(errno);
        Close();
        return false;
    }
    return true;
}

void UsbEndpoint::Close() {
    // Destroying the connections closes their descriptors.
    m_connections.clear();
    if (m_listener >= 0) {
        close(m_listener);
        m_listener = -1;
        unlink(m_path.c_str());
    }
}

void UsbEndpoint::AcceptHost() {
    const int descriptor = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor >= 0) {
        m_connections.push_back(std::make_unique<HostConnection>(descriptor));
    }
}

// For example, 64 bytes take 125 + 64 = 189 microseconds.
std::chrono::microseconds UsbEndpoint::TransferTime(size_t bytes) const {
    // A full-speed bulk link: about a megabyte a second plus one frame time.
    return std::chrono::microseconds(125 + bytes);
}

void UsbEndpoint::DropConnection(HostConnection& connection) {
    // The connection is destroyed here; the reference is dangling afterwards.
    std::erase_if(m_connections, [&](const auto& entry) { return entry.get() == &connection; });
}

} // namespace qvstation
