#include "engine/operations/CEngineTask.h"

#include "engine/core/ContentSession.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineWorker.h"
#include "engine/core/EngineWorkerFactory.h"
#include "engine/core/ProgressText.h"
#include "engine/core/QVCommandLine.h"
#include "engine/diagnostics/CDiagTask.h"
#include "engine/operations/CEngine.h"
#include "engine/station/CartridgeAddress.h"
#include "engine/station/RIB.h"
#include "engine/web/ContentScript.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"
#include "utils/http/OpenURLInBrowser.h"
#include "utils/log/CLogger.h"
#include "utils/threads/Clock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned long kNoLimit = 0xFFFFFFFFul;

// The erase confirmation of the dialog texts ("erase-").
constexpr int kEraseDialog = 2;
constexpr uint32_t kReadBlock = 4096;

} // namespace

CEngineTask::CEngineTask(Ref<EngineReporter> callback) : CEngineTask(std::move(callback), Clock::System()) {}

CEngineTask::CEngineTask(Ref<EngineReporter> callback, Clock& clock)
    : m_callback(std::move(callback)),
      m_clock(clock),
      m_flashTask(std::make_unique<CFlashTask>(m_callback, clock)),
      m_writeChunker(kWriteChunk, kWriteBlankRun,
                     [this](uint32_t address, const Ref<SharedBytes>& block) { return QueueWrite(address, block); }) {}

CEngineTask::~CEngineTask() {
    ShutdownThread(kNoLimit);
}

void CEngineTask::SetSelfReference() {
    m_self = Ref<CEngineTask>(this);
}

void CEngineTask::ClearSelfReference() {
    m_self.reset();
}

void CEngineTask::SetWorkerFactory(std::unique_ptr<EngineWorkerFactory> factory) {
    MutexLock guard(m_lock);
    m_workerFactory = std::move(factory);
}

void CEngineTask::SetImageRecordSource(std::shared_ptr<const ImageRecordSource> source) {
    MutexLock guard(m_lock);
    m_imageSource = std::move(source);
}

void CEngineTask::SetVersionCheck(VersionCheckFunction check) {
    MutexLock guard(m_lock);
    m_versionCheck = std::move(check);
}

VersionCheckFunction CEngineTask::VersionChecker() {
    MutexLock guard(m_lock);
    return m_versionCheck;
}

bool CEngineTask::VerboseProgress() const {
    return QVCommandLine::get()->runMode == QVCommandLine::Dev;
}

void CEngineTask::StartSession(const FileLocation& script, const FileLocation& outputFile, bool toCartridge) {
    {
        MutexLock guard(m_lock);
        m_contentScript = script;
        m_outputFile = outputFile;
        m_toCartridge = toCartridge;
    }
    Run();
}

void CEngineTask::StartWorker(WorkerSlot slot, const FileLocation& file) {
    EngineWorker* worker = nullptr;
    {
        MutexLock guard(m_lock);
        if (!m_workers[slot] && m_workerFactory)
            m_workers[slot] = m_workerFactory->CreateWorker(slot);
        worker = m_workers[slot].get();
    }
    if (worker) {
        if (worker->start(file))
            return;
        if (worker->StatusCode() != CThreadingObject::kStatusCreateFailed) {
            // Its run reports completion; this request is not one more.
            EngineLog::Message("Engine - worker %d is busy: the request is refused", static_cast<int>(slot));
            return;
        }
        EngineLog::Message("Engine - worker %d could not start its thread", static_cast<int>(slot));
    } else {
        EngineLog::Message("Engine - worker %d is not available in this build", static_cast<int>(slot));
    }
    m_callback->ErrorReportScreen(Status::UnexpectedError, 0);
    m_callback->CommandComplete(Status::UnexpectedError);
}

CDiagTask& CEngineTask::Diagnostics() {
    MutexLock guard(m_lock);
    if (!m_diagTask) {
        m_diagTask = std::make_unique<CDiagTask>(
            m_callback, m_clock,
            [this](bool force, const std::function<bool()>& stopRequested) {
                return DiagnosticsVersionCheck(force, stopRequested);
            },
            m_imageSource);
    }
    return *m_diagTask;
}

// The diagnostics run on a thread of their own with a station connection of
// their own; development mode shows their section texts.
void CEngineTask::RunDiagnostics() {
    CDiagTask& diagnostics = Diagnostics();
    diagnostics.SetShowTexts(VerboseProgress());
    if (diagnostics.Start())
        return;
    if (diagnostics.StatusCode() != CThreadingObject::kStatusCreateFailed) {
        // Its run reports completion; this request is not one more.
        EngineLog::Message("Engine - diagnostics are running: the request is refused");
        return;
    }
    EngineLog::Message("Engine - diagnostics could not start their thread");
    m_callback->ErrorReportScreen(Status::UnexpectedError, 0);
    m_callback->CommandComplete(Status::UnexpectedError);
}

bool CEngineTask::Busy() {
    if (Running())
        return true;
    MutexLock guard(m_lock);
    if (m_diagTask && m_diagTask->Running())
        return true;
    for (const auto& worker : m_workers) {
        if (worker && worker->Running())
            return true;
    }
    return false;
}

