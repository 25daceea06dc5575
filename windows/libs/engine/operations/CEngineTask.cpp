#include "engine/operations/CEngineTask.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EngineWorker.h"
#include "engine/diagnostics/CDiagTask.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/images/SaveCart.h"
#include "engine/images/ZPKConverter.h"
#include "engine/images/ZPKRestorer.h"
#include "engine/images/ZPKVerify.h"
#include "engine/operations/CEngine.h"
#include "engine/operations/EngineRequest.h"
#include "engine/update/VersionCheck.h"
#include "engine/update/WebUpdater.h"
#include "engine/web/ContentScript.h"
#include "engine/web/WebContentSession.h"

#include "utils/errors/Status.h"
#include "utils/files/SystemInfo.h"
#include "utils/log/CLogger.h"
#include "utils/threads/Clock.h"

namespace {

constexpr unsigned long kNoLimit = 0xFFFFFFFFul;

} // namespace

CEngineTask::CEngineTask(Ref<EngineReporter> callback, Clock& clock, const EngineRequest& request)
    : CThreadingObject(nullptr, const_cast<char*>("Engine"), normalPriority),
      m_callback(std::move(callback)),
      m_clock(clock),
      m_request(std::make_unique<const EngineRequest>(request)),
      m_versionCheck(std::make_shared<VersionCheck>(clock, GetEngineVersion(), request.Web())),
      m_services(std::make_unique<CartridgeServices>(m_callback, clock, request.Cartridge())) {}

CEngineTask::~CEngineTask() {
    ShutdownThread(kNoLimit);
}

void CEngineTask::SetSelfReference() {
    m_self = Ref<CEngineTask>(this);
}

void CEngineTask::ClearSelfReference() {
    m_self.reset();
}

bool CEngineTask::VerboseProgress() const {
    return m_request->DevelopmentMode();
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

std::unique_ptr<EngineWorker> CEngineTask::CreateWorker(WorkerSlot slot) {
    switch (slot) {
    case SaverSlot:
        return std::make_unique<SaveCart>(*m_callback, *m_services);
    case ConverterSlot:
        return std::make_unique<ZPKConverter>(m_callback, *m_services, m_clock);
    case RestorerSlot:
        return std::make_unique<ZPKRestorer>(*m_callback, *m_services);
    case VerifierSlot:
        return std::make_unique<ZPKVerify>(*m_callback, *m_services);
    case WebUpdaterSlot:
        return std::make_unique<WebUpdater>(m_callback, m_versionCheck);
    default:
        return nullptr;
    }
}

void CEngineTask::StartWorker(WorkerSlot slot, const FileLocation& file) {
    EngineWorker* worker = nullptr;
    {
        MutexLock guard(m_lock);
        if (!m_workers[slot]) {
            m_workers[slot] = CreateWorker(slot);
            if (m_workers[slot])
                m_workers[slot]->ResetDisplayAfterRun(VerboseProgress());
        }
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
        // The diagnostics run the session's version check before their tests.
        m_diagTask = std::make_unique<CDiagTask>(m_callback, m_clock, m_request->Diagnostics(), m_versionCheck.get());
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

// The station work stops first: a worker waiting for what it queued (a
// burn's check point waits for every queued write) ends as soon as the
// request in flight is done, rather than once the whole queue is written.
void CEngineTask::ShutdownThread(unsigned long timeoutMs) {
    m_services->Shutdown();
    ShutdownWorkers();
    CThreadingObject::ShutdownThread(timeoutMs);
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

// Each pass of the loop runs a new session.
int CEngineTask::RunContentSession(ContentScript& script) {
    FileLocation outputFile;
    bool toCartridge = true;
    {
        MutexLock guard(m_lock);
        outputFile = m_outputFile;
        toCartridge = m_toCartridge;
    }
    WebContentSession session(*m_callback, *m_services, m_clock, [this] { return ShutdownRequested(); });
    return session.run(script, toCartridge, outputFile);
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
        m_services->StopFlashQueue();
        if (m_callback->ErrorReportScreen(result, 0) != 1)
            return result;
    }
}

unsigned long CEngineTask::Task(void* parameter) {
    CEngine* engine = static_cast<CEngine*>(parameter);
    if (CLogger* log = EngineLog::Get())
        log->SetDebugLevel(0);
    EngineLog::Message("*** Engine Starting ***");
    // A check that was stopped, or that keeps the session from running (a
    // newer version required), ends the run with its own result: never as
    // if the session had run.
    const VersionCheck::Outcome check = m_versionCheck->Run(*m_callback, false, [this] { return ShutdownRequested(); });
    if (ShutdownRequested() || check.result == Status::Stopped)
        return Status::Stopped;
    const int result = check.stop ? check.result : RunSessionLoop();
    if (result == Status::Stopped)
        return Status::Stopped;
    m_callback->CommandComplete(result);
    if (engine)
        engine->QuitAppReq();
    return 0;
}
