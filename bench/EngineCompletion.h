#pragma once

#include "engine/core/EngineMessage.h"
#include "engine/operations/CEngine.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Stands in for the program in benchmarks that drive the engine: answers
// nothing (quiet mode asks nothing), hands records back and notes the
// completion of a request.
class EngineCompletion {
public:
    static int Callback(int type, void* params) {
        if (type == EM_CommandComplete) {
            std::lock_guard<std::mutex> guard(instance().m_lock);
            instance().m_result = static_cast<int>(reinterpret_cast<intptr_t>(params));
            instance().m_done.notify_all();
            return 0;
        }
        if (CarriesEngineRecord(type))
            CEngine::ReclaimParams(params);
        return 0;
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
