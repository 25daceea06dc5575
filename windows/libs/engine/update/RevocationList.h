#pragma once

#include "engine/core/EngineExport.h"

#include <set>
#include <string>

// The maker's list of keys it no longer signs with ("revoked-keys.txt" beside
// the version document, signed like a manifest): one key id a line as
// minisign shows it (16 hexadecimal digits), "#" comments and empty lines.
//
//   # stolen with the old build machine
//   1A2B3C4D5E6F7081
//
// A key once listed is never trusted again, whatever key signed the list
// (a key may withdraw itself), as long as that key was trusted then.
class QV_ENGINE_API RevocationList {
public:
    // Revocation lists are a few lines; anything longer is not one.
    static constexpr size_t kLargest = 64 * 1024;
    static constexpr const char* kName = "revoked-keys.txt";

    // The key ids of the text, in upper case. Lines that are no key id are
    // passed over and counted in malformedLines.
    static std::set<std::string> Parse(const std::string& text, size_t& malformedLines);
};
