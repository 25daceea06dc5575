// Web content sessions against qvserver and the station emulator.
//
// Overlap: a session writes a 1 MiB image onto an emulated AM29F016 with
// realistic timing (datasheet program and erase times, a full-speed USB link;
// --time-scale 0.25, so that a run takes seconds, not half a minute) while it
// downloads the image from a server throttled to a home connection's rate. In
// the same run: the download alone (http::get of the same address at the same
// rate) and the burn alone (QV2002's /burn of the same image onto the same
// station). The rate is chosen so that both take about as long, the case in
// which writing while downloading matters most. Every iteration starts with
// an empty HTTP cache, so that no run replays what an earlier one fetched.
//
// Memory: the peak resident set of the whole program (QV2002 /quiet SCRIPT)
// writing a 4 MiB and a 16 MiB image onto the 16 MiB four-chip cartridge of a
// station twenty times slower than the network (realistic timing, scale
// 0.05), beside the program ending at once (/quiet /verify of a missing file).
#include "EmulatedStation.h"
#include "EngineCompletion.h"
#include "ImageBuilder.h"
#include "QvServerProcess.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include "engine/images/FileImageSink.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/operations/CEngine.h"
#include "engine/operations/QVCommandLine.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"
#include "utils/http/cacheIndex.h"
#include "utils/http/http.h"
#include "utils/http/httpDataSink.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCs5 = 0x1400000;
constexpr uint32_t kOverlapImageBytes = 1024 * 1024;
// About 1 Mbit/s: the download of the 1 MiB image takes as long as its burn.
constexpr int kNetworkBytesPerSecond = 120000;
constexpr const char* kMessageNamespace = "http://schemas.tollwick.example/qv/2002/08/";

// A ZPK2 image of `bytes` bytes of data without erased runs, in records of
// 0x8000 bytes laid over the chip select windows in the order 5, 0, 1, 2.
bool WriteImage(const std::string& path, uint32_t bytes) {
    static const uint32_t kWindows[] = {kCs5, 0x000000, 0x400000, 0x800000};
    ZPK2Writer writer;
    if (writer.open(std::make_unique<FileImageSink>(FileManager::makeLocation(path))) != 110)
        return false;
    std::vector<uint8_t> record(0x8000);
    for (uint32_t offset = 0; offset < bytes; offset += record.size()) {
        for (size_t i = 0; i < record.size(); ++i)
            record[i] = static_cast<uint8_t>((offset + i) * 7 % 251);
        const uint32_t address = kWindows[offset / 0x400000] + offset % 0x400000;
        writer.writeRecord(address, record.data(), static_cast<uint32_t>(record.size()));
    }
    return writer.close() == 110;
}

std::string Message(const std::string& image, uint32_t bytes) {
    return std::string("<qv:message xmlns:qv='") + kMessageNamespace + "'><qv:url qv:type='zpk' qv:cartsize='" +
           std::to_string(bytes) + "'>" + image + "</qv:url></qv:message>";
}

// The shipped settings and flash descriptors in a data folder of the run.
void CopyData(const fs::path& dataDirectory) {
    const fs::path source(QV_SOURCE_DIR);
    fs::create_directories(dataDirectory);
    fs::copy(source / "data", dataDirectory, fs::copy_options::recursive);
}

// ---- writing while downloading ----------------------------------------------------

class OverlapBench {
public:
    OverlapBench() {
        const fs::path common = fs::path(m_folder.Path()) / "common";
        CopyData(common / "Tollwick/Quorva");
        setenv("QV_COMMON_APPDATA", common.c_str(), 1);
        config::shutdown();
        QVCommandLine::get()->quietMode = true;

        m_server = std::make_unique<qvserver::testing::QvServerProcess>(fs::path(QV_BIN_DIR) / "qvserver",
                                                                        m_folder.File("server"));
        m_ready = m_server->Started() && WriteImage(m_image, kOverlapImageBytes);
        if (!m_ready)
            return;
        m_server->WriteFile("web/content.zpk", qvtest::readWholeFile(m_image));
        m_server->WriteFile("web/session.xml", Message("content.zpk", kOverlapImageBytes));
        m_server->SetRules("/web/content.zpk throttle=" + std::to_string(kNetworkBytesPerSecond));
        m_server->WriteContentScript(m_script, 'S', "/web/session.xml");
        m_station.UseSample("am29f016");
        std::string error;
        m_ready = m_station.Start(error, {"--timing", "realistic", "--time-scale", "0.25"});
    }

