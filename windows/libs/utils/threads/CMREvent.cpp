#include "utils/threads/CMREvent.h"

#include "utils/threads/WaitTime.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>

// The eventfd's counter is non-zero exactly while the event is signalled:
// Signal adds to it, Reset drains it, and waiting polls for readability,
// which never consumes the counter.
struct CMREvent::Cell {
    int fd = -1;
};

CMREvent::CMREvent() : m_cell(new Cell) {
    m_cell->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CMREvent::~CMREvent() {
    if (m_cell->fd >= 0)
        close(m_cell->fd);
    delete m_cell;
}

void CMREvent::Signal() {
    uint64_t one = 1;
    // A write can only fail when the counter is near overflow, which means the
    // event is signalled already.
    (void)!write(m_cell->fd, &one, sizeof one);
}

void CMREvent::Reset() {
    uint64_t value;
    while (read(m_cell->fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool CMREvent::IsSignalled(unsigned long timeoutMs) {
    const auto deadline = qv::deadlineAfter(timeoutMs);
    pollfd p{m_cell->fd, POLLIN, 0};
    for (;;) {
        int r = poll(&p, 1, qv::pollTimeoutUntil(deadline));
        if (r > 0)
            return (p.revents & POLLIN) != 0;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

int CMREvent::InternalHandle() const {
    return m_cell->fd;
}
