// The engine's image operations driven without the program's window: what
// "QV2002 /quiet" does, with the same log and engine, less Qt. The program's
// benchmarks run it beside QV2002 to show what the window costs.
//
//     qv_engine_driver burn|save|verify FILE     exit code: the result (110)
#include "engine/core/EngineMessage.h"
#include "engine/core/QVCommandLine.h"
#include "engine/operations/CEngine.h"

#include "utils/files/FileManager.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
int g_result = -1;
bool g_quit = false;

// Hands records back as the program does and notes the completion.
int Callback(int type, void* params) {
    if (type == EM_CommandComplete || type == EM_DoQuit) {
        std::lock_guard<std::mutex> guard(g_lock);
        if (type == EM_DoQuit)
            g_quit = true;
        else
            g_result = static_cast<int>(reinterpret_cast<intptr_t>(params));
        g_changed.notify_all();
        return -1;
    }
    if (CarriesEngineRecord(type))
        CEngine::ReclaimParams(params);
    return type <= EM_SuccessScreen ? 0 : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv_engine_driver burn|save|verify FILE\n");
        return 2;
    }
    struct Mode {
        const char* name;
        QVCommandLine::RunMode runMode;
        void (CEngine::*operation)(const FileLocation&);
    };
    const Mode modes[] = {{"burn", QVCommandLine::Burn, &CEngine::ZPKRestore},
                          {"save", QVCommandLine::Save, &CEngine::ZPKSave},
                          {"verify", QVCommandLine::Verify, &CEngine::ZPKVerify}};
    const Mode* mode = nullptr;
    for (const Mode& each : modes)
        if (std::strcmp(argv[1], each.name) == 0)
            mode = &each;
    if (mode == nullptr) {
        std::fprintf(stderr, "qv_engine_driver: unknown operation '%s'\n", argv[1]);
        return 2;
    }
    FileManager::EnsureApplicationDataDirectoryExists();
    CLogger log("QV2002.twx");
    QVCommandLine* commandLine = QVCommandLine::get();
    commandLine->quietMode = true;
    commandLine->runMode = mode->runMode;
    int result = -1;
    {
        CEngine engine(&log, commandLine, &Callback);
        (engine.*mode->operation)(FileManager::makeLocation(argv[2]));
        std::unique_lock<std::mutex> guard(g_lock);
        g_changed.wait_for(guard, std::chrono::minutes(10), [] { return g_result != -1; });
        result = g_result;
        // As the program ends: the engine is asked to quit, and destroyed
        // once it has.
        guard.unlock();
        engine.QuitAppReq();
        guard.lock();
        g_changed.wait_for(guard, std::chrono::minutes(1), [] { return g_quit; });
    }
    // As the program ends its log: a last line wakes the logging thread,
    // which from then on waits only briefly for more.
    log.LogTask()->SetQueueWait(20);
    log.Message("Application ending");
    log.Shutdown();
    return result;
}
