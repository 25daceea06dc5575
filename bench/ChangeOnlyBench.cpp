// Burns and verifies that go by what changed, beside the full burn and the
// full verify of the same image in the same run, on the four-chip 16 MiB
// sample cartridge at realistic timing. The emulator runs its model 50 times
// faster than a station (--time-scale 0.02; QV_BENCH_TIME_SCALE gives
// another), so that a full burn, 263 s of station time, takes about 5 s. The
// scale shrinks the station's time but not the host's (the engine's and the
// emulator's own work for each request), so the wall-time ratio of a scaled
// run overstates the change-only side, which makes thousands of small
// requests; the modelled_ratio counter is the same comparison in the
// emulator's station time, which the scale leaves alone, and a run at scale 1
// measures both together.
//
// Each iteration is a pair: the full operation and the change-only one back
// to back, in turns first and second, each onto a cartridge prepared for it
// (untimed). The ratio of a pair is change-only time / full time; each case
// reports the median ratio of its pairs with the lowest and highest, and
// each side's median time.
//
// The cases: the same image again; an image with every tenth 64 KiB sector
// changed; a burn onto what a session cut at 80 % left (the first 80 % of
// the image in place, the rest and the information block's sector erased);
// a verify by the station's checksums beside one that reads every byte. And
// alone: a 256 KiB image onto a blank cartridge, in station seconds.
#include "EmulatedStation.h"
#include "EngineCompletion.h"
#include "ShippedAppData.h"
#include "TemporaryFolder.h"

#include "engine/images/FileImageSink.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/operations/CEngine.h"
#include "engine/operations/QVCommandLine.h"
#include "engine/station/RIB.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

double TimeScale() {
    const char* scale = std::getenv("QV_BENCH_TIME_SCALE");
    return scale != nullptr && std::atof(scale) > 0 ? std::atof(scale) : 0.02;
}
constexpr uint32_t kChipSize = 0x400000;
constexpr uint32_t kSector = 0x10000;
constexpr uint32_t kSampleSize = 0x40000; // the README's sample session

struct Chip {
    const char* dataFile;
    uint32_t base;
};
// The sample cartridge's chips, in address order.
const Chip kChips[] = {{"am29f032b-x4-cs0.bin", 0x0000000},
                       {"am29f032b-x4-cs1.bin", 0x0400000},
                       {"am29f032b-x4-cs2.bin", 0x0800000},
                       {"am29f032b-x4-cs5.bin", 0x1400000}};
constexpr size_t kChipCount = std::size(kChips);

// Bytes that are never 0xFF, different from chip to chip.
std::string ChipContent(size_t chip) {
    std::string bytes(kChipSize, '\0');
    for (uint32_t offset = 0; offset < kChipSize; ++offset)
        bytes[offset] = static_cast<char>((offset * 7 + chip * 13) % 251);
    return bytes;
}

// What each chip holds in a prepared cartridge.
using Cartridge = std::vector<std::string>;

Cartridge Image() {
    Cartridge chips;
    for (size_t chip = 0; chip < kChipCount; ++chip)
        chips.push_back(ChipContent(chip));
    return chips;
}

// Every tenth sector of the cartridge holds other bytes.
Cartridge TenthChanged() {
    Cartridge chips = Image();
    size_t sector = 0;
    for (std::string& chip : chips)
        for (uint32_t offset = 0; offset < kChipSize; offset += kSector, ++sector)
            if (sector % 10 == 0)
                std::transform(chip.begin() + offset, chip.begin() + offset + kSector, chip.begin() + offset,
                               [](char byte) { return static_cast<char>((static_cast<uint8_t>(byte) + 1) % 251); });
    return chips;
}

// What a session cut at 80 % leaves: the image's first 80 % (in address
// order), the rest erased, and the information block's sector erased.
Cartridge CutAt80() {
    Cartridge chips = Image();
    const uint64_t cut = uint64_t(kChipSize) * kChipCount * 8 / 10;
    for (size_t chip = 0; chip < kChipCount; ++chip) {
        const uint64_t start = uint64_t(chip) * kChipSize;
        if (start + kChipSize > cut)
            std::fill(chips[chip].begin() + static_cast<std::ptrdiff_t>(std::max(cut, start) - start),
                      chips[chip].end(), '\xFF');
    }
    const uint32_t window = (RIB::kWindowAddress - kChips[kChipCount - 1].base) / kSector * kSector;
    std::fill_n(chips.back().begin() + window, kSector, '\xFF');
    return chips;
}

Cartridge Blank() {
    return Cartridge(kChipCount, std::string(kChipSize, '\xFF'));
}

// The application data (the shipped settings and descriptors), the images
// and the emulator, made on first use and kept for the run.
class Bench {
public:
    Bench() {
        UseShippedAppData(m_folder.Path());
        QVCommandLine::get()->quietMode = true;
        const Cartridge image = Image();
        m_ready = WriteImage(m_image, image, kChipSize) && WriteImage(m_sample, {image.back()}, kSampleSize, 3);
        m_station.UseSample("am29f032b-x4");
        std::string error;
        m_ready =
            m_ready && m_station.Start(error, {"--timing", "realistic", "--time-scale", std::to_string(TimeScale())});
    }
    bool Ready() const { return m_ready; }
    const std::string& ImagePath() const { return m_image; }
    const std::string& SamplePath() const { return m_sample; }

    void Prepare(const Cartridge& chips) {
        for (size_t chip = 0; chip < kChipCount; ++chip) {
            std::fstream file(m_station.File(kChips[chip].dataFile), std::ios::binary | std::ios::in | std::ios::out);
            if (!file.is_open())
                file.open(m_station.File(kChips[chip].dataFile), std::ios::binary | std::ios::out);
            file.write(chips[chip].data(), static_cast<std::streamsize>(chips[chip].size()));
        }
    }

