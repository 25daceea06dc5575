/*
 * Carries the engine's cartridge operations to the flash task. Reads are cut into pieces that end
 * on 4096-byte boundaries. Writes go through a chunker that joins adjacent records within a chip's
 * window, and each queued write request is kept so callers can wait until the backlog shrinks. A
 * failed read, check point, comparison or shutdown stops the flash queue and clears m_linkerOpen,
 * so the next EnsureLinker opens the station again. Erases and progress texts are posted without
 * waiting, and the queue's order keeps them in step with the writes.
 */
#include "engine/flash/CartridgeServices.h"

#include "engine/core/EngineLog.h"
#include "engine/core/ProgressText.h"
#include "engine/station/CartridgeAddress.h"
#include "engine/station/RIB.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"
#include "utils/http/OpenURLInBrowser.h"

#include <algorithm>
#include <cstring>

namespace {

// Passed to ShutdownThread as its timeout.
constexpr unsigned long kNoLimit = 0xFFFFFFFFul;

// The erase confirmation of the dialog texts ("erase-").
constexpr int kEraseDialog = 2;
// Read pieces end on multiples of this, so none is longer.
constexpr uint32_t kReadBlock = 4096;

} // namespace

// The flash task receives the members m_callback and m_settings, since the parameters have already
// been moved from.
CartridgeServices::CartridgeServices(Ref<EngineReporter> callback, Clock& clock, Settings settings)
    : m_callback(std::move(callback)),
      m_settings(std::move(settings)),
      m_flashTask(std::make_unique<CFlashTask>(m_callback, clock, m_settings.station)),
      m_writeChunker(kWriteChunk, kWriteBlankRun,
                     [this](uint32_t address, const Ref<SharedBytes>& block) { return QueueWrite(address, block); }) {}

CartridgeServices::~CartridgeServices() = default;

// Close makes every later request fail with 240 at once, whereas StopFlashQueue lets the next
// request start the thread again.
void CartridgeServices::Shutdown() {
    m_flashTask->Close();
    m_linkerOpen = false;
}

// Clearing m_linkerOpen makes EnsureLinker reopen the station. Resetting the chunker drops bytes
// it had not yet handed to the flash task.
void CartridgeServices::StopFlashQueue() {
    m_linkerOpen = false;
    m_flashTask->ShutdownThread(kNoLimit);
    MutexLock guard(m_chunkerLock);
    m_writeChunker.reset();
}

// The chunker and the pending list are emptied before Init, so no block left from an earlier run
// is flushed into the new session. A failed Init stops the thread, so a later attempt starts it
// afresh.
int CartridgeServices::OpenLinker() {
    {
        MutexLock guard(m_chunkerLock);
        m_writeChunker.reset();
    }
    {
        // Writes of an earlier run are no concern of this one.
        std::lock_guard<std::mutex> guard(m_pendingWritesLock);
        m_pendingWrites.clear();
        m_pendingWriteBytes = 0;
    }
    const int result = m_flashTask->Init()->Wait();
    if (result == Status::Success)
        m_linkerOpen = true;
    else
        StopFlashQueue();
    return result;
}

// m_linkerOpen is this object's view and StationOpen is the flash thread's. The station may have
// been closed by a Shutdown request or a failure, and then it is opened again.
int CartridgeServices::EnsureLinker() {
    if (m_linkerOpen && m_flashTask->StationOpen())
        return Status::Success;
    return OpenLinker();
}

// status is written only on success, from the layout the last successful fmInit found.
int CartridgeServices::GetCartridgeStatus(CartridgeStatus& status) {
    const int result = EnsureLinker();
    if (result == Status::Success)
        status = m_flashTask->Layout().status;
    return result;
}

// Opens nothing: the list comes from the last successful fmInit and may be empty. An empty
// chipSelects setting keeps every chip. The stable sort keeps chips with equal bases in their
// found order.
std::vector<FlashChip> CartridgeServices::GetChipList(ChipListScope scope) {
    std::vector<FlashChip> chips = m_flashTask->Layout().chips;
    const std::vector<int32_t>& chosen = m_settings.chipSelects;
    if (scope == ChipListScope::RequestedChipSelects && !chosen.empty()) {
        std::erase_if(chips, [&](const FlashChip& chip) {
            return std::find(chosen.begin(), chosen.end(), chip.chipSelect) == chosen.end();
        });
    }
    std::stable_sort(chips.begin(), chips.end(),
                     [](const FlashChip& a, const FlashChip& b) { return a.base < b.base; });
    return chips;
}

