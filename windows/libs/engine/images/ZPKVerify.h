#pragma once

#include "engine/core/SharedBytes.h"
#include "engine/core/ZPKRecord.h"
#include "engine/flash/ReadAheadQueue.h"
#include "engine/images/CartridgeWorker.h"
#include "engine/images/ZPKReader.h"

#include "utils/errors/Status.h"

#include <cstdint>
#include <vector>

// Compares the cartridge in the station with an image file ("ZPKVerify"):
// every stretch of the image's data must read back the same, and every
// cartridge byte the image leaves out must read as erased (0xFF).
//
// The image is cut into chunks of at most 4096 bytes without runs of 16
// erased bytes; each chunk is read back and compared, with a few read-backs
// queued ahead so that the station is never idle. The areas between the
// chunks (what the image does not hold, and its erased runs) are then read
// gap by gap, in batches, and must be blank. The first difference ends the
// comparing with 157.
//
// With "verify-by-checksums" (and an image whose records lie in address
// order) nothing is read back but the 4 KiB where the first difference lies:
// every sector is compared by the station's checksums (ChecksumVerify).
class QV_ENGINE_API ZPKVerify : public CartridgeWorker {
public:
    ZPKVerify(EngineReporter& callback, CartridgeServices& services);

protected:
    int body() override;

private:
    struct Stretch {
        uint32_t address;
        uint32_t length;
    };

    // The image's data compared with the cartridge; the image's read result.
    int compareByReading(ZPKReader& reader);
    int compareByChecksums(ZPKReader& reader);
    void compareChunk(uint32_t address, const Ref<SharedBytes>& expected);
    // Waits for the oldest queued read-back and compares it.
    void settleOldestChunk();
    void settleAllChunks();
    void checkUncovered(const std::vector<FlashChip>& chips);
    void checkBlank(uint64_t start, uint64_t end);

    // 110 while everything matches, else the first mismatch (157) or read
    // failure.
    int m_status = Status::Success;
    // Every stretch of the image compared so far.
    std::vector<Stretch> m_covered;
    // Read-backs queued but not compared yet, with the bytes they must match.
    ReadAheadQueue m_pending;
};
