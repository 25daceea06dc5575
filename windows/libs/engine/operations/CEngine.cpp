/*
 * Builds the engine from the command line and passes each request of the program to the engine
 * task, whose threads do the work. The constructor reads the request once and makes the reporter
 * around the program's callback and the engine task, which gets this engine as its task parameter
 * and a reference to itself. In fake-engine run mode it also makes the fake engine, which RunACP
 * plays in place of a session. Quits go through one quit task at a time, guarded by quitLock
 * together with the destroying flag, so that the destructor can take the quit task away, wait for
 * it, and then release the other parts.
 */
#include "engine/operations/CEngine.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/UrlExpansion.h"
#include "engine/images/HelpPackage.h"
#include "engine/operations/CEngineTask.h"
#include "engine/operations/CFakeEngine.h"
#include "engine/operations/CQuitTask.h"
#include "engine/operations/EngineRequest.h"
#include "engine/operations/QVCommandLine.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/files/FileLocation.h"
#include "utils/http/InetChecker.h"
#include "utils/http/OpenURLInBrowser.h"
#include "utils/log/CLogger.h"
#include "utils/threads/Clock.h"

#include <strings.h>
#include <memory>
#include <mutex>

namespace {

// Passed to ShutdownThread for a wait with no time limit.
constexpr unsigned long kNoLimit = 0xFFFFFFFFul;
// Shown when the configuration has no "progress-text-quit" value.
const char kDefaultQuitText[] = "--- quitting ---";

} // namespace

struct CEngine::Private {
    Clock* clock = nullptr;
    CLogger* log = nullptr;
    // Read once from the command line, when the engine is made.
    std::unique_ptr<const EngineRequest> request;
    Ref<EngineReporter> callback;
    Ref<CEngineTask> engineTask;
    std::unique_ptr<CFakeEngine> fakeEngine;
    bool verboseProgress = false;
    std::mutex quitLock; // guards the quit task and destroying
    // Set under quitLock by the destructor; once it is set, QuitAppReq makes no new quit task.
    bool destroying = false;
    std::unique_ptr<CQuitTask> quitTask;
};

// Uses the system clock for the engine's timing rules.
CEngine::CEngine(CLogger* log, QVCommandLine* commandLine, EngineCallback& callback)
    : CEngine(log, commandLine, callback, Clock::System()) {}

CEngine::CEngine(CLogger* log, QVCommandLine* commandLine, EngineCallback& callback, Clock& clock)
    : m_private(new Private) {
    Private& p = *m_private;
    p.clock = &clock;
    p.log = log;
    EngineLog::Set(log);
    EngineLog::Message("Engine Constructor");

    // A configured "engineering-mode" of "true" (any letter case) can only turn the flag on; any
    // other value, or none, leaves the command line's value. It must be set before the request
    // copies the command line, or Station would not see it.
    std::string engineering;
    if (config::main().getValue("engineering-mode", engineering) == Status::Success &&
        strcasecmp(engineering.c_str(), "true") == 0)
        commandLine->engineeringMode = true;
    commandLine->DumpToLog(log);
    p.request = std::make_unique<const EngineRequest>(*commandLine);
    p.verboseProgress = p.request->DevelopmentMode();

    p.callback = Ref<EngineReporter>::Adopt(new EngineReporter(callback, clock, p.request->ReporterMode()));
    p.engineTask = Ref<CEngineTask>::Adopt(new CEngineTask(p.callback, clock, *p.request));
    // Task gets this engine as its parameter and calls QuitAppReq after a finished session.
    p.engineTask->SetTaskParameter(this);
    p.engineTask->SetSelfReference();
    // Only RunACP uses the fake engine; every other request still goes to the engine task.
    if (p.request->runMode == QVCommandLine::FakeEngine)
        p.fakeEngine = std::make_unique<CFakeEngine>(p.callback, clock);
}

