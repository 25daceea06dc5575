#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"

#include "utils/threads/CThreadingObject.h"

class FileLocation;

// What the engine object asks of its task ("Engine"): the web content session
// on the task's own thread, the workers of the image operations and the web
// update, and diagnostics. The engine task (CEngineTask in cartridge/) is the
// implementation; EngineParts::MakeTask makes it with every worker of the
// build, so that core/ needs no other layer.
//
// Requests come from the engine object on the program's main thread and
// return at once.
class QV_ENGINE_API EngineTask : public CThreadingObject, public RefCounted {
public:
    // Worker slots, in the order the shut-down stops them.
    enum WorkerSlot { SaverSlot = 0, ConverterSlot, RestorerSlot, VerifierSlot, WebUpdaterSlot, kWorkerSlots };

    // Runs the content script's web session on the task's thread.
    virtual void StartSession(const FileLocation& script, const FileLocation& outputFile, bool toCartridge) = 0;
    // Runs the slot's worker on the file; a slot this build has no worker for
    // ends at once with 130.
    virtual void StartWorker(WorkerSlot slot, const FileLocation& file) = 0;
    // Tests the station and the cartridge.
    virtual void RunDiagnostics() = 0;
    // True while the session thread or any worker runs.
    virtual bool Busy() = 0;

    // The engine keeps the task alive through a reference the task holds to
    // itself; taken away when the engine goes.
    virtual void SetSelfReference() = 0;
    virtual void ClearSelfReference() = 0;

protected:
    EngineTask();
    ~EngineTask() override;
};
