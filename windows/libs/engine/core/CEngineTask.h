#pragma once

#include "engine/core/EngineCallback.h"
#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"

#include "utils/CThreadingObject.h"
#include "utils/FileLocation.h"
#include "utils/Mutex.h"

#include <memory>
#include <string>

class CEngine;
class ContentScript;
class EngineWorker;

// The engine's central worker ("Engine"). Its own thread runs the web content
// session; beside that it is the service object through which every cartridge
// worker reaches the station and the user, and it owns those workers.
//
// Requests come from CEngine on the program's main thread and return at
// once; services are called on the workers' threads.
class QV_ENGINE_API CEngineTask : public CThreadingObject, public RefCounted {
public:
    // Worker slots, in the order the shut-down stops them.
    enum WorkerSlot { SaverSlot = 0, ConverterSlot, RestorerSlot, VerifierSlot, WebUpdaterSlot, kWorkerSlots };

    explicit CEngineTask(Ref<EngineCallback> callback);

    // The engine keeps the task alive through a reference the task holds to
    // itself; taken away when the engine goes.
    void SetSelfReference();
    void ClearSelfReference();

    // Requests from the engine.
    void StartSession(const FileLocation& script, const FileLocation& outputFile, bool toCartridge);
    void StartWorker(WorkerSlot slot, const FileLocation& file);

    // Stops the workers (no time limit), then the task's own thread (at most
    // timeoutMs), then the station work queue (no time limit).
    void ShutdownThread(unsigned long timeoutMs) override;

    // Services for the workers.
    int ReportError(int errorNumber, int* answer);
    int Confirm(int dialogIndex, int* answer);
    int OpenURL(const char* url);
    // Progress texts: shown only when forced or in development mode. A key's
    // text comes from the configuration ("Unknown progress string" when missing).
    void ShowProgressText(const char* key, bool force);
    void ShowRawProgressText(const char* text, bool force);

    EngineCallback& Callback() { return *m_callback; }
    // True while the session thread or any worker runs.
    bool Busy();
    bool VerboseProgress() const;

    unsigned long Task(void* parameter) override;

    // The text of a progress-text key.
    static std::string ProgressText(const char* key);

protected:
    ~CEngineTask() override;

private:
    enum class VersionCheckOutcome { RunSession, UpdateChosen };

    VersionCheckOutcome RunVersionCheck();
    int RunContentSession(ContentScript& script);
    int RunSessionLoop();
    EngineWorker* CreateWorker(WorkerSlot slot);
    void ShutdownWorkers();

    Ref<EngineCallback> m_callback;
    Ref<CEngineTask> m_self;
    Mutex m_lock; // guards the session inputs and the worker slots
    FileLocation m_contentScript;
    FileLocation m_outputFile;
    bool m_toCartridge = true;
    std::unique_ptr<EngineWorker> m_workers[kWorkerSlots];
};
