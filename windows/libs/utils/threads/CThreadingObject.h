#pragma once

#include "utils/UtilsExport.h"

#include <memory>

// The shape of every worker thread: derive, override Task, start with Run and
// stop with ShutdownThread. Task polls ShutdownRequested to learn that it
// should stop.
//
// A thread is created held at a start gate and released by Run, so that a
// task is never seen running before its owner has finished starting it.
class QV_UTILS_API CThreadingObject {
public:
    enum threadPriority {
        lowPriority = 0,    // nice +5 relative to the process
        normalPriority = 1, // the process's own nice value
        highPriority = 2,   // nice -5; refused without the privilege to raise it
    };

    // Status codes of the object (derived tasks may store their own).
    static constexpr int kStatusNotStarted = -1;
    static constexpr int kStatusFinished = 0;
    static constexpr int kStatusRunning = 1;
    static constexpr int kStatusCreateFailed = -2;
    static constexpr int kStatusPriorityRefused = -3;
    static constexpr int kStatusResumeFailed = -4;

    CThreadingObject(void* parameter = nullptr, char* name = const_cast<char*>("NoName"),
                     threadPriority priority = normalPriority);
    // Does not stop the thread: owners call ShutdownThread first.
    virtual ~CThreadingObject();
    CThreadingObject(const CThreadingObject&) = delete;
    CThreadingObject& operator=(const CThreadingObject&) = delete;

    // The task body; runs on the thread and returns its exit code.
    virtual unsigned long Task(void* parameter) = 0;
    // Asks the task to stop and waits for the thread to end, at most timeoutMs
    // (0xFFFFFFFF: no limit). On the window thread, window messages keep
    // flowing while it waits. Called from the task's own thread it only asks.
    virtual void ShutdownThread(unsigned long timeoutMs);

    // Starts the task. False (and the status set) when the thread cannot be
    // created (-2) or is already running (-4).
    bool Run();
    bool Running();
    bool ShutdownRequested();
    unsigned long LastExitCode() const;
    // Runs the task body on the calling thread.
    unsigned long TaskRunner();
    bool SetTaskParameter(void* parameter);
    // Keeps at most the first 63 characters.
    bool SetTaskName(char* name);
    const char* threadName();
    // Applies to the running thread at once and to every later Run.
    bool SetTaskPriority(threadPriority priority);
    static void Initialize();

    int StatusCode() const;

protected:
    void SetStatusCode(int status);

private:
    struct ThreadState;
    bool CreateThread();
    void ReleaseFinishedThread();
    void WaitForThreadEnd(unsigned long timeoutMs);

    void* m_parameter;
    std::shared_ptr<ThreadState> m_state;
};
