/*
 * Exercises the threading primitives. CThreadingObject's Run/ShutdownThread life cycle covers
 * status codes, exit codes, reruns, races with a finishing thread, limited and unlimited waits,
 * and message pumping during the wait. Also tested are the reentrant and named Mutex, the counting
 * Semaphore, and the manual-reset CMREvent. The tasks signal a CMREvent when their body starts, so
 * each test waits on it before checking the running state.
 */
#include "utils/threads/CMREvent.h"
#include "utils/threads/CThreadingObject.h"
#include "utils/threads/MessagePump.h"
#include "utils/threads/Mutex.h"
#include "utils/threads/Semaphore.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls ShutdownRequested until asked to stop; counts its runs.
class PollingTask : public CThreadingObject {
public:
    // The name is passed as a non-const char pointer, hence the cast of the literal.
    PollingTask() : CThreadingObject(nullptr, const_cast<char*>("Polling")) {}
    unsigned long Task(void*) override {
        ++runs;
        started.Signal();
        // Keeps the thread alive until ShutdownThread sets the shutdown request, so the tests can
        // observe the running state.
        while (!ShutdownRequested())
            std::this_thread::sleep_for(1ms);
        return 7;
    }
    std::atomic<int> runs{0};
    CMREvent started;
};

// Never looks at ShutdownRequested: it ends when the test releases it.
class DeafTask : public CThreadingObject {
public:
    unsigned long Task(void*) override {
        started.Signal();
        // Waits without limit on `release`, so only the test can end the body.
        release.IsSignalled(0xFFFFFFFFul);
        finishedBody = true;
        return 3;
    }
    CMREvent started, release;
    std::atomic<bool> finishedBody{false};
};

TEST(CThreadingObject, RunsUntilShutdownAndKeepsTheExitCode) {
    PollingTask task;
    EXPECT_EQ(task.StatusCode(), CThreadingObject::kStatusNotStarted);
    ASSERT_TRUE(task.Run());
    // Run returning true does not mean the body has started, so the test waits up to 5 s for
    // `started`.
    ASSERT_TRUE(task.started.IsSignalled(5000));
    EXPECT_TRUE(task.Running());
    EXPECT_EQ(task.StatusCode(), CThreadingObject::kStatusRunning);

    task.ShutdownThread(0xFFFFFFFFul);
    EXPECT_FALSE(task.Running());
    EXPECT_EQ(task.LastExitCode(), 7u);
    EXPECT_EQ(task.StatusCode(), CThreadingObject::kStatusFinished);
    // The shutdown request is cleared once the thread has ended, so a later Run starts clean.
    EXPECT_FALSE(task.ShutdownRequested()) << "the shutdown event is reset after the wait";
}

TEST(CThreadingObject, RunWhileRunningFailsWithoutASecondThread) {
    PollingTask task;
    ASSERT_TRUE(task.Run());
    ASSERT_TRUE(task.started.IsSignalled(5000));
    // The second Run must fail and start no second body, so `runs` stays 1.
    EXPECT_FALSE(task.Run());
    EXPECT_EQ(task.StatusCode(), CThreadingObject::kStatusResumeFailed);
    task.ShutdownThread(0xFFFFFFFFul);
    EXPECT_EQ(task.runs, 1);
}

TEST(CThreadingObject, CanBeRunAgainAfterItFinished) {
    PollingTask task;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // CMREvent stays signalled from the previous round, so without this Reset the wait below
        // would pass at once.
        task.started.Reset();
        ASSERT_TRUE(task.Run());
        ASSERT_TRUE(task.started.IsSignalled(5000));
        task.ShutdownThread(0xFFFFFFFFul);
        EXPECT_EQ(task.runs, round);
    }
}

// Ends as soon as it starts, so a Run can meet its thread while it finishes.
class QuickTask : public CThreadingObject {
public:
    unsigned long Task(void*) override {
        ++runs;
        return 0;
    }
    std::atomic<int> runs{0};
};

TEST(CThreadingObject, RunAsTheLastThreadEndsSucceedsOnARetry) {
    // A Run that fails because the previous thread is still ending must not
    // leave the object marked running: the retry has to start a new thread.
    QuickTask task;
    constexpr int kRounds = 500;
    for (int round = 0; round < kRounds; ++round) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Run may fail while the previous thread is still ending. Retrying until it succeeds,
        // within 5 s per round, shows that a failed Run does not leave the object stuck.
        while (!task.Run())
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round << " never started";
    }
    // The last thread may still be running its body, so the count is polled for up to 5 s.
    qvtest::Eventually([&] { return task.runs == kRounds; }, 5s);
    EXPECT_EQ(task.runs, kRounds);
}

TEST(CThreadingObject, UnlimitedShutdownWaitsForATaskThatNeverPolls) {
    DeafTask task;
    ASSERT_TRUE(task.Run());
    ASSERT_TRUE(task.started.IsSignalled(5000));
    // Releases the task 50 ms later, while ShutdownThread is already waiting without limit.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        task.release.Signal();
    });
    task.ShutdownThread(0xFFFFFFFFul);
    EXPECT_TRUE(task.finishedBody) << "ShutdownThread returned before the task body did";
    releaser.join();
}

