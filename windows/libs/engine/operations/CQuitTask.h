#pragma once

#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"

#include "utils/threads/CThreadingObject.h"

#include <string>

class CEngineTask;
class CLogger;

// The quit thread: raises the log's linker signal (so that a station being
// closed is not reset or switched off first), stops each running part of
// the engine in turn (no time limit), repeating the quit text after each, and
// last sends DoQuit. It runs on its own thread so that the program's window
// never waits for the engine.
class CQuitTask : public CThreadingObject {
public:
    CQuitTask(Ref<EngineReporter> callback, CLogger* log);
    ~CQuitTask() override;

    // What to stop (either may be null), whether it was busy when the quit
    // was asked for, and the text to show; set before Run.
    void Prepare(CEngineTask* engineTask, CThreadingObject* fakeEngine, std::string quitText);

    unsigned long Task(void* parameter) override;

private:
    Ref<EngineReporter> m_callback;
    CLogger* m_log;
    void Stop(CThreadingObject* task, bool busy);

    CEngineTask* m_engineTask = nullptr;
    bool m_engineTaskBusy = false;
    CThreadingObject* m_fakeEngine = nullptr;
    bool m_fakeEngineBusy = false;
    std::string m_quitText;
};
