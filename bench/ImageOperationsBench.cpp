// Restore, save and verify of a full 4 MiB chip through the engine, against
// the station emulator with fast timing (a cartridge with one 28F320J3). The
// binary also carries the raw link benchmarks of LinkThroughputBench.cpp, so
// that the operations and the link's own read and write rates come from the
// same run. Each operation is one whole program request: a new engine, the
// station opened and the chip discovered, the work, the station closed.
#include "EmulatedStation.h"
#include "EngineCompletion.h"
#include "TemporaryFolder.h"

#include "engine/content/FileImageSink.h"
#include "engine/content/ZPK2Writer.h"
#include "engine/core/CEngine.h"
#include "engine/core/QVCommandLine.h"

#include "utils/config/config.h"
#include "utils/files/FileManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kChipBase = 0x1400000;
constexpr uint32_t kChipSize = 0x400000;

// The application data (shipped settings and flash descriptors), the
// emulator and the image, made once for the run.
class OperationBench {
public:
    OperationBench() {
        const fs::path source(QV_SOURCE_DIR);
        const fs::path appData = fs::path(m_folder.Path()) / "common/Tollwick/Quorva";
        fs::create_directories(appData / "control");
        fs::copy(source / "data/control", appData / "control", fs::copy_options::recursive);
        fs::copy(source / "data/flash", appData / "flash", fs::copy_options::recursive);
        setenv("QV_COMMON_APPDATA", (fs::path(m_folder.Path()) / "common").c_str(), 1);
        config::shutdown();

        m_station.UseSample("28f320j3");
        std::string error;
        m_ready = m_station.Start(error);
        QVCommandLine::get()->quietMode = true;
        m_ready = m_ready && WriteImages() && Run(&CEngine::ZPKRestore, m_image) == 110;
    }

    bool Ready() const { return m_ready; }
    const std::string& Image() const { return m_image; }
    const std::string& EmptyImage() const { return m_emptyImage; }
    std::string File(const char* name) const { return m_folder.File(name); }

    int Run(void (CEngine::*operation)(const FileLocation&), const std::string& path) {
        // The link benchmarks in this binary point the variable at their own
        // emulator.
        setenv("QV_USB_STATION", m_station.Socket().c_str(), 1);
        EngineCompletion::instance().reset();
        CEngine engine(nullptr, QVCommandLine::get(), &EngineCompletion::Callback);
        (engine.*operation)(FileManager::makeLocation(path));
        return EngineCompletion::instance().wait(std::chrono::minutes(2));
    }

private:
    // A whole chip of data without erased runs, in records of 0x8000 bytes,
    // and an image without records.
    bool WriteImages() {
        ZPK2Writer writer;
        if (writer.open(std::make_unique<FileImageSink>(FileManager::makeLocation(m_emptyImage))) != 110 ||
            writer.close() != 110)
            return false;
        if (writer.open(std::make_unique<FileImageSink>(FileManager::makeLocation(m_image))) != 110)
            return false;
        std::vector<uint8_t> record(0x8000);
        for (uint32_t offset = 0; offset < kChipSize; offset += record.size()) {
            for (size_t i = 0; i < record.size(); ++i)
                record[i] = static_cast<uint8_t>((offset + i) * 7 % 251);
            writer.writeRecord(kChipBase + offset, record.data(), static_cast<uint32_t>(record.size()));
        }
        return writer.close() == 110;
    }

    qvtest::TemporaryFolder m_folder;
    qvstation::EmulatedStation m_station;
    std::string m_image = m_folder.File("chip.zpk");
    std::string m_emptyImage = m_folder.File("empty.zpk");
    bool m_ready = false;
};

OperationBench& Bench() {
    static OperationBench bench;
    return bench;
}

enum class Target { Image, EmptyImage, SavedFile };

void FullChip(benchmark::State& state, void (CEngine::*operation)(const FileLocation&), Target target) {
    OperationBench& bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("the emulator or the first restore failed");
        return;
    }
    const std::string path = target == Target::Image        ? bench.Image()
                             : target == Target::EmptyImage ? bench.EmptyImage()
                                                            : bench.File("saved.zpk");
    for (auto _ : state) {
        if (bench.Run(operation, path) != 110) {
            state.SkipWithError("the operation failed");
            return;
        }
    }
    if (target != Target::EmptyImage)
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChipSize);
}

BENCHMARK_CAPTURE(FullChip, Restore, &CEngine::ZPKRestore, Target::Image)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullChip, Save, &CEngine::ZPKSave, Target::SavedFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullChip, Verify, &CEngine::ZPKVerify, Target::Image)->UseRealTime()->Unit(benchmark::kMillisecond);
// The fixed part of every operation: a new engine, the station opened and the
// chip discovered, the erase, the check point and the station closed, with no
// data to move.
BENCHMARK_CAPTURE(FullChip, RestoreOfNothing, &CEngine::ZPKRestore, Target::EmptyImage)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
