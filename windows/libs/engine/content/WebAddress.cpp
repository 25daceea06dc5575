/*
 * String helpers for web addresses. Trimmed strips spaces, tabs and line breaks from both ends.
 * Resolve joins a relative address to the address of the document it came from. IsWeb accepts only
 * http and https addresses whose scheme is followed by something other than a slash, query,
 * fragment or colon. Scheme tests ignore case.
 */
#include "engine/content/WebAddress.h"

#include <strings.h>
#include <cstring>

namespace {

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    // A text shorter than the prefix never matches.
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// The length of "http://" or "https://" at the start, 0 for anything else.
size_t schemeLength(const std::string& address) {
    if (startsWithIgnoringCase(address, "http://"))
        return 7;
    if (startsWithIgnoringCase(address, "https://"))
        return 8;
    return 0;
}

} // namespace

std::string WebAddress::Trimmed(const std::string& address) {
    const char* blanks = " \t\r\n";
    const size_t first = address.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // Example: "  /a/b \n" gives "/a/b", since the length runs from the first non-blank to the
    // last.
    return address.substr(first, address.find_last_not_of(blanks) - first + 1);
}

std::string WebAddress::Resolve(const std::string& address, const std::string& base) {
    const std::string target = Trimmed(address);
    // https is as absolute as http: joined to the base it would name a path
    // on the base's own server.
    if (schemeLength(target) > 0 && target.size() > schemeLength(target))
        return target;
    if (!target.empty() && target[0] == '/') {
        const size_t hostStart = schemeLength(base) > 0 ? schemeLength(base) : 8;
        const size_t hostEnd = base.find('/', hostStart);
        return (hostEnd == std::string::npos ? base : base.substr(0, hostEnd)) + target;
    }
    const size_t lastSlash = base.rfind('/');
    return (lastSlash == std::string::npos ? std::string() : base.substr(0, lastSlash + 1)) + target;
}

bool WebAddress::IsWeb(const std::string& address) {
    const size_t scheme = schemeLength(address);
    if (scheme == 0 || address.size() <= scheme)
        return false;
    const char first = address[scheme];
    // An address holding any blank is refused.
    return first != '/' && first != '?' && first != '#' && first != ':' &&
           address.find_first_of(" \t\r\n") == std::string::npos;
}