// Example: address 0x1F00, length 0x2000 gives 0x100 bytes at 0x1F00, 0x1000 at 0x2000, then the
// remaining 0xF00 at 0x3000. A length of 0 gives one empty piece.
std::vector<CartridgeServices::ReadPiece> CartridgeServices::CutRead(uint32_t address, uint32_t length) {
    std::vector<ReadPiece> pieces;
    while (length > kReadBlock) {
        const uint32_t piece = kReadBlock - address % kReadBlock;
        pieces.push_back({address, piece});
        address += piece;
        length -= piece;
    }
    pieces.push_back({address, length});
    return pieces;
}

namespace {

// The record becomes the plain data record a read fills.
void MakeDataRecord(ZPKRecord& record) {
    // The record is changed before ReadBlock's range check, so even a refused record ends up as a
    // data record.
    record.type = ZPKRecord::RawData;
    record.storedLength = record.length;
    record.marker = ZPKRecord::kWriteMarker;
}

} // namespace

int CartridgeServices::ReadBlock(ZPKRecord& record) {
    MakeDataRecord(record);
    // Refused before any request is queued or buffer sized by the length.
    if (!CartridgeAddress::SpanInMap(record.address, record.length)) {
        EngineLog::Message("CEngineTask::ReadBlock 0x%08X bytes at 0x%08X are outside the cartridge", record.length,
                           record.address);
        return Status::AddressOutOfRange;
    }
    struct Pending {
        uint32_t offset;
        Ref<SharedBytes> buffer;
        Ref<FlashRequest> request;
    };
    std::vector<Pending> pending;
    // Each piece has its own buffer and request; offset is where the piece lands in the record.
    for (const ReadPiece& piece : CutRead(record.address, record.length)) {
        Ref<SharedBytes> buffer = SharedBytes::Create();
        Ref<FlashRequest> request = m_flashTask->Read(piece.address, buffer, piece.length);
        pending.push_back({piece.address - record.address, std::move(buffer), std::move(request)});
    }
    // The flash task carries requests out in order: once the last piece is
    // done, so are the others, and this thread wakes once rather than for
    // every piece.
    pending.back().request->Wait();
    // A single piece is the record's block itself; more are copied in place.
    Ref<SharedBytes> whole = pending.size() == 1 ? pending.front().buffer : SharedBytes::Create(record.length);
    // When several pieces fail, the last failing piece's code is returned.
    int result = Status::Success;
    for (const Pending& piece : pending) {
        const int pieceResult = piece.request->Wait();
        if (pieceResult != Status::Success)
            result = pieceResult;
        // Pieces whose buffers stayed empty are skipped, and each copy is clipped to the record's
        // length.
        if (pending.size() > 1 && !piece.buffer->empty())
            std::memcpy(whole->data() + piece.offset, piece.buffer->data(),
                        std::min<size_t>(piece.buffer->size(), record.length - piece.offset));
    }
    // Even a single short or empty buffer is resized to the record's length.
    whole->resize(record.length);
    record.setStored(whole);
    if (result != Status::Success)
        StopFlashQueue();
    return result;
}

// Not waited and not range-checked: the caller waits on the request. The record holds the buffer
// the read will fill.
Ref<FlashRequest> CartridgeServices::ReadBlockAsync(ZPKRecord& record) {
    MakeDataRecord(record);
    Ref<SharedBytes> buffer = SharedBytes::Create();
    record.setStored(buffer);
    return m_flashTask->Read(record.address, buffer, record.length);
}

