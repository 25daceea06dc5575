/*
 * Maps each engine task slot to a newly made worker, and makes the web content session a task
 * runs. The factory holds one reporter, references to the station services and the clock, and an
 * optional version check, and hands them to what it makes. Because services and clock are held by
 * reference, both must outlive the factory.
 */
#include "engine/operations/WorkerFactory.h"

#include "engine/images/SaveCart.h"
#include "engine/images/ZPKConverter.h"
#include "engine/images/ZPKRestorer.h"
#include "engine/images/ZPKVerify.h"
#include "engine/update/WebUpdater.h"
#include "engine/web/WebContentSession.h"

WorkerFactory::WorkerFactory(Ref<EngineReporter> callback, CartridgeServices& services, Clock& clock,
                             std::shared_ptr<VersionCheck> versionCheck)
    : m_callback(std::move(callback)), m_services(services), m_clock(clock), m_versionCheck(std::move(versionCheck)) {}

std::unique_ptr<EngineWorker> WorkerFactory::CreateWorker(EngineTask::WorkerSlot slot) {
    switch (slot) {
    case EngineTask::SaverSlot:
        return std::make_unique<SaveCart>(*m_callback, m_services);
    case EngineTask::ConverterSlot:
        // The converter and the web updater receive the Ref itself; the other workers receive the
        // reporter it refers to.
        return std::make_unique<ZPKConverter>(m_callback, m_services, m_clock);
    case EngineTask::RestorerSlot:
        return std::make_unique<ZPKRestorer>(*m_callback, m_services);
    case EngineTask::VerifierSlot:
        return std::make_unique<ZPKVerify>(*m_callback, m_services);
    case EngineTask::WebUpdaterSlot:
        // Without a version check no web updater is made, and the caller gets null.
        return m_versionCheck ? std::make_unique<WebUpdater>(m_callback, m_versionCheck) : nullptr;
    default:
        // Any slot not listed here also yields null.
        return nullptr;
    }
}

std::unique_ptr<ContentSession> WorkerFactory::CreateContentSession(std::function<bool()> stopRequested) {
    return std::make_unique<WebContentSession>(*m_callback, m_services, m_clock, std::move(stopRequested));
}