void CEngineTask::ShutdownWorkers() {
    for (int slot = 0; slot < kWorkerSlots; ++slot) {
        std::unique_ptr<EngineWorker> worker;
        {
            MutexLock guard(m_lock);
            worker = std::move(m_workers[slot]);
        }
        if (worker)
            worker->ShutdownThread(kNoLimit);
    }
}

void CEngineTask::ShutdownThread(unsigned long timeoutMs) {
    ShutdownWorkers();
    CThreadingObject::ShutdownThread(timeoutMs);
    m_flashTask->ShutdownThread(kNoLimit);
    m_linkerOpen = false;
    CDiagTask* diagnostics = nullptr;
    {
        MutexLock guard(m_lock);
        diagnostics = m_diagTask.get();
    }
    // The diagnostics task is destroyed only with this task, so the pointer
    // stays good without the lock.
    if (diagnostics)
        diagnostics->ShutdownThread(kNoLimit);
}

// ---- station services ---------------------------------------------------------

void CEngineTask::StopFlashQueue() {
    m_linkerOpen = false;
    m_flashTask->ShutdownThread(kNoLimit);
    MutexLock guard(m_chunkerLock);
    m_writeChunker.reset();
}

int CEngineTask::OpenLinker() {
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

int CEngineTask::EnsureLinker() {
    if (m_linkerOpen && m_flashTask->StationOpen())
        return Status::Success;
    return OpenLinker();
}

int CEngineTask::GetCartridgeStatus(CartridgeStatus& status) {
    const int result = EnsureLinker();
    if (result == Status::Success)
        status = m_flashTask->Layout().status;
    return result;
}

std::vector<FlashChip> CEngineTask::GetChipList(ChipListScope scope) {
    std::vector<FlashChip> chips = m_flashTask->Layout().chips;
    const QVCommandLine& commandLine = *QVCommandLine::get();
    if (scope == ChipListScope::CommandLineChipSelects && commandLine.chipSelectCount > 0) {
        const int32_t* first = commandLine.chipSelects;
        const int32_t* last = first + commandLine.chipSelectCount;
        std::erase_if(chips, [&](const FlashChip& chip) { return std::find(first, last, chip.chipSelect) == last; });
    }
    std::stable_sort(chips.begin(), chips.end(),
                     [](const FlashChip& a, const FlashChip& b) { return a.base < b.base; });
    return chips;
}

std::vector<CEngineTask::ReadPiece> CEngineTask::CutRead(uint32_t address, uint32_t length) {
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
    record.type = ZPKRecord::RawData;
    record.storedLength = record.length;
    record.marker = ZPKRecord::kWriteMarker;
}

} // namespace

int CEngineTask::ReadBlock(ZPKRecord& record) {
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
    int result = Status::Success;
    for (const Pending& piece : pending) {
        const int pieceResult = piece.request->Wait();
        if (pieceResult != Status::Success)
            result = pieceResult;
        if (pending.size() > 1 && !piece.buffer->empty())
            std::memcpy(whole->data() + piece.offset, piece.buffer->data(),
                        std::min<size_t>(piece.buffer->size(), record.length - piece.offset));
    }
    whole->resize(record.length);
    record.setStored(whole);
    if (result != Status::Success)
        StopFlashQueue();
    return result;
}

Ref<FlashRequest> CEngineTask::ReadBlockAsync(ZPKRecord& record) {
    MakeDataRecord(record);
    Ref<SharedBytes> buffer = SharedBytes::Create();
    record.setStored(buffer);
    return m_flashTask->Read(record.address, buffer, record.length);
}

int CEngineTask::QueueWrite(uint32_t address, const Ref<SharedBytes>& block) {
    Ref<FlashRequest> request = m_flashTask->Write(address, block);
    std::lock_guard<std::mutex> guard(m_pendingWritesLock);
    // Writers that never wait keep only the writes still in the queue here.
    DropCompletedWrites();
    m_pendingWriteBytes += request->length();
    m_pendingWrites.push_back(std::move(request));
    return Status::Success;
}

