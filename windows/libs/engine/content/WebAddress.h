#pragma once

#include "engine/core/EngineExport.h"

#include <string>

// Web addresses as the server's documents give them: resolved against the
// address the document came from, and only http and https addresses are
// fetched or opened.
class QV_ENGINE_API WebAddress {
public:
    // An absolute address ("http://..." or "https://...") stays as it is; one
    // that starts with "/" goes after the base's scheme and host; any other
    // goes after the base's last "/". Blanks around the address are dropped.
    static std::string Resolve(const std::string& address, const std::string& base);

    // The address without the blanks around it (documents may be indented).
    static std::string Trimmed(const std::string& address);

    // True for an http or https address with a host.
    static bool IsWeb(const std::string& address);
};
