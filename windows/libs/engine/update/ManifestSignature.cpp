#include "engine/update/ManifestSignature.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace {

constexpr size_t kSignatureBytes = 64;
constexpr size_t kLineBytes = 2 + 8 + kSignatureBytes;
const char kTrustedPrefix[] = "trusted comment: ";

struct SignatureLines {
    uint8_t algorithm[2];
    uint8_t keyId[8];
    uint8_t signature[kSignatureBytes];
    std::string trustedComment;
    uint8_t globalSignature[kSignatureBytes];
};

std::string withoutLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Reads the next signature of the file (blank lines before it are passed
// over). False at the end of the file, or with the reason when what follows
// is no signature.
bool readSignature(std::istream& lines, SignatureLines& out, std::string& reason) {
    std::string comment, encoded, trusted, global;
    while (std::getline(lines, comment) && withoutLineEnd(comment).empty()) {
    }
    if (comment.empty())
        return false;
    if (comment.rfind("untrusted comment:", 0) != 0 || !std::getline(lines, encoded) || !std::getline(lines, trusted) ||
        !std::getline(lines, global)) {
        reason = "it is not a minisign signature file";
        return false;
    }
    uint8_t line[kLineBytes];
    if (!DecodeMinisignLine(encoded, line, sizeof line)) {
        reason = "its signature line does not read";
        return false;
    }
    std::memcpy(out.algorithm, line, 2);
    std::memcpy(out.keyId, line + 2, 8);
    std::memcpy(out.signature, line + 10, kSignatureBytes);
    trusted = withoutLineEnd(trusted);
    if (trusted.rfind(kTrustedPrefix, 0) != 0) {
        reason = "its trusted comment line is missing";
        return false;
    }
    out.trustedComment = trusted.substr(sizeof kTrustedPrefix - 1);
    if (!DecodeMinisignLine(global, out.globalSignature, kSignatureBytes)) {
        reason = "its global signature does not read";
        return false;
    }
    return true;
}

// What the first signature covers: the manifest, or for "ED" its hash.
bool signedMessage(const SignatureLines& lines, const std::string& manifest, std::string& message,
                   std::string& reason) {
    if (lines.algorithm[0] == 'E' && lines.algorithm[1] == 'd') {
        message = manifest;
        return true;
    }
    if (lines.algorithm[0] == 'E' && lines.algorithm[1] == 'D') {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                           nullptr, 0);
        message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
        return true;
    }
    reason = "its algorithm is unknown";
    return false;
}

bool validSignature(const uint8_t* signature, const std::string& message, const MinisignPublicKey& key) {
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.key.data()) == 0;
}

// True when the signature is made by one of the keys and good for the
// manifest, its trusted comment included. A signature by a key not among
// them leaves mismatch as it was; one that does not match sets it.
bool checkSignature(const SignatureLines& lines, const std::string& manifest,
                    const std::vector<MinisignPublicKey>& keys, std::string& mismatch) {
    const auto key = std::find_if(keys.begin(), keys.end(), [&](const MinisignPublicKey& candidate) {
        return std::memcmp(candidate.keyId.data(), lines.keyId, 8) == 0;
    });
    if (key == keys.end())
        return false;
    std::string message;
    if (!signedMessage(lines, manifest, message, mismatch))
        return false;
    if (!validSignature(lines.signature, message, *key)) {
        mismatch = "the signature does not match the manifest";
        return false;
    }
    const std::string global =
        std::string(reinterpret_cast<const char*>(lines.signature), kSignatureBytes) + lines.trustedComment;
    if (!validSignature(lines.globalSignature, global, *key)) {
        mismatch = "the signature of its trusted comment does not match";
        return false;
    }
    return true;
}

} // namespace

// Each signature is checked in turn until one is good: a key's own
// signature is enough, whichever others the file carries.
bool ManifestSignature::Verify(const std::string& manifest, const std::string& signatureFile,
                               const std::vector<MinisignPublicKey>& keys, std::string& reason) {
    if (sodium_init() < 0) {
        reason = "the signature library cannot start";
        return false;
    }
    if (signatureFile.size() > kLargest) {
        reason = "the signature file is too large";
        return false;
    }
    std::istringstream lines(signatureFile);
    std::string untrusted;
    std::string mismatch;
    SignatureLines signature;
    size_t read = 0;
    for (; readSignature(lines, signature, reason); ++read) {
        if (checkSignature(signature, manifest, keys, mismatch))
            return true;
        if (mismatch.empty()) {
            MinisignPublicKey unknown;
            std::copy(signature.keyId, signature.keyId + 8, unknown.keyId.begin());
            untrusted += (untrusted.empty() ? "" : ", ") + unknown.IdText();
        }
    }
    if (!mismatch.empty())
        reason = mismatch;
    else if (!untrusted.empty())
        reason = "it was made by key " + untrusted + ", which is not trusted";
    else if (read == 0 && reason.empty())
        reason = "it is not a minisign signature file";
    return false;
}
