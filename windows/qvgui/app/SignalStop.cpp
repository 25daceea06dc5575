/*
 * Turns stop signals into one Qt signal on the window thread by way of a self-pipe. The
 * constructor opens a nonblocking pipe, copies the socket path, and watches the pipe's read end
 * with a socket notifier before it installs the handler. The handler only writes the signal number
 * into the pipe, and OnSignalArrived drains it and emits StopRequested at most once per instance.
 * The destructor puts back default handling before it closes the pipe and clears the path.
 */
#include "SignalStop.h"

#include "utils/errors/Status.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler uses: set before the handlers are installed and left
// alone while they are.
int g_pipe[2] = {-1, -1};
// Copied as plain bytes at construction, because the handler cannot touch a QString; it stays
// empty when the path does not fit, and then a second signal removes nothing.
char g_socketPath[256] = {};
std::atomic<int> g_signalsReceived{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler's counter must not take a lock");

void onStopSignal(int signal) {
    // fetch_add returns the earlier count: the first signal (0) goes to the pipe, and any later
    // one removes the socket and ends the process at once.
    if (g_signalsReceived.fetch_add(1) > 0) {
        if (g_socketPath[0] != '\0')
            unlink(g_socketPath);
        _exit(Status::Stopped);
    }
    // The write may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal for the window thread.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace

SignalStop::SignalStop(const QString& socketPath) {
    // Without a pipe no handler is installed and m_notifier stays null, which the destructor
    // checks before it undoes anything.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    const QByteArray path = socketPath.toLocal8Bit();
    if (static_cast<size_t>(path.size()) < sizeof g_socketPath)
        std::memcpy(g_socketPath, path.constData(), static_cast<size_t>(path.size()) + 1);
    g_signalsReceived.store(0);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalStop::OnSignalArrived);
    setHandler(&onStopSignal);
}

SignalStop::~SignalStop() {
    if (!m_notifier)
        return;
    setHandler(SIG_DFL);
    delete m_notifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_socketPath[0] = '\0';
}

const char* SignalStop::SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void SignalStop::OnSignalArrived() {
    unsigned char number = 0;
    int first = 0;
    // The pipe is nonblocking, so this reads until it is empty; only the first signal's number is
    // kept, and it is reported only if no earlier signal was.
    while (read(g_pipe[0], &number, 1) == 1) {
        if (first == 0)
            first = number;
    }
    if (first == 0 || m_told)
        return;
    m_told = true;
    emit StopRequested(first);
}
