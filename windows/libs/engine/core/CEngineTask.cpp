/*
 * Runs the content session on the task's own thread and serves the cartridge workers, which it
 * creates on demand, one per slot, and owns. StartSession stores the session inputs and starts the
 * thread, whose Task runs the version check and then RunSessionLoop, and reports the result
 * through the callback unless a shutdown stopped it (240). The session inputs and worker slots are
 * shared between the calling thread and the task thread, and this code touches them only under
 * m_lock.
 */
#include "engine/core/CEngineTask.h"

#include "engine/content/ZPKConverter.h"
#include "engine/core/CEngine.h"
#include "engine/core/ContentScript.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineWorker.h"
#include "engine/core/QVCommandLine.h"

#include "utils/CLogger.h"
#include "utils/Clock.h"
#include "utils/OpenURLInBrowser.h"
#include "utils/config.h"
#include "utils/configEngine.h"

namespace {

// Timeout for the workers' shutdown, and for the task's own shutdown in the destructor: wait
// without limit.
constexpr unsigned long kNoLimit = 0xFFFFFFFFul;

// The status of an operation whose part of the engine is missing from this
// build: reported as an error, never as success.
constexpr int kUnavailable = 130;

} // namespace

CEngineTask::CEngineTask(Ref<EngineCallback> callback)
    : CThreadingObject(nullptr, const_cast<char*>("Engine"), normalPriority), m_callback(std::move(callback))
{
}

CEngineTask::~CEngineTask()
{
    ShutdownThread(kNoLimit);
}

void CEngineTask::SetSelfReference()
{
    m_self = Ref<CEngineTask>(this);
}

void CEngineTask::ClearSelfReference()
{
    m_self.reset();
}

bool CEngineTask::VerboseProgress() const
{
    return QVCommandLine::get()->runMode == QVCommandLine::Dev;
}

void CEngineTask::StartSession(const FileLocation& script, const FileLocation& outputFile, bool toCartridge)
{
    {
        MutexLock guard(m_lock);
        m_contentScript = script;
        m_outputFile = outputFile;
        m_toCartridge = toCartridge;
    }
    Run();
}

void CEngineTask::StartWorker(WorkerSlot slot, const FileLocation& file)
{
    EngineWorker* worker = nullptr;
    {
        MutexLock guard(m_lock);
        // A slot's worker is created on its first request and reused afterwards; a slot the
        // factory leaves null is tried again on every request.
        if (!m_workers[slot])
            m_workers[slot].reset(CreateWorker(slot));
        worker = m_workers[slot].get();
    }
    if (worker) {
        worker->start(file);
        return;
    }
    // With no worker for the slot, the request still ends with an error screen and a
    // CommandComplete carrying kUnavailable.
    EngineLog::Message("Engine - worker %d is not available in this build", static_cast<int>(slot));
    m_callback->ErrorReportScreen(kUnavailable, 0);
    m_callback->CommandComplete(kUnavailable);
}

// The workers of the image operations and the web update plug in here.
EngineWorker* CEngineTask::CreateWorker(WorkerSlot slot)
{
    Ref<CEngineTask> self(this);
    switch (slot) {
    case ConverterSlot:
        return new ZPKConverter(m_callback, self, Clock::System());
    default:
        return nullptr;
    }
}

bool CEngineTask::Busy()
{
    if (Running())
        return true;
    MutexLock guard(m_lock);
    for (const auto& worker : m_workers) {
        if (worker && worker->Running())
            return true;
    }
    return false;
}

void CEngineTask::ShutdownWorkers()
{
    for (int slot = 0; slot < kWorkerSlots; ++slot) {
        std::unique_ptr<EngineWorker> worker;
        {
            MutexLock guard(m_lock);
            // The worker is taken out of its slot under the lock and stopped outside it, so Busy
            // and StartWorker are not held for the whole unlimited wait; the slot stays empty
            // afterwards.
            worker = std::move(m_workers[slot]);
        }
        if (worker)
            worker->ShutdownThread(kNoLimit);
    }
}

void CEngineTask::ShutdownThread(unsigned long timeoutMs)
{
    ShutdownWorkers();
    CThreadingObject::ShutdownThread(timeoutMs);
}

int CEngineTask::ReportError(int errorNumber, int* answer)
{
    *answer = m_callback->ErrorReportScreen(errorNumber, 0);
    // The answer goes back through answer; the return value is 110 whatever the user picks.
    return 110;
}

int CEngineTask::Confirm(int dialogIndex, int* answer)
{
    return m_callback->ConfirmScreen(dialogIndex, answer, 1);
}

int CEngineTask::OpenURL(const char* url)
{
    OpenURLInBrowser(url);
    return 110;
}

std::string CEngineTask::ProgressText(const char* key)
{
    std::string text;
    // Any status other than 110 from the lookup, such as a missing key, gives the fallback text.
    if (config::main().getValue(key, text) != 110)
        text = "Unknown progress string";
    return text;
}

void CEngineTask::ShowProgressText(const char* key, bool force)
{
    if (force || VerboseProgress())
        m_callback->SetProgressText(ProgressText(key).c_str());
}

void CEngineTask::ShowRawProgressText(const char* text, bool force)
{
    if (force || VerboseProgress())
        m_callback->SetProgressText(text);
}

// The version check plugs in here; until it is part of the build the session
// simply runs.
CEngineTask::VersionCheckOutcome CEngineTask::RunVersionCheck()
{
    return VersionCheckOutcome::RunSession;
}

// The web content session plugs in here.
int CEngineTask::RunContentSession(ContentScript& script)
{
    EngineLog::Message("Engine - web content session for <%s> is not available in this build", script.name().c_str());
    return kUnavailable;
}

// Reads the content script and runs the session until it succeeds, the user
// declines a retry, or a shutdown comes. 240 means stopped: nothing more is sent.
int CEngineTask::RunSessionLoop()
{
    m_callback->SetLinkState(0);
    m_callback->SetINetState(0);
    FileLocation scriptFile;
    {
        MutexLock guard(m_lock);
        scriptFile = m_contentScript;
    }
    for (;;) {
        if (VerboseProgress())
            m_callback->SetProgressText("--- starting ---");
        // Each pass resets the bar; -1 seconds forces the message past the callback's progress
        // throttle.
        m_callback->Progress(0, -1, -1);
        ContentScript script;
        int result = script.Read(scriptFile);
        if (result == 110)
            result = RunContentSession(script);
        // A stop wins over any result, so nothing is reported once a shutdown has been asked for.
        if (ShutdownRequested() || result == 240)
            return 240;
        // Success ends the loop; any other error is shown with a retry question, and only answer 1
        // runs another pass with a freshly read script.
        if (result == 110)
            return result;
        // The retry opens the station afresh.
        if (m_callback->ErrorReportScreen(result, 0) != 1)
            return result;
    }
}

unsigned long CEngineTask::Task(void* parameter)
{
    CEngine* engine = static_cast<CEngine*>(parameter);
    if (CLogger* log = EngineLog::Get())
        log->SetDebugLevel(0);
    EngineLog::Message("*** Engine Starting ***");
    int result = 110;
    // When the version check chooses the update, the session is skipped and result stays 110 for
    // CommandComplete.
    if (RunVersionCheck() == VersionCheckOutcome::RunSession) {
        if (ShutdownRequested())
            return 240;
        result = RunSessionLoop();
        if (result == 240)
            return 240;
    }
    m_callback->CommandComplete(result);
    // The engine comes as the thread parameter; when it is null, no quit is requested.
    if (engine)
        engine->QuitAppReq();
    return 0;
}
