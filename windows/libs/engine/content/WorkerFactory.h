#pragma once

#include "engine/core/EngineCallback.h"
#include "engine/core/EngineExport.h"
#include "engine/core/EngineWorkerFactory.h"
#include "engine/core/RefCounted.h"

class CartridgeServices;
class Clock;

// The workers of this build, one per engine task slot: save, conversion,
// restore and verify; and the web content session of the task's own thread.
// The web update's slot has none yet (its request ends with 130); its worker
// plugs in here.
class QV_ENGINE_API WorkerFactory : public EngineWorkerFactory {
public:
    // Every worker reports through callback and uses the station through
    // services; clock drives the conversion's progress estimate.
    WorkerFactory(Ref<EngineCallback> callback, CartridgeServices& services, Clock& clock);

    std::unique_ptr<EngineWorker> CreateWorker(EngineTask::WorkerSlot slot) override;
    std::unique_ptr<ContentSession> CreateContentSession(std::function<bool()> stopRequested) override;

private:
    Ref<EngineCallback> m_callback;
    CartridgeServices& m_services;
    Clock& m_clock;
};
