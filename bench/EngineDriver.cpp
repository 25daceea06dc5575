// The engine's image operations driven without the program's window: what
// "QV2002 /quiet" does, with the same log and engine, less Qt. The program's
// benchmarks run it beside QV2002 to show what the window costs.
//
//     qv_engine_driver burn|save|verify FILE     exit code: the result (110)
#include "engine/operations/CEngine.h"
#include "engine/operations/QVCommandLine.h"

#include "utils/files/FileManager.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include "IgnoringCallback.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Stands in for the program's window: quiet mode asks nothing; notes the
// completion and the end of the quit.
class DriverProgram : public qvtest::IgnoringCallback {
public:
    void CommandComplete(int code) override {
        std::lock_guard<std::mutex> guard(lock);
        result = code;
        changed.notify_all();
    }
    void DoQuit() override {
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    int result = -1;
    bool quit = false;
};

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
    DriverProgram program;
    int result = -1;
    {
        CEngine engine(&log, commandLine, program);
        (engine.*mode->operation)(FileManager::makeLocation(argv[2]));
        std::unique_lock<std::mutex> guard(program.lock);
        program.changed.wait_for(guard, std::chrono::minutes(10), [&program] { return program.result != -1; });
        result = program.result;
        // As the program ends: the engine is asked to quit, and destroyed
        // once it has.
        guard.unlock();
        engine.QuitAppReq();
        guard.lock();
        program.changed.wait_for(guard, std::chrono::minutes(1), [&program] { return program.quit; });
    }
    // As the program ends its log: a last line wakes the logging thread,
    // which from then on waits only briefly for more.
    log.LogTask()->SetQueueWait(20);
    log.Message("Application ending");
    log.Shutdown();
    return result;
}
