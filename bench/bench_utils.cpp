// Logging and configuration lookups, each beside a plain baseline measured in
// the same run: stdio writing the same lines, std::map finding the same keys.
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLinesPerThread = 50000;

// A private application data directory for the whole run.
struct BenchData {
    // Members are built in order, so the folder exists before the constructor body uses it; the
    // global runs before main, so code reading QV_COMMON_APPDATA during the benchmarks sees this
    // folder, and the control folder is ready for the configuration file written below.
    qvtest::TemporaryFolder folder;
    BenchData() {
        std::filesystem::create_directories(folder.File("Tollwick/Quorva/control"));
        setenv("QV_COMMON_APPDATA", folder.Path().c_str(), 1);
    }
    std::string dataDir() const { return folder.File("Tollwick/Quorva"); }
};
BenchData g_data;

// The caller's cost of one line: what a worker pays to log.
void BM_LoggerMessageCallerCost(benchmark::State& state) {
    // Static, so both threads share one logger; Google Benchmark holds threads at a barrier when
    // the loop starts and ends, so thread 1 logs only after thread 0 creates it, and thread 0
    // deletes it only after both are done.
    static CLogger* logger = nullptr;
    if (state.thread_index() == 0) {
        logger = new CLogger("bench-caller.twx");
        logger->LogTask()->SetQueueWait(1);
    }
    int i = 0;
    for (auto _ : state) {
        // Only the return of Message is timed here, not the writing of the line to the file.
        logger->Message("worker %d wrote block %d at 0x%06X", state.thread_index(), i, i * 4096);
        ++i;
    }
    if (state.thread_index() == 0) {
        logger->Shutdown();
        delete logger;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggerMessageCallerCost)->Threads(2)->UseRealTime();

// Lines per second from two threads until they are all in the file.
void BM_LoggerTwoThreadsToFile(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh logger per iteration, with Shutdown inside the timed loop, so each iteration's
        // time includes whatever Shutdown waits for.
        CLogger logger("bench-file.twx");
        logger.LogTask()->SetQueueWait(1);
        std::vector<std::thread> writers;
        for (int t = 0; t < 2; ++t)
            writers.emplace_back([&logger, t] {
                for (int i = 0; i < kLinesPerThread; ++i)
                    logger.Message("worker %d wrote block %d at 0x%06X", t, i, i * 4096);
            });
        for (auto& w : writers)
            w.join();
        logger.Shutdown();
    }
    // Both threads' lines count: 3 iterations give 3 × 2 × 50000 = 300000 items.
    state.SetItemsProcessed(state.iterations() * 2 * kLinesPerThread);
}
BENCHMARK(BM_LoggerTwoThreadsToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same lines written with stdio from one thread.
void BM_BaselineStdioToFile(benchmark::State& state) {
    const std::string path = g_data.dataDir() + "/baseline.twx";
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "w");
        for (int i = 0; i < 2 * kLinesPerThread; ++i) {
            // Fixed date and time numbers stand for a log line's prefix, and i & 1 alternates
            // worker 0 and 1 as the two threads would.
            std::fprintf(file, "%d/%d %2d:%02d:%02d> worker %d wrote block %d at 0x%06X\n", 12, 12, 9, 5, 7, i & 1, i,
                         i * 4096);
            // Flushes at i = 0, 1024, 2048 and so on, so the buffer is emptied about once per 1024
            // lines.
            if ((i & 1023) == 0)
                std::fflush(file);
        }
        std::fclose(file);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kLinesPerThread);
}
BENCHMARK(BM_BaselineStdioToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> settingKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i)
        keys.push_back("progress-text-setting-" + std::to_string(i));
    return keys;
}

void BM_ConfigLookup(benchmark::State& state) {
    const auto keys = settingKeys();
    // One nvPair element per key, each holding "Value of " and the key.
    std::string text = "<configuration>";
    for (const std::string& key : keys)
        text += "<nvPair><" + key + ">Value of " + key + "</" + key + "></nvPair>";
    text += "</configuration>";
    const std::string path = g_data.dataDir() + "/control/bench.config.xml";
    FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    int result = 0;
    // The file is written and closed before the store reads it.
    configEngine store(FileManager::makeLocation(path), &result);
    size_t i = 0;
    std::string value;
    for (auto _ : state) {
        // The index wraps with the modulo: iteration 200 asks for key 0 again, so all 200 keys are
        // looked up in turn.
        store.getValue(keys[i++ % keys.size()].c_str(), value);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConfigLookup);

// Baseline: a plain std::map lookup with a copy of the value.
void BM_BaselineMapLookup(benchmark::State& state) {
    const auto keys = settingKeys();
    std::map<std::string, std::string> map;
    for (const std::string& key : keys)
        map[key] = "Value of " + key;
    size_t i = 0;
    std::string value;
    for (auto _ : state) {
        // Every key was inserted above, so find always hits; the assignment copies the value, as
        // getValue fills value.
        value = map.find(keys[i++ % keys.size()])->second;
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineMapLookup);

} // namespace

BENCHMARK_MAIN();
