#pragma once

#include "utils/UtilsExport.h"
#include "utils/files/TextConversion.h"

#include <string>

class FileLocation;

// What the system tells about the machine and itself: written at the head of
// every log, sent in the HTTP client's User-Agent, inserted by URL expansion.

// The operating system, e.g. "Linux 6.1 (Debian GNU/Linux 12 (bookworm))".
QV_UTILS_API std::string GetOSName();

// The "FileVersion" of a file's version record with ", " made "." (2, 1, 0, 0
// gives 2.1.0.0); the running program's own when location is null. "no version
// resource found" when the file has no record; empty when the record lacks the
// key.
QV_UTILS_API std::string GetFileVersionString(const FileLocation* location);

// The version of the engine library, found the way the dynamic loader finds it.
QV_UTILS_API std::string GetEngineVersion();

// "Linux".
QV_UTILS_API std::string GetPlatformName();

// The proxy from the environment (http_proxy, then HTTP_PROXY); a list such
// as "ftp=a:21;http=b:80" gives its http= entry. Empty when there is none.
QV_UTILS_API std::string GetSystemProxy();