    bool Ready() const { return m_ready; }

    // A request through a new engine, as one program run makes it.
    int Run(const std::function<void(CEngine&)>& request) {
        setenv("QV_USB_STATION", m_station.Socket().c_str(), 1);
        EngineCompletion::instance().reset();
        CEngine engine(nullptr, QVCommandLine::get(), EngineCompletion::instance());
        request(engine);
        return EngineCompletion::instance().wait();
    }
    int Session() {
        QVCommandLine::get()->runMode = QVCommandLine::ClientToQV;
        return Run([this](CEngine& engine) { engine.RunACP(FileManager::makeLocation(m_script)); });
    }
    int Burn() {
        QVCommandLine::get()->runMode = QVCommandLine::Burn;
        return Run([this](CEngine& engine) { engine.ZPKRestore(FileManager::makeLocation(m_image)); });
    }
    int Download() {
        class Discard : public httpDataSink {
        public:
            bool write(const char*, size_t, bool) override { return true; }
        } sink;
        return http().get(m_server->Url("/web/content.zpk"), nullptr, &sink);
    }
    // Every run fetches afresh.
    void EmptyCache() {
        cacheIndex::instance().unload();
        FileLocation cache;
        if (config::main().getDirectoryValue("cache-location", &cache) == 110)
            fs::remove_all(cache.Path());
    }

private:
    qvtest::TemporaryFolder m_folder;
    std::unique_ptr<qvserver::testing::QvServerProcess> m_server;
    qvstation::EmulatedStation m_station;
    std::string m_image = m_folder.File("content.zpk");
    std::string m_script = m_folder.File("session.tws");
    bool m_ready = false;
};

OverlapBench& Overlap() {
    static OverlapBench bench;
    return bench;
}

enum class Work { Session, DownloadAlone, BurnAlone };

void BM_Overlap(benchmark::State& state, Work work) {
    OverlapBench& bench = Overlap();
    if (!bench.Ready()) {
        state.SkipWithError("the server, the image or the emulator could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench.EmptyCache();
        state.ResumeTiming();
        bool done = false;
        switch (work) {
        case Work::Session:
            done = bench.Session() == 110;
            break;
        case Work::DownloadAlone:
            done = bench.Download() == 200;
            break;
        case Work::BurnAlone:
            done = bench.Burn() == 110;
            break;
        }
        if (!done) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOverlapImageBytes);
}

BENCHMARK_CAPTURE(BM_Overlap, Session, Work::Session)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Overlap, DownloadAlone, Work::DownloadAlone)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Overlap, BurnAlone, Work::BurnAlone)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- memory ---------------------------------------------------------------------