TEST(CThreadingObject, LimitedShutdownGivesUpAndLeavesTheThreadRunning) {
    DeafTask task;
    ASSERT_TRUE(task.Run());
    ASSERT_TRUE(task.started.IsSignalled(5000));
    // Gives up after 20 ms. The body is still blocked, yet the shutdown request is cleared.
    task.ShutdownThread(20);
    EXPECT_TRUE(task.Running());
    EXPECT_FALSE(task.ShutdownRequested());
    task.release.Signal();
    // Once released, an unlimited shutdown ends the thread.
    task.ShutdownThread(0xFFFFFFFFul);
    EXPECT_FALSE(task.Running());
}

TEST(CThreadingObject, ShutdownOfANeverStartedTaskReturnsAtOnce) {
    PollingTask task;
    task.ShutdownThread(0xFFFFFFFFul);
    EXPECT_EQ(task.runs, 0);
}

TEST(CThreadingObject, KeepsAtMost63CharactersOfAName) {
    PollingTask task;
    std::string name(80, 'n');
    // Marks the 63rd character, so the expected prefix ends exactly at the mark.
    name[62] = 'L';
    task.SetTaskName(name.data());
    EXPECT_EQ(std::string(task.threadName()), name.substr(0, 63));
}

TEST(CThreadingObject, WindowMessagesFlowWhileTheWindowThreadWaits) {
    // The hook lambda captures nothing, so it reaches the counter and the event through statics.
    static std::atomic<int> pumped{0};
    static CMREvent* releaseFromWindow = nullptr;
    DeafTask task;
    releaseFromWindow = &task.release;
    // The "window" releases the task only from its own message loop, as a
    // dialog answered on the window thread would.
    qv::SetMessagePumpHook([] {
        // On the third pump the hook releases the task, which can only happen if ShutdownThread
        // pumps messages while it waits.
        if (++pumped == 3)
            releaseFromWindow->Signal();
        return true;
    });
    ASSERT_TRUE(task.Run());
    ASSERT_TRUE(task.started.IsSignalled(5000));
    task.ShutdownThread(0xFFFFFFFFul);
    // Clears the hook so that it cannot touch this test's event after the test ends.
    qv::SetMessagePumpHook(nullptr);
    EXPECT_GE(pumped.load(), 3);
    EXPECT_TRUE(task.finishedBody);
}

TEST(Mutex, IsReentrantForItsOwner) {
    Mutex mutex;
    ASSERT_TRUE(mutex.Lock(0));
    ASSERT_TRUE(mutex.Lock(0));
    mutex.Unlock();
    std::atomic<bool> otherGotIt{true};
    // A second thread cannot take the mutex within 10 ms while one lock level is still held.
    std::thread([&] { otherGotIt = mutex.Lock(10); }).join();
    EXPECT_FALSE(otherGotIt) << "one Unlock of two Locks must keep the mutex owned";
    mutex.Unlock();
    std::thread([&] {
        otherGotIt = mutex.Lock(1000);
        if (otherGotIt)
            mutex.Unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(Mutex, LockFailsOnceWhenTheOwnerDiedHoldingIt) {
    Mutex mutex;
    // The thread ends while still holding the mutex and never unlocks it.
    std::thread([&] { ASSERT_TRUE(mutex.Lock(0)); }).join();
    EXPECT_FALSE(mutex.Lock(1000)) << "an abandoned mutex counts as a failure";
    EXPECT_TRUE(mutex.Lock(1000)) << "and is usable again afterwards";
    mutex.Unlock();
}

TEST(Mutex, NamedMutexesAreSharedByName) {
    // The process id keeps the name apart from other test processes running at the same time.
    std::string name = "qv-threads-test-" + std::to_string(getpid());
    Mutex first(name.data()), second(name.data());
    ASSERT_TRUE(first.Lock(0));
    std::atomic<bool> secondGotIt{true};
    std::thread([&] { secondGotIt = second.Lock(10); }).join();
    EXPECT_FALSE(secondGotIt);
    first.Unlock();
}

TEST(Semaphore, CountsUnitsAndTimesOut) {
    Semaphore semaphore(nullptr, 2);
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(10));
    // Post adds 3 units to a count that had fallen to zero, so exactly three waits succeed.
    EXPECT_TRUE(semaphore.Post(3));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));
}

TEST(Semaphore, RefusesToPassItsMaximum) {
    // Starting one below the maximum, one Post reaches the maximum and the next is refused.
    Semaphore semaphore(nullptr, Semaphore::kMaximumCount - 1);
    EXPECT_TRUE(semaphore.Post(1));
    EXPECT_FALSE(semaphore.Post(1));
}

TEST(Semaphore, SemaphoresWithOneNameAreIndependent) {
    char name[] = "SemDefault";
    // Both objects get the same name, yet units posted to one cannot be taken from the other.
    Semaphore first(name, 0), second(name, 0);
    first.Post(1);
    EXPECT_FALSE(second.Wait(0));
    EXPECT_TRUE(first.Wait(0));
}

TEST(CMREvent, StaysSignalledUntilReset) {
    CMREvent event;
    EXPECT_FALSE(event.IsSignalled(0));
    event.Signal();
    // Signalling twice still leaves one signalled state, which a single Reset clears.
    event.Signal();
    EXPECT_TRUE(event.IsSignalled(0));
    EXPECT_TRUE(event.IsSignalled(0)) << "waiting does not consume a manual-reset event";
    event.Reset();
    EXPECT_FALSE(event.IsSignalled(10));
}

TEST(CMREvent, WakesAWaitingThread) {
    CMREvent event;
    std::thread signaller([&] {
        std::this_thread::sleep_for(20ms);
        event.Signal();
    });
    EXPECT_TRUE(event.IsSignalled(5000));
    signaller.join();
}

} // namespace
