#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"

#include "utils/files/FileLocation.h"
#include "utils/threads/CThreadingObject.h"
#include "utils/threads/Mutex.h"

#include <memory>

class CartridgeServices;
class CDiagTask;
class Clock;
class ContentScript;
class EngineRequest;
class EngineWorker;
class VersionCheck;

// The engine task ("Engine"). Its own thread runs the version check and then
// the web content session; beside that it makes, starts and owns the workers
// of the image operations and the web update, and the diagnostics. It owns
// the cartridge services that the session and the workers use.
//
// Requests come from CEngine on the program's main thread and return at
// once.
class QV_ENGINE_API CEngineTask : public CThreadingObject, public RefCounted {
public:
    // Worker slots, in the order the shut-down stops them.
    enum WorkerSlot { SaverSlot = 0, ConverterSlot, RestorerSlot, VerifierSlot, WebUpdaterSlot, kWorkerSlots };

    // The flash work queue is made at once; its thread starts with the first
    // request. clock drives the timing rules of the flash task, the workers
    // and the version check; request is what the user asked for, which each
    // part the task makes gets its values from.
    CEngineTask(Ref<EngineReporter> callback, Clock& clock, const EngineRequest& request);

    // Requests from the engine. The engine keeps the task alive through a
    // reference the task holds to itself; taken away when the engine goes.
    void SetSelfReference();
    void ClearSelfReference();
    // Runs the content script's web session on the task's thread.
    void StartSession(const FileLocation& script, const FileLocation& outputFile, bool toCartridge);
    // Runs the slot's worker (made at its first request) on the file.
    void StartWorker(WorkerSlot slot, const FileLocation& file);
    // Tests the station and the cartridge.
    void RunDiagnostics();
    // True while the session thread, the diagnostics or any worker runs.
    bool Busy();

    // Stops the station work queue for good (the request in flight is
    // finished, the queued ones complete with 240), then the workers (no time
    // limit), the task's own thread (at most timeoutMs) and the diagnostics
    // (no time limit).
    void ShutdownThread(unsigned long timeoutMs) override;

    unsigned long Task(void* parameter) override;

protected:
    ~CEngineTask() override;

private:
    bool VerboseProgress() const;
    std::unique_ptr<EngineWorker> CreateWorker(WorkerSlot slot);
    CDiagTask& Diagnostics();
    int RunContentSession(ContentScript& script);
    int RunSessionLoop();
    void ShutdownWorkers();

    Ref<EngineReporter> m_callback;
    Clock& m_clock;
    const std::unique_ptr<const EngineRequest> m_request;
    Ref<CEngineTask> m_self;
    // One check for the session start, diagnostics and the web update, so
    // that a check which found nothing to do is not repeated in this run.
    const std::shared_ptr<VersionCheck> m_versionCheck;
    // What the session and the workers may do to the cartridge.
    const std::unique_ptr<CartridgeServices> m_services;
    Mutex m_lock; // guards the session inputs, the worker slots and the diagnostics
    FileLocation m_contentScript;
    FileLocation m_outputFile;
    bool m_toCartridge = true;
    std::unique_ptr<EngineWorker> m_workers[kWorkerSlots];
    // Made at the first request; lives until the task is destroyed.
    std::unique_ptr<CDiagTask> m_diagTask;
};
