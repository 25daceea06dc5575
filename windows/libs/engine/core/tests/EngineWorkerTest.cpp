#include "engine/core/CEngine.h"
#include "engine/core/CEngineTask.h"
#include "engine/core/EngineWorker.h"
#include "engine/core/QVCommandLine.h"

#include "utils/CMREvent.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Counts completions; the first one holds its thread a moment in the
// program's callback, as a window answering a message would.
struct Completions {
    std::atomic<int> count{0};
    CMREvent first;
};
Completions g_completions;

int holdingCallback(int type, void* params)
{
    // Records are handed back, as the program does.
    if (type == EM_Progress || type == EM_SetProgressText || type <= EM_SuccessScreen)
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
    int body() override
    {
        ++runs;
        return 110;
    }
};

TEST(EngineWorker, ARequestRightAfterCompletionIsNotLost)
{
    QVCommandLine::Shutdown();
    auto callback = Ref<EngineCallback>::Adopt(new EngineCallback(&holdingCallback));
    auto task = Ref<CEngineTask>::Adopt(new CEngineTask(callback));
    {
        SucceedingWorker worker("Worker", callback, task);
        ASSERT_TRUE(worker.start(FileLocation()));
        ASSERT_TRUE(g_completions.first.IsSignalled(10000));
        // The first run's thread is still inside its completion message.
        EXPECT_TRUE(worker.start(FileLocation()));
        worker.ShutdownThread(0xFFFFFFFFul);
        EXPECT_EQ(worker.runs, 2);
        EXPECT_EQ(g_completions.count, 2);
    }
    task->ShutdownThread(0xFFFFFFFFul);
    QVCommandLine::Shutdown();
}

} // namespace
