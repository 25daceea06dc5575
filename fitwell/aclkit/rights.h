#pragma once

#include <cstdint>

namespace aclkit {

// Access mask bits that have a POSIX meaning. Everything else in a mask (delete,
// read control and the other standard rights) has none: on Linux deleting a
// file is a right on its folder, and anyone may read an access list.
enum accessMask : std::uint32_t {
    fileReadData = 0x0000'0001,   // list a folder's entries
    fileWriteData = 0x0000'0002,  // add a file to a folder
    fileAppendData = 0x0000'0004, // add a sub-folder to a folder
    fileExecute = 0x0000'0020,    // traverse a folder
    deleteAccess = 0x0001'0000,
    readControl = 0x0002'0000,
    genericAll = 0x1000'0000,
    genericExecute = 0x2000'0000,
    genericWrite = 0x4000'0000,
    genericRead = 0x8000'0000,
};

// POSIX permission bits, as in a mode.
enum posixPerm : unsigned { permExecute = 1, permWrite = 2, permRead = 4 };

enum class objectKind { file, directory };

// Maps access masks to POSIX permission bits and back. Generic read is r, and
// on folders also x (listing a folder is no use without entering it); generic
// write is w. The way back gives each permission set a mask that maps to
// exactly that set again, so reading and writing an access list keeps it as it
// was.
class rights {
public:
    static unsigned PermsFromMask(std::uint32_t mask, objectKind kind);
    static std::uint32_t MaskFromPerms(unsigned perms, objectKind kind);
};

} // namespace aclkit
