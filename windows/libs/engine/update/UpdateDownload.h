#pragma once

#include "engine/core/EngineExport.h"

#include "utils/files/FileLocation.h"
#include "utils/files/FileReplacement.h"
#include "utils/files/Sha256.h"
#include "utils/http/httpDataSink.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Receives one file of an update into the new file of its FileReplacement,
// hashing it (SHA-256) as it arrives. More than the manifest's size is never
// taken: the transfer is refused at the first byte past it.
class QV_ENGINE_API UpdateDownload : public httpDataSink {
public:
    using Digest = Sha256::Digest;

    UpdateDownload(FileReplacement& newFile, uint64_t expectedSize);
    ~UpdateDownload() override;
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    bool write(const char* data, size_t length, bool last) override;

    // The new file could be opened and every byte written to it.
    bool Written() const { return !m_writeFailed; }
    bool TooLong() const { return m_tooLong; }
    uint64_t Received() const { return m_received; }
    // The hash of what arrived; valid after the transfer's last call.
    const Digest& Hash() const { return m_digest; }

    // The SHA-256 and length of a file; false when it cannot be read (or is
    // refused as a data file: RegularFile).
    static bool HashFile(const FileLocation& file, Digest& digest, uint64_t& size);

private:
    FILE* m_file = nullptr;
    Sha256 m_hash;
    Digest m_digest{};
    uint64_t m_expected;
    uint64_t m_received = 0;
    bool m_tooLong = false;
    bool m_writeFailed = false;
};