int CEngineTask::DropCompletedWrites() {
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

int CEngineTask::WaitForWrites(uint64_t maxBytes, const std::function<bool()>& stopRequested) {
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

int CEngineTask::WriteBlock(ZPKRecord& record) {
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
    MutexLock guard(m_chunkerLock);
    // Back-to-back records are joined into one write, but never across the
    // end of a chip's window: the station cannot write across two chips.
    return m_writeChunker.putWithinWindows(record.address, *data);
}

int CEngineTask::Flush() {
    {
        MutexLock guard(m_chunkerLock);
        m_writeChunker.flush();
    }
    m_flashTask->UseQueuedTotal();
    const int result = m_flashTask->CheckPoint()->Wait();
    if (result == Status::Success)
        m_flashTask->SetMode(podlink::kModeCheckPointPassed);
    else
        StopFlashQueue();
    return result;
}

int CEngineTask::CloseLinkerWhile(const std::function<void()>& work) {
    const Ref<FlashRequest> shutdown = m_flashTask->Shutdown();
    if (work)
        work();
    const int result = shutdown->Wait();
    m_linkerOpen = false;
    if (result != Status::Success)
        StopFlashQueue();
    return result;
}

int CEngineTask::EraseCartridge(bool& cancelled) {
    cancelled = false;
    if (!QVCommandLine::get()->quietMode) {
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
            if (answer == 0) {
                cancelled = true;
                return Status::Success;
            }
        }
    }
    QueueProgressText("progress-text-erase", true);
    m_flashTask->EraseChip();
    QueueProgressText("progress-text-erase-done", false);
    return Status::Success;
}

int CEngineTask::StartTransferProgress(uint64_t totalBytes) {
    m_flashTask->BeginProgress(totalBytes);
    return Status::Success;
}

int CEngineTask::UpdateTransferProgress(uint64_t totalBytes) {
    m_flashTask->SetProgressTotal(totalBytes);
    return Status::Success;
}

int CEngineTask::ReportError(int errorNumber, int* answer) {
    *answer = m_callback->ErrorReportScreen(errorNumber, 0);
    return Status::Success;
}

int CEngineTask::Confirm(int dialogIndex, int* answer) {
    return m_callback->ConfirmScreen(dialogIndex, answer, 1);
}

int CEngineTask::OpenURL(const char* url) {
    OpenURLInBrowser(url);
    return Status::Success;
}

void CEngineTask::ShowProgressText(const char* key, bool force) {
    if (force || VerboseProgress())
        m_callback->SetProgressText(ProgressText(key).c_str());
}

void CEngineTask::ShowRawProgressText(const char* text, bool force) {
    if (force || VerboseProgress())
        m_callback->SetProgressText(text);
}

void CEngineTask::QueueProgressText(const char* key, bool force) {
    QueueRawProgressText(ProgressText(key).c_str(), force);
}

void CEngineTask::QueueRawProgressText(const char* text, bool force) {
    if (force || VerboseProgress())
        m_flashTask->ProgressText(text);
}

// The session does not run when the user went to get a newer version or a
// newer version is required.
CEngineTask::VersionCheckOutcome CEngineTask::RunVersionCheck() {
    const VersionCheckFunction check = VersionChecker();
    if (check && check(*m_callback, false, [this] { return ShutdownRequested(); }))
        return VersionCheckOutcome::UpdateChosen;
    return VersionCheckOutcome::RunSession;
}

// The diagnostics call the same check as the session, before their tests.
bool CEngineTask::DiagnosticsVersionCheck(bool force, const std::function<bool()>& stopRequested) {
    const VersionCheckFunction check = VersionChecker();
    return check && check(*m_callback, force, stopRequested);
}

// Each pass of the loop runs a new session (content/web/, made by the worker
// factory); a build without one ends the request with 130.
int CEngineTask::RunContentSession(ContentScript& script) {
    std::unique_ptr<ContentSession> session;
    FileLocation outputFile;
    bool toCartridge = true;
    {
        MutexLock guard(m_lock);
        if (m_workerFactory)
            session = m_workerFactory->CreateContentSession([this] { return ShutdownRequested(); });
        outputFile = m_outputFile;
        toCartridge = m_toCartridge;
    }
    if (!session) {
        EngineLog::Message("Engine - web content session for <%s> is not available in this build",
                           script.name().c_str());
        return Status::UnexpectedError;
    }
    return session->run(script, toCartridge, outputFile);
}

// Reads the content script and runs the session until it succeeds, the user
// declines a retry, or a shutdown comes. 240 means stopped: nothing more is sent.
int CEngineTask::RunSessionLoop() {
    m_callback->SetLinkState(0);
    m_callback->SetINetState(EngineCallback::kInternetIdle);
    FileLocation scriptFile;
    {
        MutexLock guard(m_lock);
        scriptFile = m_contentScript;
    }
    for (;;) {
        if (VerboseProgress())
            m_callback->SetProgressText("--- starting ---");
        m_callback->Progress(0, -1, -1);
        ContentScript script;
        int result = script.Read(scriptFile);
        if (result == Status::Success)
            result = RunContentSession(script);
        if (ShutdownRequested() || result == Status::Stopped)
            return Status::Stopped;
        if (result == Status::Success)
            return result;
        // The retry opens the station afresh.
        StopFlashQueue();
        if (m_callback->ErrorReportScreen(result, 0) != 1)
            return result;
    }
}

unsigned long CEngineTask::Task(void* parameter) {
    CEngine* engine = static_cast<CEngine*>(parameter);
    if (CLogger* log = EngineLog::Get())
        log->SetDebugLevel(0);
    EngineLog::Message("*** Engine Starting ***");
    int result = Status::Success;
    if (RunVersionCheck() == VersionCheckOutcome::RunSession) {
        if (ShutdownRequested())
            return Status::Stopped;
        result = RunSessionLoop();
        if (result == Status::Stopped)
            return Status::Stopped;
    }
    m_callback->CommandComplete(result);
    if (engine)
        engine->QuitAppReq();
    return 0;
}
