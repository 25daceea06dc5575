#pragma once

#include "engine/core/EngineExport.h"

#include "utils/files/FileLocation.h"

// A file that is written in full before it takes another's place: the new
// file is made beside the target and renamed over it only when complete, so
// a failure at any point leaves the target as it was and nothing behind.
class QV_ENGINE_API FileReplacement {
public:
    explicit FileReplacement(const FileLocation& target);
    // Deletes the new file unless it has taken the target's place.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Where to write (empty when no file could be made beside the target).
    const FileLocation& NewFile() const { return m_newFile; }
    // Puts the new file in the target's place, with the target's permissions
    // when it existed. 138 when the target may not be written (a protected
    // file is not replaced behind its owner's back) or the rename fails.
    int Commit();
    // The system's error number (errno) for why no new file could be made or
    // Commit failed; 0 otherwise.
    int SystemError() const { return m_systemError; }

private:
    FileLocation m_target;
    FileLocation m_newFile;
    int m_systemError = 0;
    bool m_committed = false;
};
