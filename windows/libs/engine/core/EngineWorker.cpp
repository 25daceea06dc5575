#include "engine/core/EngineWorker.h"

#include "utils/errors/Status.h"

EngineWorker::EngineWorker(const char* threadName, Ref<EngineReporter> callback)
    : CThreadingObject(nullptr, const_cast<char*>(threadName), normalPriority), m_callback(std::move(callback)) {}

EngineWorker::~EngineWorker() {
    ShutdownThread(0xFFFFFFFFul);
}

bool EngineWorker::start(const FileLocation& file) {
    if (Running()) {
        if (!m_reported)
            return false;
        // The last run has reported completion and its thread is only
        // returning: a new request right after it must not be lost.
        ShutdownThread(0xFFFFFFFFul);
    }
    m_file = file;
    // Cleared here, not on the new thread: a request that comes before that
    // thread begins must see this run as unreported, not stop it.
    m_reported = false;
    return Run();
}

unsigned long EngineWorker::Task(void*) {
    int result;
    for (;;) {
        m_callback->Progress(0, -1, -1);
        result = body();
        if (result == Status::Success || result == Status::Stopped)
            break;
        if (m_callback->ErrorReportScreen(result, 0) != 1)
            break;
    }
    if (m_resetDisplay) {
        m_callback->Progress(0, -1, -1);
        m_callback->SetProgressText("");
        m_callback->SetLinkState(0);
        m_callback->SetINetState(EngineCallback::kInternetIdle);
        m_callback->SetDataDir(0);
    }
    m_reported = true;
    m_callback->CommandComplete(result);
    return static_cast<unsigned long>(result);
}
