#include "engine/operations/CQuitTask.h"

#include "engine/operations/CEngineTask.h"

#include "utils/log/CLogger.h"

CQuitTask::CQuitTask(Ref<EngineReporter> callback, CLogger* log)
    : CThreadingObject(nullptr, const_cast<char*>("NoName"), normalPriority),
      m_callback(std::move(callback)),
      m_log(log) {}

CQuitTask::~CQuitTask() {
    ShutdownThread(0xFFFFFFFFul);
}

void CQuitTask::Prepare(CEngineTask* engineTask, CThreadingObject* fakeEngine, std::string quitText) {
    // Busy is taken now, on the asking thread: what was going on when the
    // user asked to quit is what the repeated quit text speaks of.
    m_engineTask = engineTask;
    m_engineTaskBusy = engineTask && engineTask->Busy();
    m_fakeEngine = fakeEngine;
    m_fakeEngineBusy = fakeEngine && fakeEngine->Running();
    m_quitText = std::move(quitText);
}

// Always stops the task (the engine task also stops its workers and the
// station work even when its own thread is idle); the quit text is repeated
// only for work that was going on.
void CQuitTask::Stop(CThreadingObject* task, bool busy) {
    task->ShutdownThread(0xFFFFFFFFul);
    if (busy)
        m_callback->SetProgressText(m_quitText.c_str());
}

unsigned long CQuitTask::Task(void*) {
    if (m_log)
        m_log->LinkerSignal().Signal();
    if (m_engineTask)
        Stop(m_engineTask, m_engineTaskBusy);
    if (m_fakeEngine)
        Stop(m_fakeEngine, m_fakeEngineBusy);
    m_callback->DoQuit();
    return 0;
}
