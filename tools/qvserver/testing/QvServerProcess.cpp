/*
 * Starts qvserver as a child process with its stdout on a pipe, reads the port it prints as its
 * first line, and keeps the child's pid and port for Stop, Url and the helpers that write below
 * the root. The constructor prepares the work folder before Start, so the server finds an empty
 * rules file and journal. Stop sends SIGTERM and falls back to SIGKILL after five seconds. On
 * every start failure port_ ends at zero or less and startError_ says why, which Started and
 * StartError report.
 */
#include "QvServerProcess.h"

#include "ProgramRun.h"
#include "WholeFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qvserver::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the first line the child prints, waiting at most until the deadline.
std::optional<std::string> ReadFirstLine(int descriptor, Clock::time_point deadline) {
    std::string line;
    while (line.find('\n') == std::string::npos) {
        // The remaining time is recomputed on each pass, so partial reads and EINTR retries
        // together never wait past the deadline.
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0)
            return std::nullopt;
        pollfd waiting{descriptor, POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(remaining));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[64];
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        // Zero means the child closed its end, e.g. it exited after a failed execv, so the wait
        // ends at once instead of at the deadline.
        if (count <= 0)
            return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(count));
    }
    // Bytes after the first newline are dropped: for "43817\nmore" the result is "43817".
    return line.substr(0, line.find('\n'));
}

} // namespace

std::filesystem::path BuiltSitesFolder() {
    return QV_SITES_DIR;
}

QvServerProcess::QvServerProcess(const std::filesystem::path& program, const std::filesystem::path& workFolder,
                                 std::chrono::milliseconds startTimeout)
    : root_(workFolder / "root"),
      rulesFile_(workFolder / "rules.txt"),
      journalFile_(workFolder / "journal.txt"),
      storeFolder_(workFolder / "posted") {
    // The rules file and journal exist and are empty before the server starts, so the first
    // request meets no rules and Journal() can read from the start.
    std::filesystem::create_directories(root_);
    qvtest::writeWholeFile(rulesFile_, "");
    qvtest::writeWholeFile(journalFile_, "");
    Start(program, startTimeout);
}

QvServerProcess::~QvServerProcess() {
    Stop();
}

void QvServerProcess::Start(const std::filesystem::path& program, std::chrono::milliseconds startTimeout) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        startError_ = "no pipe";
        return;
    }
    // Port 0 lets the system pick a free port, which the server prints as its first line of
    // output.
    std::vector<std::string> arguments = {program.string(),
                                          "--root",
                                          root_.string(),
                                          "--port",
                                          "0",
                                          "--rules",
                                          rulesFile_.string(),
                                          "--journal",
                                          journalFile_.string(),
                                          "--store",
                                          storeFolder_.string()};
    // argv points into `arguments`, which outlives the execv call; it is built before fork, so the
    // child only makes system calls.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t parent = ::getpid();
    child_ = ::fork();
    // In the child, dup2 puts the pipe's write end on stdout; the copy does not carry O_CLOEXEC,
    // so it survives execv while both original ends are closed.
    if (child_ == 0) {
        // The server must not outlive a test process that crashed or was killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test process died before prctl took effect, the child already has another parent
        // and would never get the signal, so it ends here.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(output[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    if (child_ < 0) {
        ::close(output[0]);
        startError_ = "fork failed";
        return;
    }
    // The parent closes its write end first, so ReadFirstLine sees end of file when the child
    // exits without printing.
    auto line = ReadFirstLine(output[0], Clock::now() + startTimeout);
    ::close(output[0]);
    if (!line) {
        startError_ = "qvserver printed no port in time (" + program.string() + ")";
        return;
    }
    // atoi yields 0 for text that is not a number, which the next check turns into a start error.
    port_ = std::atoi(line->c_str());
    if (port_ <= 0)
        startError_ = "qvserver printed \"" + *line + "\" instead of a port";
}

int QvServerProcess::Stop() {
    // Nothing to stop when fork failed or Stop already ran; child_ is reset below, so the
    // destructor's call after an explicit Stop does nothing.
    if (child_ <= 0)
        return -1;
    ::kill(child_, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    pid_t ended = 0;
    // Polls every 5 ms instead of blocking, so a server that ignores SIGTERM is killed after five
    // seconds rather than hanging the test.
    while ((ended = ::waitpid(child_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);
        status = -1;
    } else {
        // A normal exit gives its code (main exits with 0 after a stop signal); death by a signal
        // gives -1.
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    child_ = -1;
    port_ = -1;
    return status;
}

std::string QvServerProcess::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void QvServerProcess::WriteFile(std::string_view relativePath, std::string_view contents) const {
    qvtest::writeWholeFile(root_ / relativePath, contents);
}

void QvServerProcess::CopyIntoRoot(const std::filesystem::path& folder) const {
    // Files already below the root are overwritten where `folder` has the same name; files that
    // `folder` lacks stay.
    std::filesystem::copy(folder, root_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

bool QvServerProcess::PublishSampleUpdateHere() const {
    const std::filesystem::path manifest = root_ / "update/manifest.xml";
    std::string text = qvtest::readWholeFile(manifest.string());
    // Both tags must be present, in this order; only the text between them changes.
    const size_t begin = text.find("<origin>");
    const size_t end = text.find("</origin>");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return false;
    // 8 is the length of "<origin>": for "<origin>x</origin>" at offset 0, end is 9, and the one
    // character at offset 8 becomes the address.
    text.replace(begin + 8, end - begin - 8, Url("/update/version.xml"));
    qvtest::writeWholeFile(manifest.string(), text);
    // Signing comes after the rewrite, so the signature covers the new address; success is
    // minisign's exit code 0.
    const qvtest::ProgramResult signing = qvtest::RunProgram(
        "/usr/bin/minisign", {"-S", "-s", QV_UPDATE_DEMO_KEY, "-m", manifest.string(), "-t", "Quorva sample update"});
    return signing.exitCode == 0;
}

void QvServerProcess::WriteContentScript(const std::filesystem::path& script, char kind, std::string_view path) const {
    // The script has five lines: the kind letter second and this server's address for `path` last.
    qvtest::writeWholeFile(script,
                           "Test:1\n" + std::string(1, kind) + "\nQuorva\nQuorva Test Game\n" + Url(path) + "\n");
}

void QvServerProcess::SetRules(std::string_view rules) {
    // The server starts its counts afresh when the text changes; the numbered
    // comment makes every call a change, even to the same rules.
    qvtest::writeWholeFile(rulesFile_, std::string(rules) + "\n# rules " + std::to_string(++rulesWritten_) + "\n");
}

} // namespace qvserver::testing
