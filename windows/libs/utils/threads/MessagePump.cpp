/*
 * Keeps one process-wide hook together with the id of the thread that installed it. Pumping runs
 * the hook only on that thread; any other thread gets false without the hook being called.
 */
#include "utils/threads/MessagePump.h"

#include <atomic>
#include <thread>

namespace qv {
namespace {

std::atomic<MessagePumpHook> g_hook{nullptr};
std::atomic<std::thread::id> g_hookThread{};

} // namespace

void SetMessagePumpHook(MessagePumpHook hook) {
    // Removing the hook also clears the stored thread id.
    g_hookThread.store(hook ? std::this_thread::get_id() : std::thread::id{});
    g_hook.store(hook);
}

bool IsMessagePumpThread() {
    return g_hook.load() != nullptr && g_hookThread.load() == std::this_thread::get_id();
}

bool PumpWindowMessages() {
    if (!IsMessagePumpThread())
        return false;
    MessagePumpHook hook = g_hook.load();
    return hook && hook();
}

} // namespace qv
