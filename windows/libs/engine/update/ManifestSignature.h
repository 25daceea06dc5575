#pragma once

#include "engine/core/EngineExport.h"
#include "engine/update/MinisignPublicKey.h"

#include <cstddef>
#include <string>
#include <vector>

// The detached signature of a manifest, as the minisign tool writes it
// ("<manifest>.minisig"): an untrusted comment line; the base64 of the
// algorithm ("Ed": the manifest itself is signed; "ED": its BLAKE2b-512 hash
// is), the 8-byte key id and the 64-byte Ed25519 signature; a "trusted
// comment:" line; and the base64 of the signature over the first signature
// and the trusted comment, so that the comment cannot be changed either.
class QV_ENGINE_API ManifestSignature {
public:
    // Signature files are a few lines; anything longer is not one.
    static constexpr size_t kLargest = 8192;

    // True when the signature file is well-formed, made by one of the keys
    // and valid for the manifest, global signature included. Otherwise false
    // with the reason, for the log.
    static bool Verify(const std::string& manifest, const std::string& signatureFile,
                       const std::vector<MinisignPublicKey>& keys, std::string& reason);
};
