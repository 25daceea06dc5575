#include "DescriptorChannel.h"

#include "podlink/LinkerTypes.h"

#include "utils/threads/WaitTime.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace podlink {
namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// Waits until the descriptor is ready for events: success, a time-out at the
// deadline, the loss of the link when poll fails or reports one of failures,
// or 240 when the abandon descriptor turned ready first.
int32_t DescriptorChannel::WaitUntilReady(short events, short failures, Clock::time_point deadline) const {
    pollfd waiting[2] = {{m_descriptor, events, 0}, {m_abandon, POLLIN, 0}};
    const int ready = poll(waiting, m_abandon >= 0 ? 2 : 1, qv::pollTimeoutUntil(deadline));
    if (ready == 0) {
        return kStatusLinkTimeout;
    }
    if (ready < 0 && errno != EINTR) {
        return kStatusLinkLost;
    }
    if ((waiting[1].revents & POLLIN) != 0) {
        return kStatusAbandoned;
    }
    if ((waiting[0].revents & failures) != 0) {
        return kStatusLinkLost;
    }
    return kStatusSuccess;
}

void DescriptorChannel::Adopt(int descriptor) {
    Close();
    m_descriptor = descriptor;
    fcntl(m_descriptor, F_SETFL, fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
}

void DescriptorChannel::Close() {
    if (m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
}

int32_t DescriptorChannel::Send(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout) {
    if (!IsOpen()) {
        return kStatusLinkNotOpen;
    }
    const auto deadline = Clock::now() + timeout;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send() would raise SIGPIPE on a closed socket; a serial line is not
        // a socket, so fall back to write() there.
        ssize_t count = ::send(m_descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == ENOTSOCK) {
            count = ::write(m_descriptor, bytes.data() + sent, bytes.size() - sent);
        }
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return kStatusLinkLost;
        }
        const int32_t waited = WaitUntilReady(POLLOUT, POLLERR | POLLHUP | POLLNVAL, deadline);
        if (waited != kStatusSuccess) {
            return waited;
        }
    }
    return kStatusSuccess;
}

int32_t DescriptorChannel::Receive(std::span<uint8_t> buffer, size_t& received, std::chrono::milliseconds timeout) {
    received = 0;
    if (!IsOpen()) {
        return kStatusLinkNotOpen;
    }
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const ssize_t count = ::read(m_descriptor, buffer.data(), buffer.size());
        if (count > 0) {
            received = static_cast<size_t>(count);
            return kStatusSuccess;
        }
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            return kStatusLinkLost; // end of file, or EIO from a vanished line
        }
        // A hang-up may still leave bytes to read: the next read() tells.
        const int32_t waited = WaitUntilReady(POLLIN, POLLERR | POLLNVAL, deadline);
        if (waited != kStatusSuccess) {
            return waited;
        }
    }
}

} // namespace podlink
