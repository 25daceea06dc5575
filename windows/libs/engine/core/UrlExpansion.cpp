/*
 * Expands address templates in place: each is replaced everywhere by a value that is worked out
 * only when needed. The operating system name and engine version are URL-encoded; the station kind
 * goes in as a plain decimal number.
 */
#include "engine/core/UrlExpansion.h"

#include "engine/core/LinkerType.h"

#include "utils/files/SystemInfo.h"

#include <cstdio>

void replaceEverywhere(std::string& text, const std::string& pattern, const std::string& value) {
    if (pattern.empty())
        return;
    // The search resumes just past the inserted value, so a value that contains the pattern is not
    // expanded again; e.g. "a%value%b" with "42" becomes "a42b" and the next search starts at
    // index 3.
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + value.size()))
        text.replace(at, pattern.size(), value);
}

std::string urlEncode(const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            encoded += static_cast<char>(c);
        } else if (c == ' ') {
            encoded += '+';
        } else {
            char escaped[4];
            // Four bytes hold the percent sign, two hex digits and the terminator; a dot becomes
            // "%2E".
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            encoded += escaped;
        }
    }
    return encoded;
}

void expandUrlTemplates(std::string& address) {
    // Each value is worked out only when its template occurs.
    if (address.find("%osname%") != std::string::npos)
        replaceEverywhere(address, "%osname%", urlEncode(GetOSName()));
    if (address.find("%qvversion%") != std::string::npos)
        replaceEverywhere(address, "%qvversion%", urlEncode(GetEngineVersion()));
    // Always substituted; the value is -1 before a station is selected.
    replaceEverywhere(address, "%linkerid%", std::to_string(LinkerType::Get()));
}

void replaceValue(std::string& address, long number) {
    replaceEverywhere(address, "%value%", std::to_string(number));
}
