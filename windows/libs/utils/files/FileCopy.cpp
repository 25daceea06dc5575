/*
 * Two descriptor helpers: a read/write loop that copies until end of input, and an exclusive
 * create of a randomly named file. Each retries only its own expected case: an interrupted call,
 * or a name that is already taken.
 */
#include "utils/files/FileCopy.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <random>

namespace qv {

bool CopyDescriptor(int in, int out) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than asked, so the rest of each chunk is written before the
        // next read.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

int CreateUniqueFile(int folder, const std::string& prefix, mode_t mode, std::string& name) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The atomic counter gives each call, in any thread, a different value; the seed and
        // process id tell runs and processes apart.
        unsigned value = seed ^ (static_cast<unsigned>(getpid()) << 16) ^ (counter++ * 2654435761u);
        name = prefix;
        // Six base-36 digits of value, lowest first.
        for (int i = 0; i < 6; ++i, value /= 36)
            name += kLetters[value % 36];
        name += ".tmp";
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a taken name is retried; any other error returns -1 at once with its errno, and
        // after 100 taken names errno stays EEXIST.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace qv
