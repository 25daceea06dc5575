/*
 * Runs the forced version check as a worker's body and ends the thread with the check's result.
 * The worker's shutdown request is passed to the check as its stop request.
 */
#include "engine/update/WebUpdater.h"

#include "engine/core/EngineLog.h"
#include "engine/update/VersionCheck.h"

WebUpdater::WebUpdater(Ref<EngineReporter> callback, std::shared_ptr<VersionCheck> check)
    : EngineWorker("WebUpdater", std::move(callback)), m_check(std::move(check)) {}

WebUpdater::~WebUpdater() {
    // The thread uses this object's members: it ends before they go.
    ShutdownThread(0xFFFFFFFFul);
}

int WebUpdater::body() {
    EngineLog::Message("Starting Web Update");
    const int result = m_check->Run(callback(), true, [this] { return ShutdownRequested(); }).result;
    EngineLog::Message("Finished Web Update");
    return result;
}
