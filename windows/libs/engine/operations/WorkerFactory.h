#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/EngineWorkerFactory.h"
#include "engine/core/RefCounted.h"

#include <memory>

class CartridgeServices;
class Clock;
class VersionCheck;

// The workers of this build, one per engine task slot: save, conversion,
// restore, verify and the web update; and the web content session of the
// task's own thread, which also uploads the assessment log.
class QV_ENGINE_API WorkerFactory : public EngineWorkerFactory {
public:
    // Every worker reports through callback and uses the station through
    // services; clock drives the conversion's progress estimate.
    // The web update runs versionCheck, the check the web session uses too;
    // without one its request ends with 130.
    WorkerFactory(Ref<EngineReporter> callback, CartridgeServices& services, Clock& clock,
                  std::shared_ptr<VersionCheck> versionCheck = nullptr);

    std::unique_ptr<EngineWorker> CreateWorker(EngineTask::WorkerSlot slot) override;
    std::unique_ptr<ContentSession> CreateContentSession(std::function<bool()> stopRequested) override;

private:
    Ref<EngineReporter> m_callback;
    CartridgeServices& m_services;
    Clock& m_clock;
    std::shared_ptr<VersionCheck> m_versionCheck;
};
