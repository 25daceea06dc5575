/*
 * Creates a temporary file in the target's folder and deletes it on destruction unless Commit
 * renamed it over the target; errno is kept for either failure.
 */
#include "engine/images/FileReplacement.h"

#include "engine/core/EngineLog.h"

#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The folder a new file beside this one goes into.
FileLocation folderOf(const FileLocation& file) {
    // A bare name like "image.zpk" has no parent in its path, so the current folder is used; a new
    // file in the target's own folder can be renamed over it directly.
    if (file.Path().find('/') == std::string::npos)
        return FileManager::makeLocation(".");
    return file.Parent();
}

} // namespace

FileReplacement::FileReplacement(const FileLocation& target)
    : m_target(target), m_newFile(FileManager::GetTemporaryFileName(folderOf(target), "zpk")) {
    if (m_newFile.IsEmpty())
        m_systemError = errno;
}

FileReplacement::~FileReplacement() {
    if (!m_committed && !m_newFile.IsEmpty())
        FileManager::Delete(m_newFile);
}

int FileReplacement::Commit() {
    const char* target = m_target.Path().c_str();
    struct stat info;
    const bool exists = stat(target, &info) == 0;
    if (exists && access(target, W_OK) != 0) {
        m_systemError = errno;
        EngineLog::Message("'%s' may not be written: %s", target, std::strerror(m_systemError));
        return Status::ImageFileUnopenable;
    }
    // Only the permission bits (including setuid, setgid and sticky) are copied, so the
    // replacement keeps the target's access rights.
    if (exists)
        chmod(m_newFile.Path().c_str(), info.st_mode & 07777);
    if (std::rename(m_newFile.Path().c_str(), target) != 0) {
        m_systemError = errno;
        EngineLog::Message("The new file could not replace '%s': %s", target, std::strerror(m_systemError));
        return Status::ImageFileUnopenable;
    }
    m_committed = true;
    return Status::Success;
}
