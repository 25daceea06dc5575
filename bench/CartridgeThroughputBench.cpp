// The engine's cartridge path against the emulator (fast timing), beside the
// raw device-library figures of LinkThroughputBench.cpp in the same run: a
// whole 4 MiB chip read with one ReadBlock, read in 4096-byte ReadBlock steps
// (as a cartridge save does), and written with WriteBlock and Flush (the
// write chunker, the flash work queue, the linker's block rules and the
// cartridge checks all on the way). Compare with UsbRead and UsbWrite: the
// engine should keep the link at least 90% as busy.
#include "ByteByByteChip.h"
#include "EmulatedStation.h"
#include "IgnoringCallback.h"
#include "TemporaryFolder.h"

#include "engine/core/EngineReporter.h"
#include "engine/flash/CartridgeServices.h"

#include "utils/config/config.h"
#include "utils/threads/Clock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr uint32_t kChipBase = 0x1400000; // chip select 5
constexpr uint32_t kChipSize = 0x400000;
constexpr uint32_t kBlock = 4096;
constexpr uint32_t kRecord = 0x10000;

// An application data folder with the chip's descriptor, an emulator with
// that chip on chip select 5, and the cartridge services with the station open.
class EngineBenchStation {
public:
    EngineBenchStation() {
        namespace fs = std::filesystem;
        const fs::path appData = fs::path(m_folder.Path()) / "Tollwick/Quorva";
        fs::create_directories(appData / "control");
        fs::create_directories(appData / "flash");
        std::ofstream(appData / "control/base.config.xml")
            << "<configuration><nvPair><flash-dir>flash</flash-dir></nvPair></configuration>";
        std::ofstream(appData / "flash/chip.xml") << bytebybyte::kDescriptor;
        setenv("QV_COMMON_APPDATA", m_folder.Path().c_str(), 1);
        config::shutdown();

        m_station.UseChips("<chip cs=\"5\" model=\"AM29F032B\" data=\"c.bin\"/>");
        std::string error;
        m_ready = m_station.Start(error);
        m_callback = Ref<EngineReporter>::Adopt(new EngineReporter(m_program));
        m_task = std::make_unique<CartridgeServices>(m_callback, Clock::System(), CartridgeServices::Settings{});
        m_ready = m_ready && m_task->OpenLinker() == 110;
    }
    ~EngineBenchStation() { m_task->Shutdown(); }

    bool Ready() const { return m_ready; }
    CartridgeServices& Task() { return *m_task; }

private:
    qvtest::TemporaryFolder m_folder;
    qvstation::EmulatedStation m_station;
    qvtest::IgnoringCallback m_program; // the program, which shows nothing here
    Ref<EngineReporter> m_callback;
    std::unique_ptr<CartridgeServices> m_task;
    bool m_ready = false;
};

EngineBenchStation& Station() {
    static EngineBenchStation station;
    return station;
}

// The same block as the raw benchmark writes, so both program the same bytes.
std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> block(kBlock);
    for (uint32_t index = 0; index < kBlock; ++index) {
        block[index] = static_cast<uint8_t>(index * 13);
    }
    return block;
}

int ReadWhole(CartridgeServices& task, uint32_t address, uint32_t length) {
    Ref<ZPKRecord> record = ZPKRecord::Create();
    record->address = address;
    record->length = length;
    return task.ReadBlock(*record);
}

enum class Operation { ReadWholeChip, ReadInSteps, WriteAndFlush };

void EngineThroughput(benchmark::State& state, Operation operation) {
    EngineBenchStation& station = Station();
    if (!station.Ready()) {
        state.SkipWithError("the emulator or the engine did not start");
        return;
    }
    CartridgeServices& task = station.Task();
    std::vector<uint8_t> image;
    for (uint32_t offset = 0; offset < kRecord; offset += kBlock) {
        const std::vector<uint8_t> block = Pattern();
        image.insert(image.end(), block.begin(), block.end());
    }
    const Ref<SharedBytes> recordBytes = SharedBytes::Copy(image.data(), image.size());
    for (auto _ : state) {
        int result = 110;
        switch (operation) {
        case Operation::ReadWholeChip:
            result = ReadWhole(task, kChipBase, kChipSize);
            break;
        case Operation::ReadInSteps:
            for (uint32_t offset = 0; offset < kChipSize && result == 110; offset += kBlock) {
                result = ReadWhole(task, kChipBase + offset, kBlock);
            }
            break;
        case Operation::WriteAndFlush:
            for (uint32_t offset = 0; offset < kChipSize && result == 110; offset += kRecord) {
                result = task.WriteBlock(*ZPKRecord::CreateRaw(kChipBase + offset, recordBytes));
            }
            if (result == 110) {
                result = task.Flush();
            }
            break;
        }
        if (result != 110) {
            state.SkipWithError("the cartridge work failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChipSize);
}

BENCHMARK_CAPTURE(EngineThroughput, UsbReadBlockWholeChip, Operation::ReadWholeChip)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(EngineThroughput, UsbReadBlock4096Steps, Operation::ReadInSteps)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(EngineThroughput, UsbWriteBlockFlush, Operation::WriteAndFlush)->UseRealTime()->MinTime(2);

} // namespace
