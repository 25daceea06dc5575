#include "utils/threads/CThreadingObject.h"

#include "utils/threads/CMREvent.h"
#include "utils/threads/MessagePump.h"
#include "utils/threads/WaitTime.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Thread priorities are nice values relative to the process's own, taken once
// when the library loads, so "normal" never asks for a privilege.
const int g_processNice = getpriority(PRIO_PROCESS, 0);

int niceFor(CThreadingObject::threadPriority priority) {
    switch (priority) {
    case CThreadingObject::lowPriority:
        return std::min(g_processNice + 5, 19);
    case CThreadingObject::highPriority:
        return std::max(g_processNice - 5, -20);
    default:
        return g_processNice;
    }
}

bool applyPriority(pid_t tid, CThreadingObject::threadPriority priority) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceFor(priority)) == 0;
}

// The gate a new thread waits at until Run releases it (or its owner gives it
// up). It also reports the thread's kernel id back to the creator.
struct StartGate {
    enum State { Held, Released, Abandoned };
    std::mutex lock;
    std::condition_variable changed;
    State state = Held;
    pid_t tid = 0;
};

// Lets a thread that was never released end without running its task.
// Returns true when it was still held at its gate.
bool abandonIfHeld(const std::shared_ptr<StartGate>& gate) {
    if (!gate)
        return false;
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        if (gate->state != StartGate::Held)
            return false;
        gate->state = StartGate::Abandoned;
    }
    gate->changed.notify_all();
    return true;
}

// Polling slice while the window thread waits and keeps its messages flowing.
constexpr unsigned long kPumpSliceMs = 10;

} // namespace

struct CThreadingObject::ThreadState {
    std::atomic<threadPriority> priority;
    std::atomic<int> status{kStatusNotStarted};
    std::atomic<bool> running{false};
    std::atomic<pid_t> tid{0};
    std::thread thread;
    std::shared_ptr<StartGate> gate;
    CMREvent shutdown;
    CMREvent finished;
    std::mutex nameLock;
    char name[64] = {};
    std::atomic<unsigned long> exitCode{0};
};

CThreadingObject::CThreadingObject(void* parameter, char* name, threadPriority priority)
    : m_parameter(parameter), m_state(std::make_shared<ThreadState>()) {
    m_state->priority = priority;
    SetTaskName(name);
}

CThreadingObject::~CThreadingObject() {
    ThreadState& s = *m_state;
    if (!s.thread.joinable())
        return;
    // A thread never released, or one that has ended, is joined; a running
    // one is left alone, as owners stop their threads before destroying them.
    if (abandonIfHeld(s.gate) || s.finished.IsSignalled(0))
        s.thread.join();
    else
        s.thread.detach();
}

bool CThreadingObject::CreateThread() {
    ReleaseFinishedThread();
    ThreadState& s = *m_state;
    s.finished.Reset();
    auto gate = std::make_shared<StartGate>();
    try {
        s.thread = std::thread([this, gate, state = m_state] {
            std::unique_lock<std::mutex> guard(gate->lock);
            gate->tid = gettid();
            gate->changed.notify_all();
            gate->changed.wait(guard, [&] { return gate->state != StartGate::Held; });
            const bool abandoned = gate->state == StartGate::Abandoned;
            guard.unlock();
            if (!abandoned) {
                std::string shortName;
                {
                    std::lock_guard<std::mutex> nameGuard(state->nameLock);
                    shortName.assign(state->name, strnlen(state->name, 15)); // the kernel keeps 15
                }
                pthread_setname_np(pthread_self(), shortName.c_str());
                state->status = kStatusRunning;
                TaskRunner();
                state->status = kStatusFinished;
            }
            state->finished.Signal();
        });
    } catch (const std::system_error&) {
        s.status = kStatusCreateFailed;
        return false;
    }
    s.gate = gate;
    {
        std::unique_lock<std::mutex> guard(gate->lock);
        gate->changed.wait(guard, [&] { return gate->tid != 0; });
        s.tid = gate->tid;
    }
    if (!applyPriority(s.tid, s.priority))
        s.status = kStatusPriorityRefused;
    return true;
}

// Joins a thread that has ended (or was never released) before a new one is made.
void CThreadingObject::ReleaseFinishedThread() {
    ThreadState& s = *m_state;
    if (!s.thread.joinable())
        return;
    abandonIfHeld(s.gate);
    s.thread.join();
    s.gate.reset();
}

bool CThreadingObject::Run() {
    ThreadState& s = *m_state;
    if (!s.running && !CreateThread())
        return false;
    s.shutdown.Reset();
    std::shared_ptr<StartGate> gate = s.gate;
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        if (gate->state != StartGate::Held) {
            // Still running, or ending: its end clears the running mark, so
            // a later Run makes a new thread. Marking it running here could
            // undo that clearing and leave no way to start again.
            s.status = kStatusResumeFailed;
            return false;
        }
        s.running = true;
        gate->state = StartGate::Released;
    }
    gate->changed.notify_all();
    return true;
}

bool CThreadingObject::Running() {
    return m_state->running;
}

bool CThreadingObject::ShutdownRequested() {
    return m_state->shutdown.IsSignalled(0);
}

unsigned long CThreadingObject::LastExitCode() const {
    return m_state->exitCode;
}

unsigned long CThreadingObject::TaskRunner() {
    ThreadState& s = *m_state;
    s.running = true;
    unsigned long result = Task(m_parameter);
    s.exitCode = result;
    s.running = false;
    return result;
}

void CThreadingObject::ShutdownThread(unsigned long timeoutMs) {
    ThreadState& s = *m_state;
    if (!s.running)
        return;
    s.shutdown.Signal();
    if (s.thread.joinable() && s.thread.get_id() == std::this_thread::get_id())
        return; // a task cannot wait for itself to end
    WaitForThreadEnd(timeoutMs);
    s.shutdown.Reset();
    if (s.finished.IsSignalled(0))
        ReleaseFinishedThread();
}

void CThreadingObject::WaitForThreadEnd(unsigned long timeoutMs) {
    CMREvent& finished = m_state->finished;
    if (!qv::IsMessagePumpThread()) {
        finished.IsSignalled(timeoutMs);
        return;
    }
    // The time-out starts again after every batch of window messages, as a
    // busy window must not make the wait give up early.
    auto deadline = qv::deadlineAfter(timeoutMs);
    for (;;) {
        if (finished.IsSignalled(kPumpSliceMs))
            return;
        if (qv::PumpWindowMessages()) {
            if (finished.IsSignalled(0))
                return;
            deadline = qv::deadlineAfter(timeoutMs);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return;
        }
    }
}

bool CThreadingObject::SetTaskParameter(void* parameter) {
    m_parameter = parameter;
    return true;
}

bool CThreadingObject::SetTaskName(char* name) {
    std::lock_guard<std::mutex> guard(m_state->nameLock);
    std::strncpy(m_state->name, name ? name : "", sizeof m_state->name - 1);
    m_state->name[sizeof m_state->name - 1] = '\0';
    return true;
}

const char* CThreadingObject::threadName() {
    return m_state->name;
}

bool CThreadingObject::SetTaskPriority(threadPriority priority) {
    ThreadState& s = *m_state;
    s.priority = priority;
    if (!s.running || s.tid == 0)
        return true;
    if (applyPriority(s.tid, priority))
        return true;
    s.status = kStatusPriorityRefused;
    return false;
}

void CThreadingObject::Initialize() {}

int CThreadingObject::StatusCode() const {
    return m_state->status;
}

void CThreadingObject::SetStatusCode(int status) {
    m_state->status = status;
}
