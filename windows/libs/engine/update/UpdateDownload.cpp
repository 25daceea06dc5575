#include "engine/update/UpdateDownload.h"

#include "utils/files/RegularFile.h"

#include <cctype>

UpdateDownload::UpdateDownload(FileReplacement& newFile, uint64_t expectedSize) : m_expected(expectedSize) {
    if (sodium_init() >= 0)
        m_file = newFile.Stream();
    m_writeFailed = m_file == nullptr;
    crypto_hash_sha256_init(&m_state);
}

UpdateDownload::~UpdateDownload() = default;

bool UpdateDownload::write(const char* data, size_t length, bool last) {
    if (last) {
        crypto_hash_sha256_final(&m_state, m_digest.data());
        if (m_file && std::fflush(m_file) != 0)
            m_writeFailed = true;
        m_file = nullptr;
        return !m_writeFailed;
    }
    if (length > m_expected - m_received) {
        m_tooLong = true;
        return false;
    }
    m_received += length;
    crypto_hash_sha256_update(&m_state, reinterpret_cast<const unsigned char*>(data), length);
    if (!m_file || std::fwrite(data, 1, length, m_file) != length)
        m_writeFailed = true;
    return !m_writeFailed;
}

bool UpdateDownload::HashFile(const FileLocation& file, Digest& digest, uint64_t& size) {
    if (sodium_init() < 0)
        return false;
    RegularFile opened(file);
    FILE* stream = opened.Stream();
    if (!stream)
        return false;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    size = 0;
    unsigned char block[8192];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0) {
        crypto_hash_sha256_update(&state, block, got);
        size += got;
    }
    const bool read = !std::ferror(stream);
    crypto_hash_sha256_final(&state, digest.data());
    return read;
}

bool UpdateDownload::ParseHex(const std::string& text, Digest& digest) {
    if (text.size() != digest.size() * 2)
        return false;
    for (size_t index = 0; index < digest.size(); ++index) {
        unsigned value = 0;
        for (char c : {text[2 * index], text[2 * index + 1]}) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
        }
        digest[index] = static_cast<uint8_t>(value);
    }
    return true;
}
