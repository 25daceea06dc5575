#include "engine/images/SaveCart.h"

#include "engine/core/EngineLog.h"
#include "engine/flash/ImageChunker.h"
#include "engine/flash/ReadAheadQueue.h"
#include "engine/images/FileImageSink.h"
#include "engine/images/ImageRecords.h"
#include "engine/images/ZPKLayout.h"

#include "utils/errors/Status.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Records of at most 0x8000 bytes without runs of 44 erased bytes.
constexpr uint32_t kChunkSize = 0x8000;
constexpr uint32_t kBlankRun = 44;
constexpr uint32_t kReadStep = 4096;
// What is read ahead of the image file, in batches (ReadAheadQueue).
constexpr size_t kReadAheadBytes = 2 * ReadAheadQueue::kBatchBytes;
const char kDescription[] = "saved from cartridge";
} // namespace

SaveCart::SaveCart(EngineReporter& callback, CartridgeServices& services)
    : CartridgeWorker("SaveCart", callback, services) {}

int SaveCart::body() {
    // The image is written beside its place and takes it only when complete:
    // a save that fails leaves an earlier image of that name as it was.
    FileReplacement replacement(file(), FileReplacement::Folder::Any);
    const bool earlierImage = file().Exists();
    if (earlierImage && access(file().Path().c_str(), W_OK) != 0) {
        EngineLog::Message("'%s' may not be written: %s", file().Path().c_str(), std::strerror(errno));
        return Status::FetchOrFileCreateFailed;
    }
    m_writer.setDescription(kDescription);
    // A PackageId from an earlier run belongs to another cartridge.
    m_writer.setPackageId(ZPKLayout::kUnknownPackageId);
    if (!replacement.IsOpen() || m_writer.open(std::make_unique<FileImageSink>(replacement)) != Status::Success)
        return Status::FetchOrFileCreateFailed;

    int written = Status::Success;
    const int result = saveCartridge(written);
    // Where no image was, what was read stays as a valid image of it; an
    // image the disk could not take (written fails) is never left behind.
    if (written == Status::Success && (result == Status::Success || !earlierImage) && !replacement.Commit() &&
        result == Status::Success)
        return Status::FetchOrFileCreateFailed;
    return result;
}

int SaveCart::saveCartridge(int& written) {
    CartridgeServices& cartridge = services();
    CartridgeStatus status;
    int result = openCartridge(status);
    if (result != Status::Success) {
        written = m_writer.close(); // a valid, empty image
        return result;
    }
    ImageChunker chunker(kChunkSize, kBlankRun, [this](uint32_t address, const Ref<SharedBytes>& block) {
        return m_writer.writeRecord(address, block->data(), static_cast<uint32_t>(block->size()));
    });
    const std::vector<FlashChip> chips = cartridge.GetChipList(CartridgeServices::ChipListScope::RequestedChipSelects);
    m_informationBlock.fill(0);
    cartridge.QueueProgressText("progress-text-savecart", true);
    uint64_t total = 0;
    for (const FlashChip& chip : chips)
        total += chip.size;
    cartridge.StartTransferProgress(total);

    const int readResult = readChips(chips, chunker);
    takePackageId();
    result = readResult == Status::Success ? cartridge.Flush() : readResult;
    // The image goes to the disk while the station closes; neither needs the
    // other.
    cartridge.CloseLinkerWhile([&] {
        written = chunker.flush();
        const int closed = m_writer.close();
        if (written == Status::Success)
            written = closed;
    });
    if (result == Status::Success)
        result = written;
    // Nothing is queued any more: the text is shown at once, so that the
    // engine's end cannot drop it from the station work queue.
    if (result == Status::Success)
        cartridge.ShowProgressText("progress-text-complete", true);
    return result;
}

int SaveCart::readChips(const std::vector<FlashChip>& chips, ImageChunker& chunker) {
    std::vector<ReadStep> steps;
    for (const FlashChip& chip : chips) {
        const uint64_t end = uint64_t(chip.base) + chip.size;
        for (uint64_t address = chip.base; address < end; address += kReadStep)
            steps.push_back(
                {static_cast<uint32_t>(address), static_cast<uint32_t>(std::min<uint64_t>(end - address, kReadStep))});
    }
    // Reads are kept queued ahead of the one awaited, so that the station
    // never waits for the image file.
    ReadAheadQueue reads(services(), kReadAheadBytes);
    size_t next = 0;
    while (next < steps.size() || !reads.Empty()) {
        // The image keeps what was read, but it is not the cartridge.
        if (ShutdownRequested())
            return Status::Stopped;
        for (; !reads.Full() && next < steps.size(); ++next)
            reads.Queue(steps[next].address, steps[next].length);
        ReadAheadQueue::Read read;
        int result = reads.TakeOldest(read);
        if (result != Status::Success)
            return result; // the reads behind it fail alike and are dropped
        collectInformationBlock(read.address, read.bytes(), read.length);
        result = chunker.putWithinWindows(read.address, read.bytes(), read.length);
        if (result != Status::Success)
            return result;
    }
    return Status::Success;
}

// Keeps the part of [address, address + size) that lies in the information
// block's window.
void SaveCart::collectInformationBlock(uint32_t address, const uint8_t* bytes, uint32_t length) {
    const uint64_t windowStart = RIB::kWindowAddress;
    const uint64_t windowEnd = windowStart + RIB::kWindowSize;
    const uint64_t from = std::max<uint64_t>(address, windowStart);
    const uint64_t to = std::min<uint64_t>(uint64_t(address) + length, windowEnd);
    if (from < to)
        std::memcpy(m_informationBlock.data() + (from - windowStart), bytes + (from - address), to - from);
}

void SaveCart::takePackageId() {
    if (RIB::isValid(m_informationBlock.data(), m_informationBlock.size()))
        m_writer.setPackageId(RIB::packageId(m_informationBlock.data()));
    else
        EngineLog::Message("Unable to validate RIB read from cartridge, PackageId in ZPK file may be wrong");
}