// Called by the chunker with m_chunkerLock held, and Write may block while the queue is full. This
// always succeeds; failed writes come out later through DropCompletedWrites.
int CartridgeServices::QueueWrite(uint32_t address, const Ref<SharedBytes>& block) {
    Ref<FlashRequest> request = m_flashTask->Write(address, block);
    std::lock_guard<std::mutex> guard(m_pendingWritesLock);
    // Writers that never wait keep only the writes still in the queue here.
    DropCompletedWrites();
    m_pendingWriteBytes += request->length();
    m_pendingWrites.push_back(std::move(request));
    return Status::Success;
}

// Removes completed requests only from the front, stopping at the first pending one. The first
// failure seen is returned. Callers hold m_pendingWritesLock.
int CartridgeServices::DropCompletedWrites() {
    int result = Status::Success;
    while (!m_pendingWrites.empty() && m_pendingWrites.front()->result() != FlashRequest::kPending) {
        const int written = m_pendingWrites.front()->result();
        if (written != Status::Success && result == Status::Success)
            result = written;
        m_pendingWriteBytes -= m_pendingWrites.front()->length();
        m_pendingWrites.pop_front();
    }
    return result;
}

// Returns once queued bytes are at most maxBytes (0 waits for all) or a write failed. Otherwise it
// waits up to 100 ms on the oldest write outside the lock, so QueueWrite is not blocked, and
// checks stopRequested between waits.
int CartridgeServices::WaitForWrites(uint64_t maxBytes, const std::function<bool()>& stopRequested) {
    constexpr unsigned long kStopCheckMs = 100;
    for (;;) {
        Ref<FlashRequest> oldest;
        {
            std::lock_guard<std::mutex> guard(m_pendingWritesLock);
            const int result = DropCompletedWrites();
            if (result != Status::Success || m_pendingWriteBytes <= maxBytes)
                return result;
            oldest = m_pendingWrites.front();
        }
        if (stopRequested && stopRequested())
            return Status::Stopped;
        oldest->WaitFor(kStopCheckMs);
    }
}

int CartridgeServices::WriteBlock(ZPKRecord& record) {
    const int check = record.checkData("CEngineTask::WriteBlock");
    if (check != Status::Success)
        return check;
    // A record running past the last address would wrap around to address 0.
    if (static_cast<uint64_t>(record.address) + record.length > UINT32_MAX + uint64_t{1}) {
        EngineLog::Message("CEngineTask::WriteBlock 0x%08X bytes at 0x%08X run past the last address", record.length,
                           record.address);
        return Status::AddressOutOfRange;
    }
    const Ref<SharedBytes> data = record.data();
    // The lock is held through putWithinWindows, which may reach QueueWrite and wait inside Write.
    MutexLock guard(m_chunkerLock);
    // Back-to-back records are joined into one write, but never across the
    // end of a chip's window: the station cannot write across two chips.
    return m_writeChunker.putWithinWindows(record.address, *data);
}

// The progress total becomes the bytes actually queued. The mode is set to check point passed only
// when the check point succeeds.
int CartridgeServices::Flush() {
    {
        MutexLock guard(m_chunkerLock);
        m_writeChunker.flush();
    }
    m_flashTask->Progress().UseQueuedTotal();
    const int result = CheckPoint();
    if (result == Status::Success)
        m_flashTask->SetMode(podlink::kModeCheckPointPassed);
    return result;
}

// Flushing first puts buffered writes in the queue ahead of the check point, so the check point
// covers them.
int CartridgeServices::CheckPoint() {
    {
        MutexLock guard(m_chunkerLock);
        m_writeChunker.flush();
    }
    const int result = m_flashTask->CheckPoint()->Wait();
    if (result != Status::Success)
        StopFlashQueue();
    return result;
}

// Shutdown is posted before work runs, so the flash thread closes the station meanwhile.
// m_linkerOpen is cleared whatever the result.
int CartridgeServices::CloseLinkerWhile(const std::function<void()>& work) {
    const Ref<FlashRequest> shutdown = m_flashTask->Shutdown();
    if (work)
        work();
    const int result = shutdown->Wait();
    m_linkerOpen = false;
    if (result != Status::Success)
        StopFlashQueue();
    return result;
}

int CartridgeServices::EraseCartridge(bool& cancelled) {
    const int result = ConfirmErase(cancelled);
    if (result == Status::Success && !cancelled)
        EraseWholeCartridge();
    return result;
}

