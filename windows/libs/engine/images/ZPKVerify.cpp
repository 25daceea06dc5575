#include "engine/images/ZPKVerify.h"

#include "engine/core/EngineLog.h"
#include "engine/flash/ImageChunker.h"
#include "engine/images/ChecksumVerify.h"
#include "engine/images/ImageRecords.h"
#include "engine/images/ZPKReader.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <cstring>

namespace {
// Chunks of at most one station block; runs of 16 erased bytes and more are
// checked with the gaps.
constexpr uint32_t kChunkSize = 4096;
constexpr uint32_t kBlankRun = 16;
// What is read ahead of the comparing, in batches (ReadAheadQueue).
constexpr size_t kReadAheadBytes = 2 * ReadAheadQueue::kBatchBytes;
} // namespace

ZPKVerify::ZPKVerify(EngineReporter& callback, CartridgeServices& services)
    : CartridgeWorker("ZPKVerify", callback, services), m_pending(services, kReadAheadBytes) {}

int ZPKVerify::body() {
    CartridgeServices& cartridge = services();
    ZPKReader reader;
    CartridgeStatus status;
    int result = openImageAndCartridge(reader, status);
    if (result != Status::Success)
        return result;
    cartridge.QueueProgressText("progress-text-verify", true);
    cartridge.StartTransferProgress(flashBytes(status));

    m_status = Status::Success;
    m_covered.clear();
    m_pending.Clear();
    // The station's checksums need the image's records in address order; an
    // image that has them otherwise is read back as usual.
    const bool byChecksums = cartridge.RunSettings().verifyByChecksums && ChecksumVerify::InAddressOrder(file());
    const int readResult = byChecksums ? compareByChecksums(reader) : compareByReading(reader);
    if (ShutdownRequested()) {
        m_pending.Clear(); // the stopped work queue completes them
        return Status::Stopped;
    }
    reader.close();

    // An image that cannot be read to its end cannot vouch for the cartridge.
    result = readResult;
    if (result == Status::Success && m_status == Status::Success) {
        if (!byChecksums) {
            std::sort(m_covered.begin(), m_covered.end(),
                      [](const Stretch& a, const Stretch& b) { return a.address < b.address; });
            checkUncovered(cartridge.GetChipList(CartridgeServices::ChipListScope::AllChips));
        }
        if (m_status == Status::Success)
            result = cartridge.Flush();
    }
    cartridge.CloseLinker();
    if (result == Status::Success)
        result = m_status;
    // The station is closed and nothing is queued: the verdict is shown at
    // once, so that the engine's end cannot drop it from the work queue.
    cartridge.ShowProgressText(result == Status::Success ? "progress-text-verify-ack" : "progress-text-verify-nack",
                               true);
    return result;
}

int ZPKVerify::compareByReading(ZPKReader& reader) {
    ImageChunker chunker(kChunkSize, kBlankRun, [this](uint32_t address, const Ref<SharedBytes>& block) {
        // A difference is kept in m_status; the chunker goes on so that the
        // comparing ends where the reading of the image does.
        compareChunk(address, block);
        return Status::Success;
    });
    const int readResult = ImageRecords::forEach(reader, [&](ZPKRecord& record) {
        chunker.putWithinWindows(record.address, *record.data());
        bool goOn = m_status == Status::Success && !ShutdownRequested();
        return goOn ? ImageRecords::Next::Continue : ImageRecords::Next::Stop;
    });
    if (!ShutdownRequested()) {
        chunker.flush();
        settleAllChunks();
    }
    return readResult;
}

// Every sector is compared by the station's checksums, those after the
// image's last byte too; checkUncovered has nothing left to do.
int ZPKVerify::compareByChecksums(ZPKReader& reader) {
    ChecksumVerify checksums(services(), services().GetChipList(CartridgeServices::ChipListScope::AllChips));
    const int readResult = ImageRecords::forEach(reader, [&](ZPKRecord& record) {
        const Ref<SharedBytes> data = record.data();
        m_status = checksums.Put(record.address, data->data(), data->size());
        bool goOn = m_status == Status::Success && !ShutdownRequested();
        return goOn ? ImageRecords::Next::Continue : ImageRecords::Next::Stop;
    });
    if (readResult == Status::Success && m_status == Status::Success && !ShutdownRequested())
        m_status = checksums.Finish();
    return readResult;
}

void ZPKVerify::compareChunk(uint32_t address, const Ref<SharedBytes>& expected) {
    if (m_status != Status::Success)
        return;
    m_covered.push_back({address, static_cast<uint32_t>(expected->size())});
    if (ShutdownRequested())
        return;
    m_pending.Queue(address, static_cast<uint32_t>(expected->size()), expected);
    if (m_pending.Full())
        settleOldestChunk();
}

void ZPKVerify::settleOldestChunk() {
    ReadAheadQueue::Read chunk;
    const int result = m_pending.TakeOldest(chunk);
    // After the first difference the chunks queued behind it are not compared.
    if (m_status != Status::Success)
        return;
    if (result != Status::Success) {
        m_status = result;
        return;
    }
    const SharedBytes& expected = *chunk.expected;
    if (chunk.length != expected.size() || std::memcmp(chunk.bytes(), expected.data(), expected.size()) != 0) {
        EngineLog::Message("Data mismatch in chunk starting at 0x%08x of length 0x%0x", chunk.address, chunk.length);
        m_status = Status::VerifyMismatch;
    }
}

void ZPKVerify::settleAllChunks() {
    while (!m_pending.Empty())
        settleOldestChunk();
}

// Every byte of every chip that no compared stretch holds must be erased.
// The stretches are sorted; those of windows without a chip in the list were
// compared already (and failed, as such a read does) and are passed over.
// Overlapping stretches (an image may write an address twice) count as one.
void ZPKVerify::checkUncovered(const std::vector<FlashChip>& chips) {
    for (const FlashChip& chip : chips) {
        const uint64_t chipEnd = uint64_t(chip.base) + chip.size;
        uint64_t next = chip.base;
        for (const Stretch& stretch : m_covered) {
            const uint64_t stretchEnd = uint64_t(stretch.address) + stretch.length;
            if (stretch.address >= chipEnd || stretchEnd <= chip.base)
                continue;
            if (next < stretch.address)
                checkBlank(next, stretch.address);
            next = std::max(next, stretchEnd);
        }
        if (next < chipEnd)
            checkBlank(next, chipEnd);
    }
}

// Blank checks go on after a failure, so the status after the walk is that
// of the last check that failed. The area is read in batches, never held
// whole: a gap may be as large as a chip.
void ZPKVerify::checkBlank(uint64_t start, uint64_t end) {
    ReadAheadQueue reads(services(), kReadAheadBytes);
    uint64_t next = start;
    while (next < end || !reads.Empty()) {
        for (; !reads.Full() && next < end; next += ReadAheadQueue::kBatchBytes)
            reads.Queue(static_cast<uint32_t>(next),
                        static_cast<uint32_t>(std::min<uint64_t>(end - next, ReadAheadQueue::kBatchBytes)));
        ReadAheadQueue::Read read;
        const int result = reads.TakeOldest(read);
        if (result != Status::Success) {
            m_status = result; // the reads behind it fail alike and are dropped
            return;
        }
        if (static_cast<uint32_t>(std::count(read.bytes(), read.bytes() + read.length, uint8_t(0xFF))) != read.length) {
            EngineLog::Message("Data mismatch, cart not blank in chunk starting at 0x%08x",
                               static_cast<uint32_t>(start));
            m_status = Status::VerifyMismatch;
            return;
        }
    }
}
