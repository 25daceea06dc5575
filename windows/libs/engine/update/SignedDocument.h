#pragma once

#include "engine/core/EngineExport.h"
#include "engine/update/MinisignPublicKey.h"

#include <cstddef>
#include <string>
#include <vector>

class http;

// A document the maker signs (the manifest, the revocation list), fetched
// whole with its detached signature ("<address>.minisig", ManifestSignature)
// and checked against the keys given. Documents past their largest size are
// refused as they arrive.
class QV_ENGINE_API SignedDocument {
public:
    // Only a real answer counts: a body, a resumed body or the cache's copy.
    // An error page (401, 403, a portal's 302) is never read as a document.
    static bool Fetched(int status);

    // 110 with the document's text when it came and one of its signatures
    // is good; 231 when the document could not be fetched (missing is set
    // when the server said it has none: 404) or its signature could not
    // (a transfer failure or a server error); 232 when the signature is
    // missing or refused. The reason goes with every failure, for the log.
    static int Fetch(http& client, const std::string& address, size_t largest,
                     const std::vector<MinisignPublicKey>& keys, std::string& text, std::string& reason,
                     bool* missing = nullptr);
};
