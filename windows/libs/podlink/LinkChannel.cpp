/*
 * Moves bytes over a station link held as one non-blocking descriptor, which the channel owns from
 * Adopt until Close. Send loops until every byte is out. Receive returns after the first read that
 * yields data. Both use poll when the descriptor would block, bounded by a single deadline fixed
 * at entry, and report not open, timeout, lost or success. DiscardInput drains what is already
 * buffered without waiting.
 */
#include "LinkChannel.h"

#include "podlink/protocol/PodLinkStatus.h"

#include "utils/WaitTime.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace podlink {
namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

void LinkChannel::Adopt(int descriptor) {
    Close();
    m_descriptor = descriptor;
    // Non-blocking mode lets Send and Receive fall through to poll instead of blocking past their
    // deadline. Reading the flags first keeps the descriptor's other modes.
    fcntl(m_descriptor, F_SETFL, fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
}

void LinkChannel::Close() {
    if (m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
}

int32_t LinkChannel::Send(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout) {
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
        // When a send would block or was interrupted, this waits for room until the one deadline,
        // so repeated partial sends share the whole timeout.
        pollfd descriptor{m_descriptor, POLLOUT, 0};
        const int ready = poll(&descriptor, 1, qv::pollTimeoutUntil(deadline));
        if (ready == 0) {
            return kStatusLinkTimeout;
        }
        if (ready < 0 && errno != EINTR) {
            return kStatusLinkLost;
        }
        if (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return kStatusLinkLost;
        }
    }
    return kStatusSuccess;
}

int32_t LinkChannel::Receive(std::span<uint8_t> buffer, size_t& received, std::chrono::milliseconds timeout) {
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
            return kStatusLinkLost;  // end of file, or EIO from a vanished line
        }
        pollfd descriptor{m_descriptor, POLLIN, 0};
        const int ready = poll(&descriptor, 1, qv::pollTimeoutUntil(deadline));
        if (ready == 0) {
            return kStatusLinkTimeout;
        }
        if (ready < 0 && errno != EINTR) {
            return kStatusLinkLost;
        }
        // Unlike Send, a hang-up alone is not a failure here, because bytes may still be buffered.
        // The next read returning zero reports the loss.
        if ((descriptor.revents & (POLLERR | POLLNVAL)) != 0) {
            return kStatusLinkLost;
        }
    }
}

void LinkChannel::DiscardInput() {
    if (!IsOpen()) {
        return;
    }
    uint8_t buffer[1024];
    // Reads until nothing is left. In non-blocking mode read then fails with EAGAIN instead of
    // waiting, and end of file also stops the loop.
    while (::read(m_descriptor, buffer, sizeof(buffer)) > 0) {
    }
}

}  // namespace podlink
