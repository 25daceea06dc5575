/*
 * Opens a file read-only and without blocking, checks with fstat what the descriptor really is,
 * and keeps it only for a regular file that passes the source's ownership rule. Every other
 * outcome closes the descriptor and, unless the name was missing, logs the reason through Refuse.
 * The buffered stream is made lazily from the kept descriptor, and the destructor closes whichever
 * of the two exists, so TakeStream hands both over at once.
 */
#include "utils/files/RegularFile.h"

#include "utils/log/CLogger.h"
#include "utils/log/CLoggerMgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// Names what stood at the name for the refusal message; a symbolic link never reaches here, since
// open either followed it or failed.
const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "not a plain file";
}

} // namespace

RegularFile::RegularFile(const FileLocation& file, Source source) : m_file(file) {
    if (file.IsEmpty()) {
        m_error = ENOENT;
        return;
    }
    // Not blocking: a FIFO would hold the open until someone writes to it.
    const int noLinks = source == Source::UserNamed ? 0 : O_NOFOLLOW;
    const int fd = open(file.Path().c_str(), O_RDONLY | noLinks | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A missing file or a path component that is no folder (ENOENT, ENOTDIR) is only recorded, not
    // logged as a refusal.
    if (fd < 0) {
        // O_NOFOLLOW answers a link at the name with ELOOP.
        if (errno != ENOENT && errno != ENOTDIR)
            Refuse(errno, errno == ELOOP && noLinks ? "a symbolic link" : nullptr);
        else
            m_error = errno;
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        Refuse(errno, nullptr);
    } else if (!S_ISREG(info.st_mode)) {
        Refuse(EINVAL, kindOf(info.st_mode));
    } else if (source == Source::Data && !IsTrusted(info.st_uid, info.st_gid, info.st_mode)) {
        // Set before Refuse so that the logged Reason names the owning user.
        m_owner = info.st_uid;
        Refuse(EPERM, nullptr);
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        Refuse(errno, nullptr);
    } else {
        m_fd = fd;
        m_owner = info.st_uid;
        m_trusted = IsTrusted(info.st_uid, info.st_gid, info.st_mode);
        m_size = static_cast<uint64_t>(info.st_size);
        return;
    }
    close(fd);
}

RegularFile::~RegularFile() {
    if (m_stream)
        std::fclose(m_stream);
    else if (m_fd >= 0)
        close(m_fd);
}

FILE* RegularFile::Stream() {
    if (!m_stream && m_fd >= 0) {
        m_stream = fdopen(m_fd, "rb");
        if (!m_stream) {
            close(m_fd);
            m_fd = -1;
        }
    }
    return m_stream;
}

FILE* RegularFile::TakeStream() {
    FILE* stream = Stream();
    // Both are forgotten so that the destructor closes nothing; if fdopen failed, the descriptor
    // is already closed and null comes back.
    m_stream = nullptr;
    m_fd = -1;
    return stream;
}

bool RegularFile::IsRootOrUser(uid_t owner) {
    return owner == 0 || owner == geteuid();
}

bool RegularFile::IsTrusted(uid_t owner, gid_t group, unsigned mode) {
    // Example: 0664 in the user's own group is trusted, but 0664 in another group or 0646 in any
    // group is not.
    const bool othersWrite = (mode & S_IWOTH) != 0 || ((mode & S_IWGRP) != 0 && group != getegid());
    return IsRootOrUser(owner) && !othersWrite;
}

std::string RegularFile::Reason() const {
    if (!m_kind.empty())
        return "it is " + m_kind + ", not a regular file";
    if (m_error == EPERM)
        return "it belongs to user " + std::to_string(m_owner) +
               " or may be changed by others, not only by root or the user running Quorva";
    return std::strerror(m_error);
}

void RegularFile::Refuse(int error, const char* kind) {
    m_error = error;
    if (kind)
        m_kind = kind;
    if (CLogger* log = CLoggerMgr::FindLog("QV2002.twx"))
        log->Message("File '%s' refused: %s", m_file.Path().c_str(), Reason().c_str());
}

FILE* RegularFile::Open(const FileLocation& file, Source source) {
    RegularFile opened(file, source);
    return opened.TakeStream();
}
