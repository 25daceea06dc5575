#pragma once

#include "engine/core/EngineExport.h"
#include "engine/update/MinisignPublicKey.h"

#include "utils/files/FileLocation.h"

#include <set>
#include <string>
#include <vector>

// The public keys whose signatures the web update accepts: the minisign public
// key files ("*.pub") in the folder "trusted-keys" beside the program (of an
// installed program: <prefix>/share/quorva/trusted-keys), or in the folder
// that the environment variable QV_TRUSTED_KEYS names (for tests and
// administrators). Never the application data directory: the update
// writes there, and what it writes must not decide whom it trusts.
class QV_ENGINE_API TrustedKeys {
public:
    static FileLocation Folder();
    // Every key that reads, less those whose ids (as minisign shows them) a
    // signed revocation list withdrew; files that are not keys, and revoked
    // keys, are logged and passed over.
    static std::vector<MinisignPublicKey> Load(const std::set<std::string>& revoked = {});
};
