/*
 * Runs a program to its end with posix_spawn, with its standard output and standard error each on
 * a pipe and standard input from /dev/null. Collect drains both pipes until the program closes
 * them, and only then does Reap wait for the exit status; one deadline bounds both steps. A
 * program that outlives the deadline is killed and reaped, so that no zombie remains.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <thread>

extern char** environ;

namespace qvtest {
namespace {

// Reads both pipes until they close or the deadline passes; false on the
// deadline.
bool Collect(int outPipe, int errPipe, std::string& out, std::string& err,
             std::chrono::steady_clock::time_point deadline) {
    // Both pipes are watched at once, so a program that fills one pipe while the other is being
    // read cannot stall.
    std::array<pollfd, 2> pipes{pollfd{outPipe, POLLIN, 0}, pollfd{errPipe, POLLIN, 0}};
    std::array<std::string*, 2> texts{&out, &err};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time, rounded down to whole milliseconds, is poll's time-out; a poll that
        // times out or fails ends the collection as a time-out.
        if (left.count() <= 0 || poll(pipes.data(), pipes.size(), static_cast<int>(left.count())) <= 0)
            return false;
        for (std::size_t index = 0; index < pipes.size(); ++index) {
            if (pipes[index].fd < 0 || pipes[index].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(pipes[index].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[index]->append(buffer, static_cast<std::size_t>(got));
            } else {
                // End of file or a read error retires the pipe; poll ignores a negative
                // descriptor.
                pipes[index].fd = -1;
                --open;
            }
        }
    }
    return true;
}

// Waits for the program to end; its wait status, nothing at the deadline.
std::optional<int> Reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout) {
    ProgramResult result;
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the pipes' ends out of the program; the dup2 copies on 1 and 2 do not carry
    // the flag, so only those stay open in it.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write ends here, or the pipes would never reach end of file.
    close(outPipe[1]);
    close(errPipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool closed = spawned == 0 && Collect(outPipe[0], errPipe[0], result.out, result.err, deadline);
    close(outPipe[0]);
    close(errPipe[0]);
    if (spawned != 0)
        return result;
    const std::optional<int> status = closed ? Reap(pid, deadline) : std::nullopt;
    if (!status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return result;
    }
    if (WIFEXITED(*status))
        result.exitCode = WEXITSTATUS(*status);
    return result;
}

} // namespace qvtest
