#include "engine/content/ZPKVerify.h"

#include "engine/content/ImageChunker.h"
#include "engine/content/ImageRecords.h"
#include "engine/content/ZPKReader.h"
#include "engine/core/CEngineTask.h"
#include "engine/core/EngineLog.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kSuccess = 110;
constexpr int kStopped = 240;
constexpr int kMismatch = 157;
// Chunks of at most one station block; runs of 16 erased bytes and more are
// checked with the gaps.
constexpr uint32_t kChunkSize = 4096;
constexpr uint32_t kBlankRun = 16;
} // namespace

ZPKVerify::ZPKVerify(EngineCallback& callback, CEngineTask& engineTask)
    : CartridgeWorker("ZPKVerify", callback, engineTask)
{
}

int ZPKVerify::body()
{
    CEngineTask& task = engineTask();
    ZPKReader reader;
    int result = reader.open(file());
    if (result != kSuccess)
        return result;
    CartridgeStatus status;
    result = openCartridge(status);
    if (result != kSuccess)
        return result;
    task.QueueProgressText("progress-text-verify", true);
    task.StartTransferProgress(flashBytes(status));

    ImageChunker chunker(kChunkSize, kBlankRun, [this](uint32_t address, const Ref<SharedBytes>& block) {
        // A difference is kept in m_status; the chunker goes on so that the
        // comparing ends where the reading of the image does.
        compareChunk(address, *block);
        return kSuccess;
    });
    m_status = kSuccess;
    m_covered.clear();
    const int readResult = ImageRecords::forEach(reader, [&](ZPKRecord& record) {
        chunker.put(record.address, *record.data());
        bool goOn = m_status == kSuccess && !ShutdownRequested();
        return goOn ? ImageRecords::Next::Continue : ImageRecords::Next::Stop;
    });
    if (ShutdownRequested())
        return kStopped;
    chunker.flush();
    reader.close();

    // An image that cannot be read to its end cannot vouch for the cartridge.
    result = readResult;
    if (result == kSuccess && m_status == kSuccess) {
        std::sort(m_covered.begin(), m_covered.end(),
                  [](const Stretch& a, const Stretch& b) { return a.address < b.address; });
        checkUncovered(task.GetChipList(CEngineTask::ChipListScope::AllChips));
        if (m_status == kSuccess)
            result = task.Flush();
    }
    task.CloseLinker();
    if (result == kSuccess)
        result = m_status;
    task.QueueProgressText(result == kSuccess ? "progress-text-verify-ack" : "progress-text-verify-nack", true);
    return result;
}

int ZPKVerify::compareChunk(uint32_t address, const SharedBytes& expected)
{
    if (m_status != kSuccess)
        return m_status;
    const uint32_t length = static_cast<uint32_t>(expected.size());
    m_covered.push_back({address, length});
    if (ShutdownRequested())
        return m_status;
    Ref<ZPKRecord> readBack = ZPKRecord::Create();
    readBack->address = address;
    readBack->length = length;
    int result = engineTask().ReadBlock(*readBack);
    if (result != kSuccess) {
        m_status = result;
        return m_status;
    }
    Ref<SharedBytes> actual = readBack->data();
    if (actual->size() != expected.size() || std::memcmp(actual->data(), expected.data(), expected.size()) != 0) {
        EngineLog::Message("Data mismatch in chunk starting at 0x%08x of length 0x%0x", address, length);
        m_status = kMismatch;
    }
    return m_status;
}

// Every byte of every chip that no compared stretch holds must be erased.
// The stretches are sorted; those of windows without a chip in the list were
// compared already (and failed, as such a read does) and are passed over.
// Overlapping stretches (an image may write an address twice) count as one.
void ZPKVerify::checkUncovered(const std::vector<FlashChip>& chips)
{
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
// of the last check that failed.
void ZPKVerify::checkBlank(uint64_t start, uint64_t end)
{
    Ref<ZPKRecord> area = ZPKRecord::Create();
    area->address = static_cast<uint32_t>(start);
    area->length = static_cast<uint32_t>(end - start);
    int result = engineTask().ReadBlock(*area);
    if (result != kSuccess) {
        m_status = result;
        return;
    }
    Ref<SharedBytes> bytes = area->data();
    if (static_cast<uint64_t>(std::count(bytes->data(), bytes->data() + bytes->size(), uint8_t(0xFF))) != end - start) {
        EngineLog::Message("Data mismatch, cart not blank in chunk starting at 0x%08x", area->address);
        m_status = kMismatch;
    }
}
