#pragma once

#include "engine/core/EngineExport.h"
#include "engine/update/MinisignPublicKey.h"

#include <cstddef>
#include <string>
#include <vector>

// The detached signature of a manifest (or of the revocation list), as the
// minisign tool writes it ("<manifest>.minisig"): an untrusted comment line;
// the base64 of the algorithm ("Ed": the manifest itself is signed; "ED": its
// BLAKE2b-512 hash is), the 8-byte key id and the 64-byte Ed25519 signature;
// a "trusted comment:" line; and the base64 of the signature over the first
// signature and the trusted comment, so that the comment cannot be changed
// either.
//
// The file may hold several such signatures one after another (by several
// keys, so that programs that trust an old key and programs that trust its
// successor both take the manifest); one good signature by a trusted key is
// enough. Programs that read only the first signature still read the file.
class QV_ENGINE_API ManifestSignature {
public:
    // Signature files are a few lines; anything longer is not one.
    static constexpr size_t kLargest = 8192;

    // True when one of the file's signatures is made by one of the keys and
    // valid for the manifest, global signature included. Otherwise false
    // with the reason, for the log.
    static bool Verify(const std::string& manifest, const std::string& signatureFile,
                       const std::vector<MinisignPublicKey>& keys, std::string& reason);
};
