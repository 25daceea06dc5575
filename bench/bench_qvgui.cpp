// Whole-program runs of QV2002: start-up to the first painted window, and a
// quiet burn of a 512 KiB image onto the emulated station, each beside a
// baseline run of the same program in the same run.
#include "StationProcess.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const QString kProgram = QStringLiteral(QV_BIN_DIR "/QV2002");

// A private data folder with the default data: each run has its own log.
struct DataFolder {
    DataFolder() {
        fs::create_directories(DataDirectory());
        fs::copy(fs::path(QV_SOURCE_DIR) / "data", DataDirectory(), fs::copy_options::recursive);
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

} // namespace

BENCHMARK_MAIN();
