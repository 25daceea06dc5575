#include "utils/files/FileReplacement.h"

#include "utils/files/FileCopy.h"
#include "utils/files/RegularFile.h"
#include "utils/log/CLogger.h"
#include "utils/log/CLoggerMgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

void logLine(const std::string& text) {
    if (CLogger* log = CLoggerMgr::FindLog("QV2002.twx"))
        log->Message("%s", text.c_str());
}

} // namespace

FileReplacement::FileReplacement(const FileLocation& target, Folder folder, Access access)
    : m_target(target), m_access(access) {
    const std::string& path = target.Path();
    const size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    m_name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (m_name.empty() || m_name == "." || m_name == "..") {
        Fail(EINVAL);
        return;
    }
    // The folder as the caller named it (a link on the way is the user's
    // choice); what is made in it is made relative to this one descriptor.
    m_folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        Fail(errno);
        return;
    }
    struct stat info {};
    if (folder == Folder::Own &&
        (fstat(m_folder, &info) != 0 || !IsOwnFolder(info.st_uid, info.st_gid, info.st_mode))) {
        logLine("Folder '" + folderPath + "' refused: somebody other than root and the user may change it");
        Fail(EPERM);
        return;
    }
    const mode_t mode = access == Access::Private ? 0600 : 0666;
    const int fd = qv::CreateUniqueFile(m_folder, "." + m_name + ".", mode, m_newName);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    m_stream = fdopen(fd, "w+b");
    if (!m_stream) {
        Fail(errno);
        close(fd);
        unlinkat(m_folder, m_newName.c_str(), 0);
    }
}

FileReplacement::~FileReplacement() {
    if (m_stream)
        std::fclose(m_stream);
    if (!m_committed && !m_newName.empty() && m_folder >= 0)
        unlinkat(m_folder, m_newName.c_str(), 0);
    if (m_folder >= 0)
        close(m_folder);
}

bool FileReplacement::Write(const void* data, size_t size) {
    return m_stream && std::fwrite(data, 1, size, m_stream) == size;
}

bool FileReplacement::Commit(Sync sync) {
    if (!m_stream)
        return false;
    if (std::fflush(m_stream) != 0 || (sync == Sync::ToDisk && fsync(fileno(m_stream)) != 0))
        return Fail(errno);
    struct stat info {};
    const bool targetExists = fstatat(m_folder, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (targetExists) {
        if (faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 && errno == EACCES) {
            Fail(errno);
            logLine("'" + m_target.Path() + "' may not be written: " + std::strerror(m_systemError));
            return false;
        }
        if (S_ISREG(info.st_mode) && m_access == Access::Usual)
            fchmod(fileno(m_stream), info.st_mode & 07777);
    }
    if (sync == Sync::No && targetExists && S_ISREG(info.st_mode) && info.st_size == 0) {
        const NameTaken taken = TakeNameOfEmptyFile();
        if (taken == NameTaken::Yes) {
            m_committed = true;
            return true;
        }
        if (taken == NameTaken::ByAnother) {
            Fail(EEXIST);
            logLine("The new file could not take the place of '" + m_target.Path() + "': another file took it");
            return false;
        }
    }
    if (renameat(m_folder, m_newName.c_str(), m_folder, m_name.c_str()) != 0) {
        Fail(errno);
        logLine("The new file could not replace '" + m_target.Path() + "': " + std::strerror(m_systemError));
        return false;
    }
    m_committed = true;
    return true;
}

// ext4 starts writing a file out at once when it is renamed over another
// (so that a crash never leaves the replaced name empty), which costs the
// caller a flush it did not ask for. A file that need not reach the disk now
// and replaces an empty one (the name a new cache entry holds until its body
// comes) takes the name without replacing anything: the empty file goes
// first, and the rename refuses to replace a file that took the name in
// between. A file system that cannot rename so gets the usual rename.
FileReplacement::NameTaken FileReplacement::TakeNameOfEmptyFile() {
    if (unlinkat(m_folder, m_name.c_str(), 0) != 0)
        return NameTaken::No;
    if (renameat2(m_folder, m_newName.c_str(), m_folder, m_name.c_str(), RENAME_NOREPLACE) == 0)
        return NameTaken::Yes;
    return errno == EEXIST ? NameTaken::ByAnother : NameTaken::No;
}

FILE* FileReplacement::TakeStream() {
    FILE* stream = m_committed ? m_stream : nullptr;
    if (stream)
        m_stream = nullptr;
    return stream;
}

std::string FileReplacement::NewFilePath() const {
    return m_target.Parent().Child(m_newName.empty() ? m_name : m_newName).Path();
}

bool FileReplacement::IsOwnFolder(uid_t owner, gid_t group, unsigned mode) {
    // In a sticky folder nobody renames or removes another's files.
    return RegularFile::IsTrusted(owner, group, (mode & S_ISVTX) ? (mode & ~0022u) : mode);
}

bool FileReplacement::Fail(int error) {
    if (m_systemError == 0)
        m_systemError = error;
    return false;
}
