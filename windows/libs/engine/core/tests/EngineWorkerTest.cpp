#include "engine/core/EngineWorker.h"
#include "engine/core/QVCommandLine.h"
#include "engine/operations/CEngine.h"

#include "utils/threads/CMREvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

// Counts completions; the first one holds its thread a moment in the
// program's callback, as a window answering a message would.
struct Completions {
    std::atomic<int> count{0};
    CMREvent first;
};
Completions g_completions;

int holdingCallback(int type, void* params) {
    // Records are handed back, as the program does.
    if (CarriesEngineRecord(type))
        CEngine::ReclaimParams(params);
    if (type == EM_CommandComplete && ++g_completions.count == 1) {
        g_completions.first.Signal();
        CMREvent never;
        never.IsSignalled(200);
    }
    return -1;
}

class SucceedingWorker : public EngineWorker {
public:
    using EngineWorker::EngineWorker;
    std::atomic<int> runs{0};

protected:
    int body() override {
        ++runs;
        return 110;
    }
};

TEST(EngineWorker, ARequestRightAfterCompletionIsNotLost) {
    QVCommandLine::Shutdown();
    auto callback = Ref<EngineCallback>::Adopt(new EngineCallback(&holdingCallback));
    {
        SucceedingWorker worker("Worker", callback);
        ASSERT_TRUE(worker.start(FileLocation()));
        ASSERT_TRUE(g_completions.first.IsSignalled(10000));
        // The first run's thread is still inside its completion message.
        EXPECT_TRUE(worker.start(FileLocation()));
        worker.ShutdownThread(0xFFFFFFFFul);
        EXPECT_EQ(worker.runs, 2);
        EXPECT_EQ(g_completions.count, 2);
    }
    QVCommandLine::Shutdown();
}

std::atomic<int> g_lastResult{0};

int recordingCallback(int type, void* params) {
    if (CarriesEngineRecord(type))
        CEngine::ReclaimParams(params);
    if (type == EM_CommandComplete)
        g_lastResult = static_cast<int>(reinterpret_cast<intptr_t>(params));
    return -1;
}

// Works until released; a shutdown request ends it as stopped.
class HeldWorker : public EngineWorker {
public:
    using EngineWorker::EngineWorker;
    CMREvent release;

protected:
    int body() override {
        while (!release.IsSignalled(5))
            if (ShutdownRequested() && !release.IsSignalled(0))
                return 240;
        return 110;
    }
};

TEST(EngineWorker, ASecondRequestNeverStopsTheRunStartedJustBefore) {
    QVCommandLine::Shutdown();
    auto callback = Ref<EngineCallback>::Adopt(new EngineCallback(&recordingCallback));
    {
        HeldWorker worker("Worker", callback);
        worker.release.Signal();
        ASSERT_TRUE(worker.start(FileLocation()));
        worker.ShutdownThread(0xFFFFFFFFul); // the first run has reported and ended
        worker.release.Reset();
        g_lastResult = 0;
        ASSERT_TRUE(worker.start(FileLocation()));
        EXPECT_FALSE(worker.start(FileLocation())) << "one run at a time";
        worker.release.Signal();
        worker.ShutdownThread(0xFFFFFFFFul);
        EXPECT_EQ(g_lastResult, 110) << "the running request was not stopped";
    }
    QVCommandLine::Shutdown();
}

} // namespace
