/*
 * Decodes the base64 lines of minisign files and reads public key files. DecodeMinisignLine is
 * shared with the reading of signature files. Parse takes the comment line and the key line and
 * accepts only "Ed" keys. IdText formats the key id for log messages.
 */
#include "engine/update/MinisignPublicKey.h"

#include <sodium.h>

#include <cstdio>
#include <sstream>

namespace {

// The algorithm (2 bytes), the key id (8) and the Ed25519 key (32).
constexpr size_t kKeyBytes = 2 + 8 + 32;

} // namespace

bool DecodeMinisignLine(const std::string& line, uint8_t* out, size_t size) {
    std::string text = line;
    // Trailing CR, spaces and tabs are dropped, so lines from CRLF files decode. Leading
    // whitespace is kept.
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    size_t decoded = 0;
    const char* end = nullptr;
    // The original-alphabet variant requires padding, and no characters are ignored.
    if (sodium_init() < 0 || sodium_base642bin(out, size, text.c_str(), text.size(), nullptr, &decoded, &end,
                                               sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // Fails unless exactly size bytes were produced and the whole text was consumed, so trailing
    // characters fail.
    return decoded == size && end == text.c_str() + text.size();
}

bool MinisignPublicKey::Parse(const std::string& text, MinisignPublicKey& out) {
    std::istringstream lines(text);
    std::string comment;
    std::string encoded;
    if (!std::getline(lines, comment) || comment.rfind("untrusted comment:", 0) != 0 || !std::getline(lines, encoded))
        return false;
    uint8_t bytes[kKeyBytes];
    if (!DecodeMinisignLine(encoded, bytes, sizeof bytes) || bytes[0] != 'E' || bytes[1] != 'd')
        return false;
    std::copy(bytes + 2, bytes + 10, out.keyId.begin());
    std::copy(bytes + 10, bytes + kKeyBytes, out.key.begin());
    return true;
}

std::string MinisignPublicKey::IdText() const {
    std::string text;
    char digits[3];
    // Counts down with index-- > 0 so the unsigned index never wraps. For example, the id bytes 01
    // to 08 give "0807060504030201".
    for (size_t index = keyId.size(); index-- > 0;) {
        std::snprintf(digits, sizeof digits, "%02X", keyId[index]);
        text += digits;
    }
    return text;
}
