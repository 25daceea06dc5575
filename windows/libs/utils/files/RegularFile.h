#pragma once

#include "utils/UtilsExport.h"
#include "utils/files/FileLocation.h"

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Opens a file for reading without letting whoever can write near it steer
// the program: never blocking (a FIFO planted at the name is refused at once,
// as are devices, sockets and folders) and, for the program's data, never
// through a symbolic link at its name:
// - Data (settings, the error catalogue, the cache, flash descriptors, help):
//   only a file that root or the user running the program owns and nobody
//   else may change (IsTrusted);
// - SharedData (settings files of a shared data folder): anyone's, which the
//   caller tells apart with OwnedByRootOrUser;
// - UserNamed (images and scripts named on the command line): anyone's,
//   through links, as the user chose.
//
// A refusal (anything but a missing file) goes to the main log with its
// reason; SystemError says it to the caller: ENOENT missing, ELOOP a link,
// EINVAL not a regular file, EPERM another user's file.
class QV_UTILS_API RegularFile {
public:
    enum class Source { Data, SharedData, UserNamed };

    explicit RegularFile(const FileLocation& file, Source source = Source::Data);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // A buffered stream on the file, made at the first call and closed with
    // this object; null when the file is not open.
    FILE* Stream();
    // The stream, for a caller that keeps it and closes it itself.
    FILE* TakeStream();
    uid_t Owner() const { return m_owner; }
    // Root's or the user's, and nobody else's to change: a file whose every
    // value may be trusted.
    bool OwnedByRootOrUser() const { return m_trusted; }
    uint64_t Size() const { return m_size; }
    int SystemError() const { return m_error; }
    // What SystemError means, in words ("it is a FIFO, not a regular file").
    std::string Reason() const;

    // The stream of the file, or null; the caller closes it.
    static FILE* Open(const FileLocation& file, Source source = Source::Data);
    // True for root and the user running the program.
    static bool IsRootOrUser(uid_t owner);
    // True for a file (its stat) of root or the user that is writable by
    // nobody else (its group's write counts unless that is the user's group).
    static bool IsTrusted(uid_t owner, gid_t group, unsigned mode);

private:
    void Refuse(int error, const char* kind);

    FileLocation m_file;
    int m_fd = -1;
    FILE* m_stream = nullptr;
    uid_t m_owner = 0;
    bool m_trusted = false;
    uint64_t m_size = 0;
    int m_error = 0;
    std::string m_kind; // what stood at the name when it was not a regular file
};
