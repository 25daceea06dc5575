// Downloads a 16 MiB body from qvserver on loopback: through the program's
// http::get with a sink, beside "curl -s -o /dev/null" of the same address in
// the same run.
//
// The server withholds entity tag and date for the main address: such a body
// can be neither revalidated nor resumed, so it goes to the sink without a
// cache file. A second address has both, and its body is kept in the cache
// (beside "curl -o FILE").
#include "CountingSink.h"
#include "QvServerProcess.h"
#include "TemporaryFolder.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/http/http.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

extern char** environ;

namespace {

const size_t kBodySize = 16 * 1024 * 1024;

// A shared data folder of its own and a server with one 16 MiB file.
struct DownloadSetup {
    qvtest::TemporaryFolder dataFolder;
    qvtest::TemporaryFolder serverFolder;
    std::unique_ptr<qvserver::testing::QvServerProcess> server;
    std::string address;
    std::string keptAddress; // with entity tag and date: the body is cached

    DownloadSetup() {
        std::filesystem::create_directories(dataFolder.File("Tollwick/Quorva"));
        setenv("QV_COMMON_APPDATA", dataFolder.Path().c_str(), 1);
        config::main().setValue("cache-location", "cache");
        server = std::make_unique<qvserver::testing::QvServerProcess>(std::filesystem::path(QV_BIN_DIR) / "qvserver",
                                                                      serverFolder.Path());
        std::string body(kBodySize, '\0');
        for (size_t index = 0; index < body.size(); ++index)
            body[index] = static_cast<char>(index * 31 + index / 4093);
        server->WriteFile("content/big.zpk", body);
        address = server->Url("/content/big.zpk?qv-etag=off&qv-last-modified=off");
        keptAddress = server->Url("/content/big.zpk");
    }
};

DownloadSetup& setup() {
    static DownloadSetup instance;
    return instance;
}

bool checkStarted(benchmark::State& state) {
    if (setup().server->Started())
        return true;
    state.SkipWithError(setup().server->StartError().c_str());
    return false;
}

// One http object per download, as a version check or content session makes
// it: its construction and destruction (cache maintenance, index save) count.
void BM_HttpGetFreshObject(benchmark::State& state) {
    if (!checkStarted(state))
        return;
    for (auto _ : state) {
        http client;
        CountingSink sink;
        if (client.get(setup().address, nullptr, &sink) != 200 || sink.bytes != kBodySize)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// One http object for every download: its connection is kept.
void BM_HttpGetKeptObject(benchmark::State& state) {
    if (!checkStarted(state))
        return;
    http client;
    for (auto _ : state) {
        CountingSink sink;
        if (client.get(setup().address, nullptr, &sink) != 200 || sink.bytes != kBodySize)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// Runs the curl program once for the download, writing the body to target.
bool runCurl(const std::string& address, const std::string& target) {
    // No proxy and no ~/.curlrc: the same direct transfer as the program's.
    const char* argv[] = {"curl", "-q", "-s", "--noproxy", "*", "-o", target.c_str(), address.c_str(), nullptr};
    pid_t child = 0;
    int status = 0;
    return posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0 &&
           waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs qv_http_get once for the download.
bool runProgram(const std::string& address) {
    const std::string program = QV_BENCH_DIR "/qv_http_get";
    const char* argv[] = {program.c_str(), address.c_str(), nullptr};
    pid_t child = 0;
    int status = 0;
    return posix_spawn(&child, program.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0 &&
           waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program's client as a whole program (qv_http_get), for each download:
// start, the download, the index saved when it changed, the end.
void BM_HttpGetProgram(benchmark::State& state) {
    if (!checkStarted(state))
        return;
    for (auto _ : state) {
        if (!runProgram(setup().address))
            state.SkipWithError("qv_http_get failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// The same for a body the cache keeps: written to its cache file and entered
// in the index. The cache is emptied before each download (not timed), so
// that every one is a full download rather than a revalidation.
void BM_HttpGetProgramKeepingTheBody(benchmark::State& state) {
    if (!checkStarted(state))
        return;
    const std::string cache = setup().dataFolder.File("Tollwick/Quorva/cache");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(cache);
        state.ResumeTiming();
        if (!runProgram(setup().keptAddress))
            state.SkipWithError("qv_http_get failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// The baseline: the curl program, started for each download, body discarded.
void BM_CurlCommand(benchmark::State& state) {
    if (!checkStarted(state))
        return;
    for (auto _ : state) {
        if (!runCurl(setup().address, "/dev/null"))
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// The same with the body written to a file beside the cache, as the cache
// writes a body it keeps: the baseline of the kept body.
void BM_CurlCommandToFile(benchmark::State& state) {
    if (!checkStarted(state))
        return;
    const std::string target = setup().dataFolder.File("curl-copy.bin");
    for (auto _ : state) {
        if (!runCurl(setup().address, target))
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

} // namespace

BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlCommandToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HttpGetProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HttpGetProgramKeepingTheBody)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HttpGetFreshObject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HttpGetKeptObject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
