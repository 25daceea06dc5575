#pragma once

#include "aclkit/sd.h"

#include <cstdint>
#include <string>

namespace aclkit {

// Reads the parts of a file's security descriptor that information names (a
// combination of securityInformation bits): owner and group from the file's
// owner and group, the DACL from its POSIX access lists (see posixacl), and an
// empty SACL, as Linux keeps no audit list on files. Throws errUnreadableSD
// with the system error.
sd GetFileSecurity(const std::string& path, std::uint32_t information);
// The same for the file open as openFile, which may be opened without read
// access (O_RDONLY on a folder) and stays the caller's.
sd GetFileSecurity(int openFile, std::uint32_t information);

// Writes the parts of descriptor that information names. Lists with object
// entries are refused with errInvalidAcl, an owner that is not a user or a
// group that is not a group with errInvalidSid, a SACL with entries with
// errUnwritableSD (EOPNOTSUPP); a refusal by the system throws errUnwritableSD
// with the system error. The parts are written one after the other: owner,
// group, then the DACL.
void SetFileSecurity(const std::string& path, std::uint32_t information, const sd& descriptor);
// The same for the file open as openFile: a caller that has opened a folder
// without following symbolic links changes that folder and no other.
void SetFileSecurity(int openFile, std::uint32_t information, const sd& descriptor);

} // namespace aclkit
