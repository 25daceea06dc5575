/*
 * Plays a fixed demonstration script on its own thread. The script sends internet and station
 * states, progress texts, a data directory value, a full progress count and one confirmation
 * through the reporter, spaced by pauses on the given clock. It then ends without asking the
 * program to quit.
 */
#include "engine/operations/CFakeEngine.h"

#include "engine/core/EngineLog.h"

#include "utils/threads/Clock.h"

CFakeEngine::CFakeEngine(Ref<EngineReporter> callback, Clock& clock)
    : CThreadingObject(nullptr, const_cast<char*>("FakeEngine"), normalPriority),
      m_callback(std::move(callback)),
      m_clock(clock) {}

CFakeEngine::~CFakeEngine() {
    ShutdownThread(0xFFFFFFFFul);
}

unsigned long CFakeEngine::Task(void*) {
    EngineReporter& callback = *m_callback;
    auto pause = [this](unsigned long ms) {
        m_clock.SleepMs(ms);
    };
    // Sets the internet state, then the station state a moment later.
    auto states = [&](int state, unsigned long between) {
        callback.SetINetState(state);
        pause(between);
        callback.SetLinkState(state);
    };

    EngineLog::Message("*** Engine Starting ***");
    // Waits six seconds before the first message.
    pause(6000);
    callback.SetProgressText("--- starting ---");
    states(0, 100);
    callback.SetProgressText("its alive!");
    states(1, 500);
    pause(1000);
    callback.SetDataDir(2);
    states(3, 500);
    callback.SetProgressText("progressing now...");
    pause(1000);
    // Sends 100 steps 50 ms apart, about five seconds in all. Step 0 sends (1, 0, 100) and step 99
    // sends (1, 99, 1), so the two counts always add up to 100.
    for (int i = 0; i < 100; ++i) {
        callback.Progress(1, i, 100 - i);
        pause(50);
    }
    callback.Progress(0, 100, 0);
    pause(1000);
    callback.Progress(0, -1, 0);
    int answer = 0;
    // The answer is not looked at.
    callback.ConfirmScreen(0, &answer, 1);
    pause(1000);
    states(2, 500);
    pause(1000);
    states(0, 100);
    callback.SetProgressText("somebody stop me");
    return 0;
}
