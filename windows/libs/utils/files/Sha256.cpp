/*
 * Wraps one OpenSSL digest context that is set up for SHA-256 at construction and again after
 * every Finish, so one object can hash several inputs in turn. A failed OpenSSL call only clears
 * the usable flag, and the next Restart tries afresh.
 */
#include "utils/files/Sha256.h"

#include <openssl/evp.h>

#include <cctype>

struct Sha256::Context {
    // state is declared first, so it already exists when usable is initialised from it.
    EVP_MD_CTX* state = EVP_MD_CTX_new();
    // An allocation or initialisation that failed leaves no hash: Finish then
    // gives a digest of zeros, which no stored or expected hash matches.
    bool usable = state != nullptr && EVP_DigestInit_ex(state, EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : m_context(new Context) {}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_context->state);
    delete m_context;
}

void Sha256::Update(const void* data, size_t length) {
    // Zero-length input is skipped; once a call fails, later ones are ignored until Restart.
    if (m_context->usable && length > 0)
        m_context->usable = EVP_DigestUpdate(m_context->state, data, length) == 1;
}

Sha256::Digest Sha256::Finish() {
    Digest digest{};
    unsigned int written = 0;
    if (!m_context->usable || EVP_DigestFinal_ex(m_context->state, digest.data(), &written) != 1 ||
        written != digest.size())
        digest.fill(0);
    Restart();
    return digest;
}

void Sha256::Restart() {
    m_context->usable = m_context->state != nullptr && EVP_DigestInit_ex(m_context->state, EVP_sha256(), nullptr) == 1;
}

std::string Sha256::Hex(const Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (uint8_t byte : digest) {
        // High nibble first: the byte 0xA5 gives "a5".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

namespace {

int HexValue(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u))
        return -1;
    // Only for a hex digit: 'B' or 'b' gives 11, '7' gives 7.
    return std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10;
}

} // namespace

bool Sha256::ParseHex(const std::string& text, Digest& digest) {
    if (text.size() != digest.size() * 2)
        return false;
    for (size_t index = 0; index < digest.size(); ++index) {
        const int high = HexValue(text[2 * index]);
        const int low = HexValue(text[2 * index + 1]);
        if (high < 0 || low < 0)
            return false;
        digest[index] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}
