/*
 * Streams one update file into its replacement's stream while hashing it, refusing any byte past
 * the expected size; the last call finishes the hash and flushes, after which Hash() holds the
 * digest.
 */
#include "engine/update/UpdateDownload.h"

#include "utils/files/RegularFile.h"

UpdateDownload::UpdateDownload(FileReplacement& newFile, uint64_t expectedSize) : m_expected(expectedSize) {
    m_file = newFile.Stream();
    m_writeFailed = m_file == nullptr;
}

UpdateDownload::~UpdateDownload() = default;

bool UpdateDownload::write(const char* data, size_t length, bool last) {
    if (last) {
        m_digest = m_hash.Finish();
        if (m_file && std::fflush(m_file) != 0)
            m_writeFailed = true;
        m_file = nullptr;
        return !m_writeFailed;
    }
    // m_received never exceeds m_expected, so the subtraction cannot wrap: with 1000 expected and
    // 990 received, a 20-byte chunk sets m_tooLong and stops the transfer.
    if (length > m_expected - m_received) {
        m_tooLong = true;
        return false;
    }
    m_received += length;
    m_hash.Update(data, length);
    if (!m_file || std::fwrite(data, 1, length, m_file) != length)
        m_writeFailed = true;
    return !m_writeFailed;
}

bool UpdateDownload::HashFile(const FileLocation& file, Digest& digest, uint64_t& size) {
    RegularFile opened(file);
    FILE* stream = opened.Stream();
    if (!stream)
        return false;
    Sha256 hash;
    size = 0;
    unsigned char block[8192];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0) {
        hash.Update(block, got);
        size += got;
    }
    const bool read = !std::ferror(stream);
    digest = hash.Finish();
    return read;
}
