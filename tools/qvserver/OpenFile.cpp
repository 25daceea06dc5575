/*
 * Wraps a read-only descriptor whose size and modification time are taken once at open. Readers
 * share it through a shared_ptr, and the destructor closes it when the last answer lets go.
 */
#include "OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qvserver {

std::shared_ptr<const OpenFile> OpenFile::Open(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of any program started with exec.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    // Directories and other non-regular files are refused, and their descriptor is closed so that
    // none is left open.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    // The size and time are fixed here; later writes through the path do not change what Size()
    // reports.
    return std::shared_ptr<const OpenFile>(
        new OpenFile(descriptor, static_cast<std::uint64_t>(status.st_size), status.st_mtim));
}

OpenFile::OpenFile(int descriptor, std::uint64_t size, timespec modificationTime)
    : descriptor_(descriptor), size_(size), modificationTime_(modificationTime) {}

OpenFile::~OpenFile() {
    ::close(descriptor_);
}

std::size_t OpenFile::ReadAt(std::uint64_t position, char* buffer, std::size_t size) const {
    for (;;) {
        // pread leaves the descriptor's shared offset alone, so several answers can read one file
        // at the same time.
        ssize_t count = ::pread(descriptor_, buffer, size, static_cast<off_t>(position));
        if (count >= 0)
            return static_cast<std::size_t>(count);
        // An interrupted read is retried; any other error returns 0, the same as the end of the
        // file.
        if (errno != EINTR)
            return 0;
    }
}

} // namespace qvserver
