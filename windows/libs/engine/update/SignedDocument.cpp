/*
 * Fetches a signed document and then its ".minisig" signature through the same client, keeping
 * each body in memory up to a limit, and hands both to ManifestSignature::Verify with the given
 * keys. The text is moved out only after verification passes, so on any failure text is left as it
 * was and reason carries the cause.
 */
#include "engine/update/SignedDocument.h"

#include "engine/update/ManifestSignature.h"

#include "utils/errors/Status.h"
#include "utils/http/http.h"
#include "utils/http/httpDataSink.h"

namespace {

constexpr int kNotFound = 404;
constexpr int kServerError = 500;

// A small body kept whole, refused past a limit.
class KeptBody : public httpDataSink {
public:
    explicit KeptBody(size_t largest) : m_largest(largest) {}
    bool write(const char* data, size_t length, bool) override {
        // Written as a subtraction so no sum can overflow, and text never grows past the limit:
        // with a limit of 100 and 90 bytes kept, a 20-byte chunk is refused (20 > 10) and the
        // transfer stops.
        if (length > m_largest - text.size())
            return false;
        text.append(data, length);
        return true;
    }
    std::string text;

private:
    size_t m_largest;
};

} // namespace

bool SignedDocument::Fetched(int status) {
    return status == 200 || status == 206 || status == 304;
}

int SignedDocument::Fetch(http& client, const std::string& address, size_t largest,
                          const std::vector<MinisignPublicKey>& keys, std::string& text, std::string& reason,
                          bool* missing) {
    KeptBody document(largest);
    int status = client.get(address, nullptr, &document);
    if (missing)
        *missing = status == kNotFound;
    if (!Fetched(status)) {
        reason = "it was not fetched (HTTP status " + std::to_string(status) + ")";
        return Status::UpdateUnreachable;
    }
    KeptBody signature(ManifestSignature::kLargest);
    status = client.get(address + ".minisig", nullptr, &signature);
    if (!Fetched(status)) {
        reason = "its signature was not fetched (HTTP status " + std::to_string(status) + ")";
        return status >= kServerError ? Status::UpdateUnreachable : Status::UpdateSignatureRefused;
    }
    if (!ManifestSignature::Verify(document.text, signature.text, keys, reason))
        return Status::UpdateSignatureRefused;
    text = std::move(document.text);
    return Status::Success;
}