    struct Run {
        int result = -1;
        double ms = 0;         // wall time
        double modelledMs = 0; // the emulator's station time
    };
    // The engine's request with the two settings; its result and times.
    Run Operate(void (CEngine::*operation)(const FileLocation&), const std::string& path, bool changeOnly,
                bool byChecksums) {
        config::main().setValue("change-only-write", changeOnly ? 1L : 0L);
        config::main().setValue("verify-by-checksums", byChecksums ? 1L : 0L);
        Run run;
        const double modelledBefore = ModelledMs();
        const auto start = std::chrono::steady_clock::now();
        EngineCompletion::instance().reset();
        {
            CEngine engine(nullptr, QVCommandLine::get(), EngineCompletion::instance());
            (engine.*operation)(FileManager::makeLocation(path));
            run.result = EngineCompletion::instance().wait(std::chrono::minutes(10));
        }
        run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.modelledMs = ModelledMs() - modelledBefore;
        return run;
    }

private:
    // Chips from the first chip's base on, or the last chip alone for one
    // given chip (firstChip).
    static bool WriteImage(const std::string& path, const Cartridge& chips, uint32_t size, size_t firstChip = 0) {
        ZPK2Writer writer;
        if (writer.open(std::make_unique<FileImageSink>(FileManager::makeLocation(path))) != 110)
            return false;
        for (size_t chip = 0; chip < chips.size(); ++chip) {
            const auto bytes = reinterpret_cast<const uint8_t*>(chips[chip].data());
            for (uint32_t offset = 0; offset < size; offset += 0x8000)
                writer.writeRecord(kChips[firstChip + chip].base + offset, bytes + offset, 0x8000);
        }
        return writer.close() == 110;
    }
    double ModelledMs() {
        std::istringstream line(m_station.Process().Control("timing"));
        for (std::string word; line >> word;)
            if (word.rfind("modelled-us=", 0) == 0)
                return std::stod(word.substr(12)) / 1000;
        return 0;
    }

    qvtest::TemporaryFolder m_folder;
    std::string m_image = m_folder.File("cartridge.zpk");
    std::string m_sample = m_folder.File("sample.zpk");
    qvstation::EmulatedStation m_station;
    bool m_ready = false;
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

enum class Work { Burn, Verify };

// The full operation and the change-only one onto the cartridge as the case
// prepares it, in pairs.
void Paired(benchmark::State& state, Work work, Cartridge (*before)()) {
    Bench& bench = TheBench();
    if (!bench.Ready())
        return state.SkipWithError("the emulator or the images are not ready");
    const Cartridge prepared = before();
    const Cartridge image = Image();
    const auto operation = work == Work::Burn ? &CEngine::ZPKRestore : &CEngine::ZPKVerify;
    std::vector<double> full, changeOnly, ratios, modelledRatios, modelledFull, modelledChange;
    for (auto _ : state) {
        Bench::Run fullRun, changeRun;
        const auto runFull = [&] {
            bench.Prepare(work == Work::Burn ? prepared : image);
            fullRun = bench.Operate(operation, bench.ImagePath(), false, false);
        };
        const auto runChangeOnly = [&] {
            bench.Prepare(prepared);
            changeRun = bench.Operate(operation, bench.ImagePath(), true, work == Work::Verify);
        };
        if (full.size() % 2 == 0) {
            runFull();
            runChangeOnly();
        } else {
            runChangeOnly();
            runFull();
        }
        state.SetIterationTime((fullRun.ms + changeRun.ms) / 1000);
        if (fullRun.result != 110 || changeRun.result != 110)
            return state.SkipWithError("an operation failed");
        full.push_back(fullRun.ms);
        changeOnly.push_back(changeRun.ms);
        ratios.push_back(changeRun.ms / fullRun.ms);
        modelledRatios.push_back(changeRun.modelledMs / fullRun.modelledMs);
        modelledFull.push_back(fullRun.modelledMs / 1000);
        modelledChange.push_back(changeRun.modelledMs / 1000);
    }
    state.counters["full_ms"] = Median(full);
    state.counters["change_ms"] = Median(changeOnly);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_low"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_high"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["modelled_ratio"] = Median(modelledRatios);
    state.counters["modelled_full_s"] = Median(modelledFull);
    state.counters["modelled_change_s"] = Median(modelledChange);
}

#define QV_PAIRED(name, work, before) \
    BENCHMARK_CAPTURE(Paired, name, work, before)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond)

QV_PAIRED(SameImageAgain, Work::Burn, Image);
QV_PAIRED(TenthOfSectorsChanged, Work::Burn, TenthChanged);
QV_PAIRED(RetryAfterCutAt80, Work::Burn, CutAt80);
// The cartridge holds the image; the change-only side verifies by checksums.
QV_PAIRED(VerifyByChecksums, Work::Verify, Image);

// The README's 256 KiB sample onto a blank cartridge: the station time
// (modelled_s), unscaled, and the wall time at the scale.
void SampleOntoBlank(benchmark::State& state) {
    Bench& bench = TheBench();
    if (!bench.Ready())
        return state.SkipWithError("the emulator or the images are not ready");
    std::vector<double> modelled;
    for (auto _ : state) {
        bench.Prepare(Blank());
        const Bench::Run run = bench.Operate(&CEngine::ZPKRestore, bench.SamplePath(), true, false);
        state.SetIterationTime(run.ms / 1000);
        if (run.result != 110)
            return state.SkipWithError("the burn failed");
        modelled.push_back(run.modelledMs / 1000);
    }
    state.counters["modelled_s"] = Median(modelled);
}
BENCHMARK(SampleOntoBlank)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