// Quiet mode never asks. If the RIB read back fails validation, only a message is logged and the
// erase goes ahead unasked. answer starts at 1, and only a 0 cancels.
int CartridgeServices::ConfirmErase(bool& cancelled) {
    cancelled = false;
    if (!m_settings.quietMode) {
        Ref<ZPKRecord> window = ZPKRecord::Create();
        window->address = RIB::kWindowAddress;
        window->length = RIB::kWindowSize;
        const int read = ReadBlock(*window);
        if (read != Status::Success)
            return read;
        const Ref<SharedBytes> bytes = window->data();
        if (!RIB::isValid(bytes->data(), bytes->size())) {
            EngineLog::Message("Unable to validate RIB read from cartridge");
        } else {
            int answer = 1;
            const int asked = m_callback->ConfirmScreen(kEraseDialog, &answer, 1);
            if (asked != Status::Success)
                return asked;
            if (answer == 0)
                cancelled = true;
        }
    }
    return Status::Success;
}

// Nothing waits here: the closing text is queued behind the erase, so it shows once the erase is
// done. A failed erase becomes the sticky error that later requests report.
void CartridgeServices::EraseWholeCartridge() {
    QueueProgressText("progress-text-erase", true);
    m_flashTask->EraseChip();
    QueueProgressText("progress-text-erase-done", false);
}

// Waits for the answer, unlike EraseSector and EraseChipSelect.
int CartridgeServices::CompareRange(uint32_t address, uint32_t length, const Ref<SharedBytes>& wanted, uint32_t piece,
                                    RangeComparison::Answer& answer) {
    const Ref<FlashRequest> request = m_flashTask->CompareRange(address, length, wanted, piece);
    const int result = request->Wait();
    answer = request->answer();
    if (result != Status::Success)
        StopFlashQueue();
    return result;
}

// Bytes still in the chunker were handed over before the erase: they go
// first, so that the station works in the order it was told.
void CartridgeServices::EraseSector(uint32_t address) {
    MutexLock guard(m_chunkerLock);
    m_writeChunker.flush();
    m_flashTask->EraseSector(address);
}

void CartridgeServices::EraseChipSelect(uint32_t windowBase) {
    MutexLock guard(m_chunkerLock);
    m_writeChunker.flush();
    m_flashTask->EraseChipSelect(windowBase);
}

// Begin starts the count; UpdateTransferProgress only moves the end through SetTotal.
int CartridgeServices::StartTransferProgress(uint64_t totalBytes) {
    m_flashTask->Progress().Begin(totalBytes);
    return Status::Success;
}

void CartridgeServices::SetTransferSupply(TimeLeftEstimate::Supply supply) {
    m_flashTask->Progress().SetSupply(std::move(supply));
}

int CartridgeServices::UpdateTransferProgress(uint64_t totalBytes) {
    m_flashTask->Progress().SetTotal(totalBytes);
    return Status::Success;
}

// Always succeeds; the screen's choice goes to *answer.
int CartridgeServices::ReportError(int errorNumber, int* answer) {
    *answer = m_callback->ErrorReportScreen(errorNumber, 0);
    return Status::Success;
}

int CartridgeServices::Confirm(int dialogIndex, int* answer) {
    return m_callback->ConfirmScreen(dialogIndex, answer, 1);
}

int CartridgeServices::OpenURL(const char* url) {
    OpenURLInBrowser(url);
    return Status::Success;
}

// Sets the text at once, whereas QueueProgressText posts it through the flash task so it shows in
// order with queued work.
void CartridgeServices::ShowProgressText(const char* key, bool force) {
    if (force || m_settings.verboseProgress)
        m_callback->SetProgressText(ProgressText(key).c_str());
}

void CartridgeServices::ShowRawProgressText(const char* text, bool force) {
    if (force || m_settings.verboseProgress)
        m_callback->SetProgressText(text);
}

void CartridgeServices::QueueProgressText(const char* key, bool force) {
    QueueRawProgressText(ProgressText(key).c_str(), force);
}

void CartridgeServices::QueueRawProgressText(const char* text, bool force) {
    if (force || m_settings.verboseProgress)
        m_flashTask->ProgressText(text);
}
