#pragma once

#include "IgnoringCallback.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// Stands in for the program in benchmarks that drive the engine: answers
// nothing (quiet mode asks nothing) and notes the completion of a request.
class EngineCompletion : public qvtest::IgnoringCallback {
public:
    void CommandComplete(int result) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_result = result;
        m_done.notify_all();
    }
    static EngineCompletion& instance() {
        static EngineCompletion completion;
        return completion;
    }
    void reset() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_result = -1;
    }
    // The completed request's result; -1 when none came in time.
    int wait(std::chrono::minutes timeout = std::chrono::minutes(5)) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_done.wait_for(guard, timeout, [this] { return m_result != -1; });
        return m_result;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_result = -1;
};