class MemoryBench {
public:
    MemoryBench() {
        CopyData(m_root / "Tollwick/Quorva");
        m_server = std::make_unique<qvserver::testing::QvServerProcess>(fs::path(QV_BIN_DIR) / "qvserver",
                                                                        m_folder.File("server"));
        m_ready = m_server->Started();
        for (uint32_t mebibytes : {4u, 16u}) {
            const std::string name = std::to_string(mebibytes) + "MiB";
            const std::string image = m_folder.File(name + ".zpk");
            m_ready = m_ready && WriteImage(image, mebibytes << 20);
            if (!m_ready)
                return;
            m_server->WriteFile("web/" + name + ".zpk", qvtest::readWholeFile(image));
            m_server->WriteFile("web/" + name + ".xml", Message(name + ".zpk", mebibytes << 20));
            m_server->WriteContentScript(m_folder.File(name + ".tws"), 'S', "/web/" + name + ".xml");
        }
        // The compressed-record bomb: 40 records of 16 MiB of zeros at the
        // cartridge's start, about 16 KiB each on the wire.
        m_server->WriteFile("web/bomb.zpk", qvtest::zeroBomb(0, 16u << 20, 40));
        m_server->WriteFile("web/bomb.xml", Message("bomb.zpk", 16u << 20));
        m_server->WriteContentScript(m_folder.File("bomb.tws"), 'S', "/web/bomb.xml");
        m_station.UseSample("am29f032b-x4");
        std::string error;
        m_ready = m_ready && m_station.Start(error, {"--timing", "realistic", "--time-scale", "0.05"});
    }

    bool Ready() const { return m_ready; }

    struct Outcome {
        int status = -1;
        long peakKilobytes = 0;
    };

    // QV2002 with the arguments; its exit status and peak resident set.
    Outcome Program(std::vector<std::string> arguments) const {
        const std::string program = QV_BIN_DIR "/QV2002";
        arguments.insert(arguments.begin(), program);
        std::vector<std::string> environment = {"QV_COMMON_APPDATA=" + m_root.string(),
                                                "QV_USB_STATION=" + m_station.Socket(), "QT_QPA_PLATFORM=offscreen",
                                                "XDG_RUNTIME_DIR=" + m_folder.File("runtime"),
                                                // No browser opens for a page.
                                                "PATH=/nonexistent"};
        fs::create_directories(m_folder.File("runtime"));
        fs::permissions(m_folder.File("runtime"), fs::perms::owner_all);
        std::vector<char*> envp, argv;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        Outcome outcome;
        pid_t child = 0;
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            return outcome;
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.peakKilobytes = usage.ru_maxrss;
        return outcome;
    }
    std::string Script(const char* name) const { return m_folder.File(std::string(name) + ".tws"); }
    std::string File(const char* name) const { return m_folder.File(name); }

private:
    qvtest::TemporaryFolder m_folder;
    fs::path m_root = m_folder.Path();
    std::unique_ptr<qvserver::testing::QvServerProcess> m_server;
    qvstation::EmulatedStation m_station;
    bool m_ready = false;
};

MemoryBench& Memory() {
    static MemoryBench bench;
    return bench;
}

void BM_PeakMemory(benchmark::State& state, const char* image, int expected) {
    MemoryBench& bench = Memory();
    if (!bench.Ready()) {
        state.SkipWithError("the server, the images or the emulator could not be made");
        return;
    }
    long peakKilobytes = 0;
    for (auto _ : state) {
        const MemoryBench::Outcome outcome = image ? bench.Program({"/quiet", bench.Script(image)})
                                                   : bench.Program({"/quiet", "/verify", bench.File("missing.zpk")});
        if (outcome.status != expected) {
            const std::string error = "QV2002 ended with " + std::to_string(outcome.status);
            // The log's last lines say why; a log that cannot be shown changes nothing.
            if (system(("grep -v Caller " + bench.File("Tollwick/Quorva/QV2002.twx") + " | tail -30").c_str()) != 0)
                std::fputs("(the log of the run cannot be shown)\n", stderr);
            state.SkipWithError(error.c_str());
            return;
        }
        peakKilobytes = std::max(peakKilobytes, outcome.peakKilobytes);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKilobytes) / 1024.0;
}

BENCHMARK_CAPTURE(BM_PeakMemory, NothingToDo, nullptr, 138)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, Session4MiB, "4MiB", 110)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, Session16MiB, "16MiB", 110)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// Each record would write past what the cartridge map holds from its address:
// refused at its first record's header (115), before anything inflates.
BENCHMARK_CAPTURE(BM_PeakMemory, CompressedBomb, "bomb", 115)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
