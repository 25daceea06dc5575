#pragma once

#include "engine/core/EngineExport.h"

#include "utils/files/FileLocation.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

// What the web update keeps from one run to the next, in the user's state
// folder ("update-state"), where no update can write: for each version
// document (by its address) the newest manifest installed through it, so
// that an older one is never taken again, and the ids of the keys a signed
// revocation list withdrew, so that withholding the list later does not give
// them back. One line each:
//
//   manifest 1767225600 9f86d0...(SHA-256 of the manifest) https://.../version.xml
//   revoked 1A2B3C4D5E6F7081
//
// Read as a data file of the user's own; written whole through a new file
// renamed over the old (FileReplacement). Used by one check at a time.
class QV_ENGINE_API UpdateState {
public:
    struct Installed {
        uint64_t version = 0; // 0: none
        std::string digest;   // SHA-256 in hexadecimal
    };

    // The state of this user (a missing or unreadable file is an empty state).
    static UpdateState Load();
    static FileLocation File();

    Installed InstalledFrom(const std::string& versioningUrl) const;
    // Keeps the manifest when it is newer than the one installed from there.
    void RecordInstalled(const std::string& versioningUrl, const Installed& manifest);
    const std::set<std::string>& RevokedKeys() const { return m_revoked; }
    // Adds key ids (as minisign shows them); true when one was new.
    bool Revoke(const std::set<std::string>& keyIds);
    // False when it could not be written (the log says why).
    bool Save() const;

    // The state of a text in the file's form; lines it does not know are passed over.
    static UpdateState Parse(const std::string& text);

private:
    std::map<std::string, Installed> m_installed;
    std::set<std::string> m_revoked;
};
