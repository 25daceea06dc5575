// Feeds arbitrary bytes to the web update's readers of server documents: the
// version document (in pieces, as it arrives), the manifest with the fields
// that keep it from being replayed (version, expiry, origin) and the check
// against the installed one, the manifest's signature file (one or several
// signatures), the revocation list, and the update state kept on disk. None
// may crash, leak or hang, whatever the server sends.
#include "engine/update/Manifest.h"
#include "engine/update/ManifestSignature.h"
#include "engine/update/ManifestTrust.h"
#include "engine/update/MinisignPublicKey.h"
#include "engine/update/RevocationList.h"
#include "engine/update/UpdateState.h"
#include "engine/update/UtcTime.h"
#include "engine/update/VersionDocument.h"
#include "engine/update/VersionNumber.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    VersionDocument document("2.0.1.7");
    const size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    for (size_t at = 0; at < size; at += piece) {
        if (!document.write(text.data() + at, std::min(piece, size - at), false))
            break;
    }
    document.write(nullptr, 0, true);
    VersionNumber::IsLower(document.Selected().number, "2.0.1.7");

    Manifest manifest("http://127.0.0.1/update/manifest.xml");
    if (manifest.Parse(text) == 110) {
        const ManifestTrust::Context context{
            "http://127.0.0.1/update/version.xml", 1767225600, "2.0.1.7", 7, "ab", "cd"};
        std::string refused;
        ManifestTrust::Check(manifest, context, refused);
        UtcTime::Format(manifest.Expires());
        ManifestTrust::PolicyFor(manifest.Program(), "2.0.1.7");
    }
    int64_t seconds = 0;
    UtcTime::Parse(text, seconds);
    size_t malformed = 0;
    RevocationList::Parse(text, malformed);
    UpdateState::Parse(text).InstalledFrom("http://127.0.0.1/update/version.xml");

    MinisignPublicKey key;
    MinisignPublicKey::Parse(text, key);
    std::string reason;
    ManifestSignature::Verify("<manifest/>", text, {key}, reason);
    return 0;
}
