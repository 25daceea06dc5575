// Whole-program runs of QV2002: start-up to the first painted window, a
// quiet burn of a 512 KiB image onto the emulated station, and the 16 MiB
// cartridge saved, burned and verified beside the same engine operations run
// by qv_engine_driver (no Qt), each beside a baseline run in the same run.
#include "FullWrites.h"
#include "StationProcess.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const QString kProgram = QStringLiteral(QV_BIN_DIR "/QV2002");

// A private data folder with the default data: each run has its own log.
struct DataFolder {
    DataFolder() {
        fs::create_directories(DataDirectory());
        fs::copy(fs::path(QV_SOURCE_DIR) / "data", DataDirectory(), fs::copy_options::recursive);
        // The burns are whole burns, the same work in every run.
        if (!UseFullWrites(DataDirectory()))
            std::fprintf(stderr, "the shipped settings have no change-only-write to turn off\n");
        environment.insert(QStringLiteral("QV_COMMON_APPDATA"), QString::fromStdString(root.string()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QV_USB_STATION"), QString::fromStdString((root / "usb.sock").string()));
    }
    fs::path DataDirectory() const { return root / "Tollwick" / "Quorva"; }
    std::string Log() const {
        std::ifstream in(DataDirectory() / "QV2002.twx");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int Run(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(kProgram, arguments);
        process.waitForFinished(120000);
        return process.exitCode();
    }

    qvtest::TemporaryFolder folder;
    fs::path root = folder.Path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// From the start of the program to its first painted window (the log's
// "Window shown"), on the offscreen platform.
void BM_StartupToFirstPaint(benchmark::State& state) {
    DataFolder data;
    for (auto _ : state) {
        fs::remove(data.DataDirectory() / "QV2002.twx");
        QProcess process;
        process.setProcessEnvironment(data.environment);
        QElapsedTimer elapsed;
        elapsed.start();
        process.start(kProgram, {QStringLiteral("/plug"), QStringLiteral("2")});
        while (data.Log().find("Window shown") == std::string::npos && elapsed.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.SetIterationTime(elapsed.nsecsElapsed() / 1e9);
        process.kill();
        process.waitForFinished();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Baseline: the same program started and ended without any window ("/v").
void BM_StartWithoutWindow(benchmark::State& state) {
    DataFolder data;
    for (auto _ : state)
        data.Run({QStringLiteral("/v")});
}
BENCHMARK(BM_StartWithoutWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

// A quiet burn of a 512 KiB image onto an erased AM29F040 of the emulator.
void BM_QuietBurn512K(benchmark::State& state) {
    DataFolder data;
    const fs::path content = data.root / "content.bin";
    {
        std::string bytes(512 * 1024, '\0');
        std::mt19937 random(7);
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(content, std::ios::binary) << bytes;
    }
    const fs::path image = data.root / "game.zpk";
    QProcess::execute(QStringLiteral(QV_BIN_DIR "/zpktool"),
                      {QStringLiteral("create"), QString::fromStdString(image.string()),
                       QString::fromStdString("0x1400000:" + content.string())});
    data.Run({QStringLiteral("/quiet"), QStringLiteral("/convert"), QStringLiteral("missing.zpk")});
    if (data.Log().find("is not available in this build") != std::string::npos) {
        state.SkipWithError("libEngine has no image workers yet");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(data.root / "cartridge.xml")
            << "<cartridge><chip cs=\"5\" model=\"AM29F040\" data=\"cs5.bin\"/></cartridge>\n";
        fs::remove(data.root / "cs5.bin");
        qvstation::StationProcess station;
        std::string error;
        station.Start({"--socket", (data.root / "usb.sock").string(), "--cartridge",
                       (data.root / "cartridge.xml").string(), "--timing", "fast"},
                      error);
        state.ResumeTiming();
        const int result =
            data.Run({QStringLiteral("/quiet"), QStringLiteral("/burn"), QString::fromStdString(image.string())});
        if (result != 110)
            state.SkipWithError("the burn failed");
    }
}
BENCHMARK(BM_QuietBurn512K)->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline: the same quiet program run that ends at once on a missing image.
void BM_QuietRunMissingImage(benchmark::State& state) {
    DataFolder data;
    for (auto _ : state)
        data.Run({QStringLiteral("/quiet"), QStringLiteral("/burn"), QStringLiteral("missing.zpk")});
}
BENCHMARK(BM_QuietRunMissingImage)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the program beside the engine without Qt, on the 16 MiB cartridge ----

const std::string kDriver = QV_BENCH_DIR "/qv_engine_driver";
constexpr size_t kCartridgeBytes = 16u << 20;

// One whole-program run: its exit code, its wall time and its peak memory.
struct Measured {
    int exitCode = -1;
    double seconds = 0;
    double peakMiB = 0;
};

Measured RunMeasured(const std::string& program, const std::vector<std::string>& arguments,
                     const QProcessEnvironment& environment) {
    std::vector<std::string> variables;
    for (const QString& entry : environment.toStringList())
        variables.push_back(entry.toStdString());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Measured measured;
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.peakMiB = usage.ru_maxrss / 1024.0;
    return measured;
}

// The 16 MiB cartridge (four AM29F032B) on an emulator of its own, full of
// data, and an image of it. Made once for the run; the program and the
// driver each keep their own data folder, so that neither reads the other's
// log or settings.
class LargeCartridge {
public:
    explicit LargeCartridge(bool full) {
        const fs::path cartridge = data.root / "cartridge.xml";
        fs::copy(fs::path(QV_SOURCE_DIR) / "tools/qvstation/cartridges/am29f032b-x4.xml", cartridge);
        std::string bytes(kCartridgeBytes / 4, '\0');
        std::mt19937 random(11);
        const char* chips[] = {"cs0", "cs1", "cs2", "cs5"};
        for (int chip = 0; chip < 4; ++chip) {
            for (char& byte : bytes)
                byte = static_cast<char>(random() % 255); // never 0xFF: every byte is data
            const fs::path file = data.root / ("am29f032b-x4-" + std::string(chips[chip]) + ".bin");
            std::ofstream(file, std::ios::binary) << bytes;
        }
        // A small image: verify then checks almost the whole cartridge blank.
        QProcess::execute(QStringLiteral(QV_BIN_DIR "/zpktool"),
                          {QStringLiteral("create"), QString::fromStdString((data.root / "small.zpk").string()),
                           QStringLiteral("0x1400000:=hello")});
        if (!full)
            for (const char* chip : chips)
                std::ofstream(data.root / ("am29f032b-x4-" + std::string(chip) + ".bin"), std::ios::binary)
                    << std::string(kCartridgeBytes / 4, '\xFF');
        std::string error;
        ready = station.Start(
            {"--socket", (data.root / "usb.sock").string(), "--cartridge", cartridge.string(), "--timing", "fast"},
            error);
        driverData.environment.insert(QStringLiteral("QV_USB_STATION"),
                                      QString::fromStdString((data.root / "usb.sock").string()));
        // The image burned back is the cartridge as a save writes it (records
        // of 0x8000 bytes), so that what a burn holds in memory is the
        // engine's, not one large record's.
        if (full && ready)
            ready = RunMeasured(kDriver, {"save", Path("full.zpk")}, driverData.environment).exitCode == 110;
    }
    std::string Path(const char* name) const { return (data.root / name).string(); }

    DataFolder data;
    DataFolder driverData;
    qvstation::StationProcess station;
    bool ready = false;
};

LargeCartridge& FullCartridge() {
    static LargeCartridge cartridge(true);
    return cartridge;
}

// Erased but for a few bytes: what a small image leaves to verify's blank check.
LargeCartridge& BlankCartridge() {
    static LargeCartridge cartridge(false);
    return cartridge;
}

enum class Runner { Program, Driver };

Measured RunOperation(LargeCartridge& cartridge, Runner runner, const char* operation, const std::string& file) {
    if (runner == Runner::Program)
        return RunMeasured(kProgram.toStdString(), {"/quiet", std::string("/") + operation, file},
                           cartridge.data.environment);
    return RunMeasured(kDriver, {operation == std::string("burn") ? "burn" : operation, file},
                       cartridge.driverData.environment);
}

void Report(benchmark::State& state, const Measured& run, int expected) {
    state.SetIterationTime(run.seconds);
    state.counters["peak_MiB"] = run.peakMiB;
    if (run.exitCode != expected)
        state.SkipWithError(("the run ended with " + std::to_string(run.exitCode)).c_str());
}

// The 16 MiB cartridge saved into an image, by QV2002 and by the driver.
void BM_Save16MiB(benchmark::State& state, Runner runner) {
    LargeCartridge& cartridge = FullCartridge();
    if (!cartridge.ready)
        return state.SkipWithError("the emulator did not start");
    for (auto _ : state)
        Report(state, RunOperation(cartridge, runner, "save", cartridge.Path("saved.zpk")), 110);
}
BENCHMARK_CAPTURE(BM_Save16MiB, Program, Runner::Program)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save16MiB, Driver, Runner::Driver)->UseManualTime()->Unit(benchmark::kMillisecond);

// The image of the whole cartridge burned back (erase, write, check point):
// every run leaves the cartridge as it found it.
void BM_Burn16MiB(benchmark::State& state, Runner runner) {
    LargeCartridge& cartridge = FullCartridge();
    if (!cartridge.ready)
        return state.SkipWithError("the emulator did not start");
    for (auto _ : state)
        Report(state, RunOperation(cartridge, runner, "burn", cartridge.Path("full.zpk")), 110);
}
BENCHMARK_CAPTURE(BM_Burn16MiB, Program, Runner::Program)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Burn16MiB, Driver, Runner::Driver)->UseManualTime()->Unit(benchmark::kMillisecond);

// A verify of a 5-byte image: nearly all of the 16 MiB is checked blank.
void BM_VerifyBlank16MiB(benchmark::State& state, Runner runner) {
    LargeCartridge& cartridge = BlankCartridge();
    if (!cartridge.ready)
        return state.SkipWithError("the emulator did not start");
    for (auto _ : state)
        Report(state, RunOperation(cartridge, runner, "verify", cartridge.Path("small.zpk")), 157);
}
BENCHMARK_CAPTURE(BM_VerifyBlank16MiB, Program, Runner::Program)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the same run ending at once (an image that cannot be written):
// the program's start, its 500 ms pause before the exit code and its end,
// with no cartridge work. Subtracted, it leaves the operation's own time.
void BM_FixedPart(benchmark::State& state, Runner runner) {
    LargeCartridge& cartridge = FullCartridge();
    for (auto _ : state)
        Report(state, RunOperation(cartridge, runner, "save", "/nonexistent-folder/saved.zpk"), 137);
}
BENCHMARK_CAPTURE(BM_FixedPart, Program, Runner::Program)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FixedPart, Driver, Runner::Driver)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
