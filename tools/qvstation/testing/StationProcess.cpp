/*
 * Runs the emulator as a child process joined by two pipes. The child's standard input carries
 * control lines, and its standard output and error come back on one pipe that ReadLine splits into
 * lines through m_buffer. Start must succeed before Control, Wait or the signal helpers do
 * anything useful. Stop, run from the destructor, resumes, terminates and reaps the child and then
 * closes both pipe ends.
 */
#include "StationProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace qvstation {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll treats a negative time-out as waiting forever.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

StationProcess::~StationProcess() {
    Stop();
}

std::string StationProcess::DefaultExecutable() {
    return std::string(QV_BIN_DIR) + "/qvstation";
}

bool StationProcess::Start(const std::vector<std::string>& arguments, std::string& error,
                           std::chrono::milliseconds timeout) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these ends out of the emulator; dup2 below gives it plain copies of the
    // ones it needs.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::string executable = DefaultExecutable();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // The station must not outlive a test that crashed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died between fork and prctl, no death signal will come, so the child quits
        // at once.
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        // Errors go to the same pipe, so a start-up message is read like any other line.
        dup2(fromChild[1], STDERR_FILENO);
        execv(executable.c_str(), argv.data());
        // Reached only when execv fails; the parent then sees the pipe close and reports that the
        // station did not start.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
    fcntl(m_output, F_SETFL, fcntl(m_output, F_GETFL) | O_NONBLOCK);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::string line = ReadLine(std::chrono::milliseconds(MillisecondsLeft(deadline)));
        if (line == "ready") {
            return true;
        }
        // An empty line means a time-out or that the child's output closed.
        if (line.empty() || Clock::now() >= deadline) {
            error = line.empty() ? "the station did not start" : line;
            Stop();
            return false;
        }
        error = line; // a message before ready: keep it in case it is the last
    }
}

std::string StationProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        pollfd descriptor{m_output, POLLIN, 0};
        if (m_output < 0 || poll(&descriptor, 1, MillisecondsLeft(deadline)) <= 0) {
            return {};
        }
        char chunk[512];
        const ssize_t count = read(m_output, chunk, sizeof(chunk));
        if (count <= 0) {
            // EAGAIN after a poll wake-up, or EINTR, just retries; end of file or any other error
            // ends the read with an empty line.
            if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                return {};
            }
            continue;
        }
        m_buffer.append(chunk, static_cast<size_t>(count));
    }
}

void StationProcess::SendControl(const std::string& line) {
    if (m_input < 0) {
        return;
    }
    const std::string text = line + "\n";
    if (write(m_input, text.data(), text.size()) < 0) {
        // The station has gone; the reply wait will time out.
    }
}

std::string StationProcess::Control(const std::string& line, std::chrono::milliseconds timeout) {
    SendControl(line);
    return ReadLine(timeout);
}

int StationProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            // A death by signal maps to 128 plus the signal number, so SIGTERM gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

void StationProcess::Kill() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

void StationProcess::Pause() {
    if (m_pid > 0) {
        kill(m_pid, SIGSTOP);
    }
}

void StationProcess::Resume() {
    if (m_pid > 0) {
        kill(m_pid, SIGCONT);
    }
}

void StationProcess::Stop() {
    if (m_pid > 0) {
        // A paused child would not act on SIGTERM until it is continued, so it is resumed first;
        // if it has not exited within five seconds it is killed.
        kill(m_pid, SIGCONT);
        kill(m_pid, SIGTERM);
        if (Wait(std::chrono::seconds(5)) < 0) {
            Kill();
        }
    }
    for (int* descriptor : {&m_input, &m_output}) {
        if (*descriptor >= 0) {
            close(*descriptor);
            *descriptor = -1;
        }
    }
}

} // namespace qvstation
