#pragma once

#include "utils/UtilsExport.h"

#include <cstdint>
#include <cstdio>
#include <string>

class FileLocationImpl;

// The value type for a file or directory path. Paths use "/" and are kept
// exactly as given: no normalisation, no resolution of "..", no removal of
// trailing separators. Two locations are equal when their paths are equal
// byte for byte.
class QV_UTILS_API FileLocation {
public:
    FileLocation();
    // With adopt the location owns impl; otherwise it copies impl's path.
    FileLocation(FileLocationImpl* impl, bool adopt);
    FileLocation(const FileLocation& other);
    FileLocation& operator=(const FileLocation& other);
    ~FileLocation();

    // The part after the last "/" (the whole path when there is none).
    std::string FileName() const;
    // The path without its last "/" and what follows; the root "/" stays "/".
    FileLocation Parent() const;
    // The path, a "/" unless one is already there, then name.
    FileLocation Child(const std::string& name) const;
    // The path with suffix appended directly.
    FileLocation ExtendFileName(const std::string& suffix) const;
    bool Exists() const;
    // The file's size (low 32 bits); 0 when it cannot be opened for reading.
    uint32_t Size() const;
    // The run-time library's open, for files the user names; the program's
    // own data is read with RegularFile and written with FileReplacement.
    FILE* Open(const char* mode) const;
    bool operator==(const FileLocation& other) const;
    bool operator!=(const FileLocation& other) const { return !(*this == other); }

    // The full path (the form that FileManager::SerializedReference gives).
    const std::string& Path() const;
    bool IsEmpty() const { return Path().empty(); }

private:
    FileLocationImpl* m_impl;
};
