#pragma once

#include <sys/types.h>

#include <string>

// File helpers that FileManager and FileReplacement share (inside libUtils).
namespace qv {

// Writes everything that can be read from in to out; false on a failure of
// either (errno says which).
bool CopyDescriptor(int in, int out);

// Creates a new file "<prefix><6 letters>.tmp" relative to the folder
// descriptor (AT_FDCWD for a prefix that is a path), never through a link;
// the open descriptor (for reading and writing), or -1 with errno set. name receives the prefix and
// the rest.
int CreateUniqueFile(int folder, const std::string& prefix, mode_t mode, std::string& name);

} // namespace qv