CEngine::~CEngine() {
    EngineLog::Message("Engine Destructor");
    Private& p = *m_private;
    std::unique_ptr<CQuitTask> quitTask;
    {
        std::lock_guard<std::mutex> guard(p.quitLock);
        p.destroying = true;
        // The quit task is taken under the lock but released outside it. Releasing it waits on the
        // quit thread, which waits on the engine task's thread, and that thread's Task can end in
        // QuitAppReq, which takes quitLock; it then sees destroying and returns.
        quitTask = std::move(p.quitTask);
    }
    // A quit in progress finishes first: it works on what is destroyed here.
    quitTask.reset();
    // The task stops its workers and its threads first, so that the last
    // reference below destroys it on this thread, with nothing running.
    p.engineTask->ShutdownThread(kNoLimit);
    p.engineTask->ClearSelfReference();
    p.engineTask.reset();
    p.fakeEngine.reset();
    p.callback.reset();
    delete m_private;
}

void CEngine::RunACP(const FileLocation& contentScript) {
    if (m_private->fakeEngine) {
        m_private->fakeEngine->Run();
        return;
    }
    // An empty output file together with true sends the session to the cartridge.
    m_private->engineTask->StartSession(contentScript, FileLocation(), true);
}

void CEngine::RunACPDisk(const FileLocation& contentScript, const FileLocation& outputFile) {
    // False makes the session write to outputFile instead of the cartridge. The fake engine is not
    // checked here.
    m_private->engineTask->StartSession(contentScript, outputFile, false);
}

void CEngine::ZPKRestore(const FileLocation& image) {
    m_private->engineTask->StartWorker(CEngineTask::RestorerSlot, image);
}

void CEngine::ZPKSave(const FileLocation& image) {
    m_private->engineTask->StartWorker(CEngineTask::SaverSlot, image);
}

void CEngine::ZPKVerify(const FileLocation& image) {
    m_private->engineTask->StartWorker(CEngineTask::VerifierSlot, image);
}

void CEngine::ZPKConvert(const FileLocation& image) {
    m_private->engineTask->StartWorker(CEngineTask::ConverterSlot, image);
}

void CEngine::WebUpdate() {
    m_private->engineTask->StartWorker(CEngineTask::WebUpdaterSlot, FileLocation());
}

void CEngine::RunDiag() {
    m_private->engineTask->RunDiagnostics();
}

void CEngine::GoToURL(const char* url) {
    // A null url is logged as empty text.
    EngineLog::Message("Engine Goto <%s>", url ? url : "");
    OpenURLInBrowser(url);
}

void CEngine::NoActionStartup() {
    int answer = 0;
    // Only an answer of 1 opens a page; every answer ends in the quit below.
    m_private->callback->ConfirmScreen(5, &answer, 0);
    if (answer == 1) {
        std::string address;
        if (config::main().getValue("no-action-launch-url", address) != Status::Success)
            address = InetChecker::kHomePage; // the maker's home page
        expandUrlTemplates(address);
        OpenURLInBrowser(address.c_str());
    }
    QuitAppReq();
}

void CEngine::QuitAppReq() {
    EngineLog::Message("Engine QuitAppReq Request");
    Private& p = *m_private;
    std::string quitText;
    if (config::main().getValue("progress-text-quit", quitText) != Status::Success)
        quitText = kDefaultQuitText;
    // The text is sent before the lock is taken, so it is shown even when this quit is refused.
    p.callback->SetProgressText(quitText.c_str());

    std::lock_guard<std::mutex> guard(p.quitLock);
    // A quit task that is no longer running is replaced. The assignment below destroys the old one
    // while the lock is held.
    if (p.destroying || (p.quitTask && p.quitTask->Running()))
        return; // one quit at a time
    p.quitTask = std::make_unique<CQuitTask>(p.callback, p.log);
    // Prepare records, on this thread, which parts are busy now.
    p.quitTask->Prepare(p.engineTask.get(), p.fakeEngine.get(), quitText);
    p.quitTask->Run();
}

void CEngine::SetProgressText(const char* text, bool force) {
    // force shows the text even outside development mode.
    if (force || m_private->verboseProgress)
        m_private->callback->SetProgressText(text);
}

int CEngine::getDevHelpFile(FileLocation* out) {
    // Returns unpack's result as it is.
    return HelpPackage::unpack(HelpPackage::defaultLocation(), out);
}
