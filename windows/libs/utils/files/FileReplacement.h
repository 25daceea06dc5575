#pragma once

#include "utils/UtilsExport.h"
#include "utils/files/FileLocation.h"

#include <cstddef>
#include <cstdio>
#include <string>

// Every file the program writes is written this way: a new file is made
// beside the target with O_CREAT|O_EXCL|O_NOFOLLOW, relative to the open
// folder, so that nothing anyone planted at a name is ever written through;
// it is written through that one descriptor and renamed over the target
// (renameat) only when complete, so a failure at any point leaves the target
// as it was and nothing behind. Nothing is opened again by name.
//
// For the program's own data (settings, cache, log, updates) the folder must
// be root's or the user's and changeable by nobody else, unless it has the
// sticky bit (where nobody may rename or remove another's files); the files
// the user names (images) go wherever the user chose.
class QV_UTILS_API FileReplacement {
public:
    enum class Folder { Own, Any };
    enum class Access {
        Usual,   // the replaced file's permissions, else 0666 less the umask
        Private, // 0600 (logs)
    };
    enum class Sync { ToDisk, No };

    explicit FileReplacement(const FileLocation& target, Folder folder = Folder::Own, Access access = Access::Usual);
    // Removes the new file unless it has taken the target's place.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The new file was made.
    bool IsOpen() const { return m_stream != nullptr; }
    // The new file, buffered; null when it could not be made.
    FILE* Stream() const { return m_stream; }
    // Writes everything or fails.
    bool Write(const void* data, size_t size);
    // Flushes the new file (to the disk unless told otherwise) and renames it
    // over the target (without the disk, an empty target is removed first, so
    // that the file system does not write the new file out at the rename); false, with SystemError, when the target may
    // not be written (a protected file is not replaced behind its owner's back) or the rename fails. The stream stays
    // open for more writing (a log goes on after it took its place) until the object goes or TakeStream.
    bool Commit(Sync sync = Sync::ToDisk);
    // After Commit: the stream, for a caller that goes on writing and closes it.
    FILE* TakeStream();

    const FileLocation& Target() const { return m_target; }
    // The new file's path, for messages.
    std::string NewFilePath() const;
    // errno of the first failure (no new file made, Commit refused); 0 otherwise.
    int SystemError() const { return m_systemError; }

    // True for a folder (its fstat) that only root or the user may change:
    // owned by one of them, and writable by nobody else unless sticky.
    static bool IsOwnFolder(uid_t owner, gid_t group, unsigned mode);

private:
    enum class NameTaken { Yes, No, ByAnother };
    NameTaken TakeNameOfEmptyFile();
    bool Fail(int error);

    FileLocation m_target;
    std::string m_name;    // the target's name in its folder
    std::string m_newName; // the new file's name in the folder
    int m_folder = -1;
    FILE* m_stream = nullptr;
    Access m_access;
    int m_systemError = 0;
    bool m_committed = false;
};
