#pragma once

#include "engine/core/EngineTask.h"

#include <functional>
#include <memory>

class ContentSession;
class EngineWorker;

// Makes the workers of the engine task's slots. The engine task asks for a
// slot's worker at its first request and keeps it; the factory of this build
// (WorkerFactory in content/) knows every worker, so that the task knows none.
// New workers (the web update, the assessment upload) plug in there.
class EngineWorkerFactory {
public:
    virtual ~EngineWorkerFactory() = default;

    // A new worker for the slot, or null when this build has none. Called on
    // the program's main thread, under the task's lock.
    virtual std::unique_ptr<EngineWorker> CreateWorker(EngineTask::WorkerSlot slot) = 0;
    // A new web content session for one pass of the task's loop, or null when
    // this build has none. stopRequested tells the session that the task is
    // being stopped. Called on the task's thread.
    virtual std::unique_ptr<ContentSession> CreateContentSession(std::function<bool()> stopRequested) = 0;
};
