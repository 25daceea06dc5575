#pragma once

#include "utils/UtilsExport.h"

#include <string>

// Web addresses as the program takes them from content scripts, server
// messages and settings. Only http and https addresses are ever fetched or
// opened in the browser; this is the one place that decides what is one.
class QV_UTILS_API WebAddress {
public:
    // True for an absolute http or https address (the scheme in any case)
    // with a host, and without blanks or control characters.
    static bool IsWeb(const std::string& address);

    // The address that a document fetched from base names, the blanks
    // around it dropped: an absolute http or https address stands as it is;
    // one that starts with "/" keeps base's scheme and host (with its port);
    // anything else is relative to base's folder (base without its query,
    // cut after its last "/").
    static std::string Resolve(const std::string& address, const std::string& base);

    // The address without the blanks around it (documents may be indented).
    static std::string Trimmed(const std::string& address);

    // "scheme://host:port" in lower case, the scheme's port filled in when
    // the address names none; empty for an address that is not a web one.
    // Two addresses of one origin reach the same server.
    static std::string Origin(const std::string& address);
};
