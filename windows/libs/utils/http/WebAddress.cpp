#include "utils/http/WebAddress.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

const char kSchemeEnd[] = "://";

// The length of the "http://" or "https://" that starts the address, or 0.
size_t webSchemeLength(const std::string& address) {
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::strlen(scheme);
        if (address.size() > length && strncasecmp(address.c_str(), scheme, length) == 0)
            return length;
    }
    return 0;
}

// Where the path of an address with a scheme begins (its end when it has none).
size_t pathStart(const std::string& address) {
    const size_t scheme = address.find(kSchemeEnd);
    if (scheme == std::string::npos)
        return std::string::npos;
    const size_t path = address.find_first_of("/?#", scheme + std::strlen(kSchemeEnd));
    return path == std::string::npos ? address.size() : path;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

bool WebAddress::IsWeb(const std::string& address) {
    const size_t scheme = webSchemeLength(address);
    if (scheme == 0)
        return false;
    const bool printable =
        std::all_of(address.begin(), address.end(), [](unsigned char c) { return c > ' ' && c != 0x7F; });
    // A host, not a path, a query or a bare port, follows the scheme.
    return printable && pathStart(address) > scheme && address[scheme] != ':';
}

std::string WebAddress::Trimmed(const std::string& address) {
    const char* blanks = " \t\r\n";
    const size_t first = address.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return address.substr(first, address.find_last_not_of(blanks) - first + 1);
}

std::string WebAddress::Resolve(const std::string& address, const std::string& base) {
    const std::string reference = Trimmed(address);
    // https is as absolute as http: joined to the base it would name a path
    // on the base's own server.
    if (webSchemeLength(reference) > 0)
        return reference;
    const size_t path = pathStart(base);
    if (path == std::string::npos)
        return reference;
    if (!reference.empty() && reference[0] == '/')
        return base.substr(0, path) + reference;
    const std::string withoutQuery = base.substr(0, base.find_first_of("?#", path));
    const size_t lastSlash = withoutQuery.rfind('/');
    // "http://host" has no folder of its own: its folder is the root.
    if (lastSlash == std::string::npos || lastSlash < path)
        return withoutQuery + "/" + reference;
    return withoutQuery.substr(0, lastSlash + 1) + reference;
}

std::string WebAddress::Origin(const std::string& address) {
    if (!IsWeb(address))
        return std::string();
    const size_t scheme = address.find(kSchemeEnd);
    const std::string name = lowerCase(address.substr(0, scheme));
    std::string authority = address.substr(scheme + std::strlen(kSchemeEnd), pathStart(address) - scheme - 3);
    const size_t user = authority.rfind('@');
    if (user != std::string::npos)
        authority.erase(0, user + 1);
    // The port follows the last ":" that is not inside an IPv6 address's brackets.
    const size_t colon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    std::string host = hasPort ? authority.substr(0, colon) : authority;
    std::string port = hasPort ? authority.substr(colon + 1) : std::string();
    if (port.empty())
        port = name == "https" ? "443" : "80";
    return name + "://" + lowerCase(host) + ":" + port;
}
