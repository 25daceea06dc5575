// qvtest_attacker: what another local account does to a Quorva user's files
// in the accounts test, run under that account's identity.
//
//   qvtest_attacker race TARGET FOLDER...   swaps every new file in the folders
//                                           for a link to TARGET until standard
//                                           input closes; prints "watching F" or
//                                           "cannot watch F: reason" for each
//                                           folder, then "ready", each name where
//                                           a link took a file's place (or a name
//                                           the file had already left), and at
//                                           the end "links placed: N"
//   qvtest_attacker write FILE TEXT         makes or replaces FILE with TEXT
//   qvtest_attacker fifo PATH               plants a FIFO
//   qvtest_attacker overwrite FILE OFFSET LENGTH
//                                           rewrites LENGTH bytes at OFFSET,
//                                           keeping the file's size
// Exit status 0 when the step was done, 1 when the system refused it.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

int refused(const std::string& what) {
    std::printf("%s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

// Puts a link to the target in the place of the new file: by renaming a
// link over it (what works in a folder the attacker may change), else by
// removing the file and making the link.
bool swap(const std::string& folder, const std::string& name, const std::string& target, int serial) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || name.rfind(".racer-", 0) == 0)
        return false;
    const std::string link = folder + "/.racer-" + std::to_string(getpid()) + "-" + std::to_string(serial);
    if (symlink(target.c_str(), link.c_str()) == 0) {
        if (rename(link.c_str(), path.c_str()) == 0)
            return true;
        unlink(link.c_str());
    }
    return unlink(path.c_str()) == 0 && symlink(target.c_str(), path.c_str()) == 0;
}

int race(const std::string& target, const std::vector<std::string>& folders) {
    const int watcher = inotify_init1(IN_CLOEXEC);
    if (watcher < 0)
        return refused("inotify");
    std::map<int, std::string> watched;
    for (const std::string& folder : folders) {
        const int watch = inotify_add_watch(watcher, folder.c_str(), IN_CREATE | IN_MOVED_TO);
        if (watch < 0) {
            std::printf("cannot watch %s: %s\n", folder.c_str(), std::strerror(errno));
            continue;
        }
        watched[watch] = folder;
        std::printf("watching %s\n", folder.c_str());
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int swapped = 0, serial = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd waits[2] = {{watcher, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(waits, 2, 1000) < 0 && errno != EINTR)
            break;
        if (waits[1].revents != 0) {
            char ignored[64];
            if (read(STDIN_FILENO, ignored, sizeof ignored) <= 0)
                break;
        }
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        const ssize_t got = read(watcher, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && watched.count(event->wd) && swap(watched[event->wd], event->name, target, ++serial)) {
                std::printf("placed a link at %s/%s\n", watched[event->wd].c_str(), event->name);
                ++swapped;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    std::printf("links placed: %d\n", swapped);
    return 0;
}

int write(const std::string& file, const std::string& text) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return refused("write " + file);
    close(fd);
    return 0;
}

int overwrite(const std::string& file, long offset, long length) {
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string bytes(static_cast<size_t>(length), 'X');
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), offset) != length)
        return refused("overwrite " + file);
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string step = arguments.empty() ? std::string() : arguments[0];
    if (step == "race" && arguments.size() >= 3)
        return race(arguments[1], std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    if (step == "write" && arguments.size() == 3)
        return write(arguments[1], arguments[2]);
    if (step == "fifo" && arguments.size() == 2)
        return mkfifo(arguments[1].c_str(), 0666) == 0 ? 0 : refused("fifo " + arguments[1]);
    if (step == "overwrite" && arguments.size() == 4)
        return overwrite(arguments[1], std::atol(arguments[2].c_str()), std::atol(arguments[3].c_str()));
    std::fprintf(stderr, "usage: see the head of AccountAttacker.cpp\n");
    return 2;
}
