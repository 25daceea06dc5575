#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>
#include <string>

class Manifest;
struct ManifestProgram;

// Whether a manifest whose signature was accepted may be taken here, against
// the replays a signature alone cannot tell: it must be published for the
// version document it was found through (its origin is the versioning-url:
// no mix-and-match of another address's manifests), not be past its expiry
// (a frozen server cannot keep an old manifest alive), not be older than the
// newest one installed from that address, nor of the same version with other
// content (no rollback), and, when it names the program versions it is for,
// be for the running one.
class QV_ENGINE_API ManifestTrust {
public:
    struct Context {
        std::string versioningUrl;
        int64_t now = 0; // seconds since 1970
        std::string engineVersion;
        uint64_t installedVersion = 0; // 0: none installed from this address yet
        std::string installedDigest;   // the SHA-256 of that manifest, in hexadecimal
        std::string digest;            // the SHA-256 of this manifest, in hexadecimal
    };

    // 110, or 233 with the reason for the log.
    static int Check(const Manifest& manifest, const Context& context, std::string& reason);

    // The policy for the running version: the manifest's, when that version is
    // lower than the program's newest and (when the manifest lists versions)
    // listed; otherwise nothing to do.
    static int PolicyFor(const ManifestProgram& program, const std::string& engineVersion);
};
