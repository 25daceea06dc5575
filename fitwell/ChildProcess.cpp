/*
 * Runs a program to its end or its deadline. Standard input and output go to /dev/null, and the
 * child gets a process group of its own. The parent polls waitpid without blocking every 5 ms.
 * When the deadline passes, it kills the whole group and then reaps the child. Both attribute
 * holders are RAII objects, so every return path destroys them. Finished turns a wait status into
 * an exit code.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace fitwell {

namespace {

// Sets how late an exit is noticed: up to about 5 ms. A 1000 ms time-out allows about 200 polls.
constexpr std::chrono::milliseconds kPollInterval{5};

// posix_spawn's file actions, released on every path.
class spawnActions {
public:
    spawnActions() {
        posix_spawn_file_actions_init(&m_actions);
        // Standard error is not redirected, so the child inherits the caller's.
        posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ~spawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    spawnActions(const spawnActions&) = delete;
    spawnActions& operator=(const spawnActions&) = delete;

    const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Starts the child in a process group of its own, so that a time-out ends
// whatever the program started too, instead of leaving it holding our
// standard error open.
class spawnAttributes {
public:
    spawnAttributes() {
        posix_spawnattr_init(&m_attributes);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's pid its group id, which is what kill(-child) relies on.
        posix_spawnattr_setpgroup(&m_attributes, 0);
    }
    ~spawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    spawnAttributes(const spawnAttributes&) = delete;
    spawnAttributes& operator=(const spawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

childResult Finished(int status) {
    // A child killed by signal 15 gives 128 + 15 = 143.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {childOutcome::exited, code, 0};
}

} // namespace

childResult CChildProcess::Run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const spawnActions actions;
    const spawnAttributes attributes;
    pid_t child = 0;
    // posix_spawnp searches PATH and returns its error number directly instead of setting errno.
    const int spawnError = posix_spawnp(&child, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (spawnError != 0)
        return {childOutcome::couldNotStart, 0, spawnError};

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child)
            return Finished(status);
        if (waited < 0 && errno != EINTR)
            return {childOutcome::lost, 0, errno}; // e.g. the caller reaps children itself
        // The deadline is checked only after a wait, so a child that ends just before it is still
        // reported as exited.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPollInterval);
    }
    kill(-child, SIGKILL);
    int status = 0;
    // The blocking wait reaps the killed child, retrying when a signal interrupts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {childOutcome::timedOut, 0, 0};
}

} // namespace fitwell
