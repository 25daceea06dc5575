#include "engine/core/EngineReporter.h"
#include "engine/core/EngineWorker.h"

#include "utils/threads/CMREvent.h"

#include "IgnoringCallback.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Counts completions; the first one holds its thread a moment in the
// program's callback, as a window answering a message would.
class HoldingCallback : public qvtest::IgnoringCallback {
public:
    void CommandComplete(int) override {
        if (++count == 1) {
            first.Signal();
            CMREvent never;
            never.IsSignalled(200);
        }
    }

    std::atomic<int> count{0};
    CMREvent first;
};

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
    HoldingCallback program;
    auto callback = Ref<EngineReporter>::Adopt(new EngineReporter(program));
    {
        SucceedingWorker worker("Worker", callback);
        ASSERT_TRUE(worker.start(FileLocation()));
        ASSERT_TRUE(program.first.IsSignalled(10000));
        // The first run's thread is still inside its completion message.
        EXPECT_TRUE(worker.start(FileLocation()));
        worker.ShutdownThread(0xFFFFFFFFul);
        EXPECT_EQ(worker.runs, 2);
        EXPECT_EQ(program.count, 2);
    }
}

// Notes the result of the last completion.
class ResultCallback : public qvtest::IgnoringCallback {
public:
    void CommandComplete(int result) override { lastResult = result; }

    std::atomic<int> lastResult{0};
};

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
    ResultCallback program;
    auto callback = Ref<EngineReporter>::Adopt(new EngineReporter(program));
    {
        HeldWorker worker("Worker", callback);
        worker.release.Signal();
        ASSERT_TRUE(worker.start(FileLocation()));
        worker.ShutdownThread(0xFFFFFFFFul); // the first run has reported and ended
        worker.release.Reset();
        program.lastResult = 0;
        ASSERT_TRUE(worker.start(FileLocation()));
        EXPECT_FALSE(worker.start(FileLocation())) << "one run at a time";
        worker.release.Signal();
        worker.ShutdownThread(0xFFFFFFFFul);
        EXPECT_EQ(program.lastResult, 110) << "the running request was not stopped";
    }
}

} // namespace
