// Restore, save and verify of a whole 4 MiB chip through CEngine, beside the
// raw device library doing the same station work on the same kind of chip,
// in one run (run with --benchmark_enable_random_interleaving and repetitions;
// bench/ratios.py pairs the repetitions). Each operation is one whole
// program request: a new engine, the station opened and the chip
// discovered, the work, the station closed.
//
// The Paired cases run the engine's request and the raw pass in turns within
// one case and report the median of the pairs' ratios, which holds still
// where the repetitions' medians follow the machine's slow and fast spells.
// Their raw side is either the link's traffic alone or, by hand, everything
// the request must do besides (the checks against the station's checksums,
// the image file and its flush to the disk), so that the ratio shows what
// the engine's own way of doing it costs.
//
// No case depends on what another left behind: every case has an emulator
// of its own, and a case that writes leaves its chip as it found it.
//
// Also here: what the transfer checks cost (each operation with and without
// them, at fast and at realistic timing), a realistic-timing burn beside the
// emulator's modelled time, and a burn over a serial line at 115200 baud
// beside what the line's rate allows.
#include "ByteByByteChip.h"
#include "EngineCompletion.h"
#include "FullWrites.h"
#include "ShippedAppData.h"
#include "StationProcess.h"
#include "TemporaryFolder.h"

#include "engine/flash/TransferCheck.h"
#include "engine/images/FileImageSink.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/operations/CEngine.h"
#include "engine/operations/QVCommandLine.h"

#include "podlink/CPodLinkB.h"
#include "podlink/LinkerTypes.h"

#include "utils/config/config.h"
#include "utils/files/FileManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kChipBase = 0x1400000; // chip select 5
constexpr uint32_t kChipSize = 0x400000;
constexpr uint32_t kSmallChipSize = 0x80000;
constexpr uint32_t kBlock = 4096;

// Bytes that are never 0xFF, so that every byte is data.
std::vector<uint8_t> ChipContent(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t offset = 0; offset < size; ++offset)
        bytes[offset] = static_cast<uint8_t>(offset * 7 % 251);
    return bytes;
}

// The 4 MiB chip's bytes: what the raw burns write and the verify by hand
// compares with.
const std::vector<uint8_t>& Content() {
    static const std::vector<uint8_t> content = ChipContent(kChipSize);
    return content;
}

// The application data of every engine case (the shipped settings and
// descriptors, the 4 MiB chip's byte-by-byte one in place of the four-chip
// cartridge's, which shares its identification) and the images.
class BenchFiles {
public:
    BenchFiles() {
        const fs::path appData = UseShippedAppData(m_folder.Path());
        fs::remove(appData / "flash/am29f032b-x4.xml");
        std::ofstream(appData / "flash/am29f032b.xml") << bytebybyte::kDescriptor;
        QVCommandLine::get()->quietMode = true;
        std::ofstream(m_flatImage, std::ios::binary)
            .write(reinterpret_cast<const char*>(Content().data()), static_cast<std::streamsize>(Content().size()));
        // The burns are the whole erase and write the raw side does too.
        m_ready = UseFullWrites(appData) && WriteImage(m_chipImage, kChipSize) &&
                  WriteImage(m_smallImage, kSmallChipSize) && WriteImage(m_serialImage, kSerialBytes);
    }

    static constexpr uint32_t kSerialBytes = 0x10000;
    bool Ready() const { return m_ready; }
    const std::string& ChipImage() const { return m_chipImage; }
    const std::string& SmallImage() const { return m_smallImage; }
    const std::string& SerialImage() const { return m_serialImage; }
    // The 4 MiB chip's bytes as they are, for the verify by hand.
    const std::string& FlatImage() const { return m_flatImage; }
    std::string File(const char* name) const { return m_folder.File(name); }

private:
    bool WriteImage(const std::string& path, uint32_t size) {
        ZPK2Writer writer;
        if (writer.open(std::make_unique<FileImageSink>(FileManager::makeLocation(path))) != 110)
            return false;
        const std::vector<uint8_t> bytes = ChipContent(size);
        for (uint32_t offset = 0; offset < size; offset += 0x8000)
            writer.writeRecord(kChipBase + offset, bytes.data() + offset, std::min<uint32_t>(0x8000, size - offset));
        return writer.close() == 110;
    }

    qvtest::TemporaryFolder m_folder;
    std::string m_chipImage = m_folder.File("chip.zpk");
    std::string m_smallImage = m_folder.File("small.zpk");
    std::string m_serialImage = m_folder.File("serial.zpk");
    std::string m_flatImage = m_folder.File("chip.bin");
    bool m_ready = false;
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

// An emulator with one chip on chip select 5, holding content or erased,
// with the given link and timing.
class BenchStation {
public:
    enum class Link { Usb, Serial };

    BenchStation(const char* model, uint32_t size, bool full, const std::vector<std::string>& options,
                 Link link = Link::Usb)
        : m_link(link) {
        const std::string cartridge = m_folder.Write(
            "c.xml", std::string("<cartridge><chip cs=\"5\" model=\"") + model + "\" data=\"c.bin\"/></cartridge>");
        if (full) {
            const std::vector<uint8_t> bytes = ChipContent(size);
            std::ofstream(m_folder.File("c.bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        std::vector<std::string> arguments = {"--cartridge", cartridge};
        if (link == Link::Serial)
            arguments.insert(arguments.end(), {"--link", "serial", "--serial", m_folder.File("line")});
        else
            arguments.insert(arguments.end(), {"--socket", m_folder.File("usb.sock")});
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::string error;
        m_ready = Files().Ready() && m_process.Start(arguments, error);
    }

    bool Ready() const { return m_ready; }
    qvstation::StationProcess& Process() { return m_process; }
    std::string Socket() const { return m_folder.File("usb.sock"); }

    // The engine's request against this station; its result.
    int Run(void (CEngine::*operation)(const FileLocation&), const std::string& path) {
        if (m_link == Link::Serial) {
            setenv("QV_SERIAL_PORTS", m_folder.File("line").c_str(), 1);
            setenv("QV_USB_STATION", m_folder.File("no-usb-station").c_str(), 1);
        } else {
            setenv("QV_USB_STATION", m_folder.File("usb.sock").c_str(), 1);
        }
        EngineCompletion::instance().reset();
        CEngine engine(nullptr, QVCommandLine::get(), EngineCompletion::instance());
        (engine.*operation)(FileManager::makeLocation(path));
        return EngineCompletion::instance().wait(std::chrono::minutes(10));
    }

    // The emulator's modelled time so far, in microseconds: everything, and
    // the link's part.
    struct Modelled {
        double total = 0;
        double link = 0;
    };
    Modelled Timing() {
        const std::string line = m_process.Control("timing");
        Modelled modelled;
        if (const size_t at = line.find("modelled-us="); at != std::string::npos)
            modelled.total = std::strtod(line.c_str() + at + 12, nullptr);
        if (const size_t at = line.find("link-us="); at != std::string::npos)
            modelled.link = std::strtod(line.c_str() + at + 8, nullptr);
        return modelled;
    }

private:
    qvtest::TemporaryFolder m_folder;
    qvstation::StationProcess m_process;
    Link m_link;
    bool m_ready = false;
};

const std::vector<std::string> kFast = {"--timing", "fast"};
const std::vector<std::string> kRealistic = {"--timing", "realistic"};

// One station per name, made on first use and kept for the run.
BenchStation& Station(const std::string& name) {
    static std::map<std::string, std::unique_ptr<BenchStation>> stations;
    auto& station = stations[name];
    if (!station) {
        if (name == "read" || name == "raw-read") // the chip full: the engine's save, the raw read
            station = std::make_unique<BenchStation>("AM29F032B", kChipSize, true, kFast);
        else if (name == "verify") // the chip holds the image; only verify uses it
            station = std::make_unique<BenchStation>("AM29F032B", kChipSize, true, kFast);
        else if (name == "burn" || name == "raw-burn") // written whole by every run
            station = std::make_unique<BenchStation>("AM29F032B", kChipSize, false, kFast);
        else if (name == "realistic-burn" || name == "realistic-save") // a 512 KiB AM29F040
            station = std::make_unique<BenchStation>("AM29F040", kSmallChipSize, name == "realistic-save", kRealistic);
        else if (name == "serial-burn")
            station = std::make_unique<BenchStation>(
                "AM29F040", kSmallChipSize, false,
                std::vector<std::string>{"--timing", "realistic", "--baud", "115200"}, BenchStation::Link::Serial);
    }
    return *station;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

enum class Checks { On, Off };

// One engine request a repetition; with realistic timing the emulator's
// modelled time of the request is kept beside it (modelled_ms, link_ms).
void Operation(benchmark::State& state, const char* stationName, void (CEngine::*operation)(const FileLocation&),
               const std::string& (BenchFiles::*image)() const, Checks checks) {
    BenchStation& station = Station(stationName);
    if (!station.Ready())
        return state.SkipWithError("the emulator did not start");
    const std::string path = image ? (Files().*image)() : Files().File("saved.zpk");
    TransferCheck::EnableForBenchmark(checks == Checks::On);
    double modelledMs = 0, linkMs = 0;
    for (auto _ : state) {
        const BenchStation::Modelled before = station.Timing();
        const auto start = std::chrono::steady_clock::now();
        const int result = station.Run(operation, path);
        state.SetIterationTime(SecondsSince(start));
        const BenchStation::Modelled after = station.Timing();
        modelledMs += (after.total - before.total) / 1000;
        linkMs += (after.link - before.link) / 1000;
        if (result != 110) {
            TransferCheck::EnableForBenchmark(true);
            return state.SkipWithError("the operation failed");
        }
    }
    TransferCheck::EnableForBenchmark(true);
    state.counters["modelled_ms"] = benchmark::Counter(modelledMs, benchmark::Counter::kAvgIterations);
    state.counters["link_ms"] = benchmark::Counter(linkMs, benchmark::Counter::kAvgIterations);
}

#define QV_OPERATION(name, station, operation, image, checks)             \
    BENCHMARK_CAPTURE(Operation, name, station, operation, image, checks) \
        ->UseManualTime()                                                 \
        ->Unit(benchmark::kMillisecond)

// Fast timing, the 4 MiB chip: the engine beside the raw library below.
QV_OPERATION(Save, "read", &CEngine::ZPKSave, nullptr, Checks::On);
QV_OPERATION(SaveUnchecked, "read", &CEngine::ZPKSave, nullptr, Checks::Off);
QV_OPERATION(Verify, "verify", &CEngine::ZPKVerify, &BenchFiles::ChipImage, Checks::On);
QV_OPERATION(Burn, "burn", &CEngine::ZPKRestore, &BenchFiles::ChipImage, Checks::On);
QV_OPERATION(BurnUnchecked, "burn", &CEngine::ZPKRestore, &BenchFiles::ChipImage, Checks::Off);

// Realistic timing, a 512 KiB AM29F040 (seconds for the erase, about 7 us a
// byte, the USB link at its rate).
QV_OPERATION(RealisticSave, "realistic-save", &CEngine::ZPKSave, nullptr, Checks::On)->Iterations(1);
QV_OPERATION(RealisticSaveUnchecked, "realistic-save", &CEngine::ZPKSave, nullptr, Checks::Off)->Iterations(1);
QV_OPERATION(RealisticBurn, "realistic-burn", &CEngine::ZPKRestore, &BenchFiles::SmallImage, Checks::On)->Iterations(1);
QV_OPERATION(RealisticBurnUnchecked, "realistic-burn", &CEngine::ZPKRestore, &BenchFiles::SmallImage, Checks::Off)
    ->Iterations(1);

// 64 KiB over a serial line at 115200 baud, realistic timing.
QV_OPERATION(SerialBurn, "serial-burn", &CEngine::ZPKRestore, &BenchFiles::SerialImage, Checks::On)->Iterations(1);

// ---- the raw device library on the same kind of chip ----

// The device library opened on a station, with the chip's read, program
// and erase sequences loaded: the sequences of the descriptor above.
class RawLink {
public:
    explicit RawLink(BenchStation& station) {
        m_link = std::make_unique<CPodLinkB>(nullptr, CPodLinkB::kUsb);
        const auto readArray = bytebybyte::ReadArray();
        const auto program = bytebybyte::ProgramByte();
        const auto erase = bytebybyte::EraseChip();
        m_ready = station.Ready() && m_link->APIOpen() == 110 && m_link->LinkSetCartPower(1) == 110 &&
                  m_link->LinkClearSequences() == 110 &&
                  m_link->LinkSendCommandSeq(podlink::kSlotReadArray, &readArray, 5) == 110 &&
                  m_link->LinkSendCommandSeq(podlink::kSlotProgramByte, &program, 5) == 110 &&
                  m_link->LinkSendCommandSeq(podlink::kSlotEraseChip, &erase, 5) == 110 && m_link->LinkReset() == 110;
    }
    bool Ready() const { return m_ready; }
    LinkerDLLBase& Link() { return *m_link; }

private:
    std::unique_ptr<CPodLinkB> m_link;
    bool m_ready = false;
};

// ReadChip and BurnChip are the link's traffic alone. The ByHand passes add
// by hand what the engine's request must do besides moving the bytes: every
// 256 KiB checked against the station's checksum of it, as the engine's
// transfer checks do, and the image file of a save or a verify.
enum class RawWork { ReadChip, BurnChip, SaveByHand, VerifyByHand, BurnByHand };

// The device library on the named station, opened on first use and kept for
// the run.
RawLink& RawLinkFor(const char* stationName) {
    static std::map<std::string, std::unique_ptr<RawLink>> links;
    auto& link = links[stationName];
    if (!link) {
        BenchStation& station = Station(stationName);
        // The device library finds the station by the variable.
        setenv("QV_USB_STATION", station.Socket().c_str(), 1);
        link = std::make_unique<RawLink>(station);
    }
    return *link;
}

// The whole chip read block by block, or erased and written block by block:
// what the engine's save and burn make the station do, with nothing else.
int32_t RawPass(RawLink& link, RawWork work) {
    std::vector<uint8_t> block(kBlock);
    int32_t status = work == RawWork::BurnChip ? link.Link().LinkEraseChip() : 110;
    for (uint32_t offset = 0; offset < kChipSize && status == 110; offset += kBlock)
        status = work == RawWork::BurnChip ? link.Link().LinkWrite(offset, kBlock, Content().data() + offset)
                                           : link.Link().LinkRead(offset, kBlock, block.data());
    return status;
}

// The station's checksum of the range agrees with the bytes.
bool StationAgrees(LinkerDLLBase& link, uint32_t offset, uint32_t length, const uint8_t* bytes) {
    uint16_t station = TransferCheck::kSeed;
    return link.LinkRangeCheck(offset, length, podlink::kRangeCheckCrc16, &station) == 110 &&
           station == podlink::Crc16(bytes, length, TransferCheck::kSeed);
}

// A stretch read block by block into bytes, then checked.
bool ReadStretch(LinkerDLLBase& link, uint32_t offset, uint32_t length, uint8_t* bytes) {
    for (uint32_t done = 0; done < length; done += kBlock)
        if (link.LinkRead(offset + done, kBlock, bytes + done) != 110)
            return false;
    return StationAgrees(link, offset, length, bytes);
}

// A stretch written block by block, then checked.
bool WriteStretch(LinkerDLLBase& link, uint32_t offset, uint32_t length, const uint8_t* bytes) {
    for (uint32_t done = 0; done < length; done += kBlock)
        if (link.LinkWrite(offset + done, kBlock, bytes + done) != 110)
            return false;
    return StationAgrees(link, offset, length, bytes);
}

// The ByHand passes move the chip in checked stretches of the engine's
// batch size.
constexpr uint32_t kStretch = 0x40000;

bool BurnByHand(LinkerDLLBase& link) {
    if (link.LinkEraseChip() != 110)
        return false;
    for (uint32_t offset = 0; offset < kChipSize; offset += kStretch)
        if (!WriteStretch(link, offset, kStretch, Content().data() + offset))
            return false;
    return true;
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The image file read stretch by stretch and compared with the chip's.
bool VerifyByHand(LinkerDLLBase& link) {
    File image(std::fopen(Files().FlatImage().c_str(), "rb"), &std::fclose);
    std::vector<uint8_t> read(kStretch), expected(kStretch);
    for (uint32_t offset = 0; image && offset < kChipSize; offset += kStretch)
        if (!ReadStretch(link, offset, kStretch, read.data()) ||
            std::fread(expected.data(), 1, kStretch, image.get()) != kStretch ||
            std::memcmp(read.data(), expected.data(), kStretch) != 0)
            return false;
    return image != nullptr;
}

// The image written beside the old one, flushed to the disk and renamed
// over it.
bool SaveByHand(LinkerDLLBase& link) {
    const std::string saved = Files().File("saved-by-hand.bin");
    const std::string partial = saved + ".new";
    File image(std::fopen(partial.c_str(), "wb"), &std::fclose);
    std::vector<uint8_t> read(kStretch);
    for (uint32_t offset = 0; image && offset < kChipSize; offset += kStretch)
        if (!ReadStretch(link, offset, kStretch, read.data()) ||
            std::fwrite(read.data(), 1, kStretch, image.get()) != kStretch)
            return false;
    return image && std::fflush(image.get()) == 0 && fsync(fileno(image.get())) == 0 &&
           std::fclose(image.release()) == 0 && std::rename(partial.c_str(), saved.c_str()) == 0;
}

int32_t RunRaw(RawLink& link, RawWork work) {
    switch (work) {
    case RawWork::SaveByHand:
        return SaveByHand(link.Link()) ? 110 : 127;
    case RawWork::VerifyByHand:
        return VerifyByHand(link.Link()) ? 110 : 127;
    case RawWork::BurnByHand:
        return BurnByHand(link.Link()) ? 110 : 127;
    default:
        return RawPass(link, work);
    }
}

void Raw(benchmark::State& state, const char* stationName, RawWork work) {
    RawLink& link = RawLinkFor(stationName);
    if (!link.Ready())
        return state.SkipWithError("the emulator or the device library did not start");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t status = RunRaw(link, work);
        state.SetIterationTime(SecondsSince(start));
        if (status != 110)
            return state.SkipWithError("the link failed");
    }
}

BENCHMARK_CAPTURE(Raw, ReadChip, "raw-read", RawWork::ReadChip)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Raw, BurnChip, "raw-burn", RawWork::BurnChip)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the engine and the raw library in pairs ----

// Each iteration is one pair: the raw pass and the engine's request back to
// back, in turns first and second, each on its own emulator. The ratio of a
// pair (raw time / engine time) compares two runs a fraction of a second
// apart, so that the virtual machine's slow and fast spells, which last
// seconds, fall on both sides alike. Reports the median ratio of the pairs
// with the lowest and highest, and each side's median time.
void Paired(benchmark::State& state, const char* stationName, void (CEngine::*operation)(const FileLocation&),
            const std::string& (BenchFiles::*image)() const, const char* rawStationName, RawWork work) {
    BenchStation& station = Station(stationName);
    RawLink& link = RawLinkFor(rawStationName);
    if (!station.Ready() || !link.Ready())
        return state.SkipWithError("the emulator or the device library did not start");
    const std::string path = image ? (Files().*image)() : Files().File("saved.zpk");
    std::vector<double> raw, engine, ratios;
    for (auto _ : state) {
        double rawSeconds = 0, engineSeconds = 0;
        int32_t rawStatus = 110;
        int engineResult = 110;
        const auto runRaw = [&] {
            const auto start = std::chrono::steady_clock::now();
            rawStatus = RunRaw(link, work);
            rawSeconds = SecondsSince(start);
        };
        const auto runEngine = [&] {
            const auto start = std::chrono::steady_clock::now();
            engineResult = station.Run(operation, path);
            engineSeconds = SecondsSince(start);
        };
        // Which goes first alternates from pair to pair.
        if (raw.size() % 2 == 0) {
            runRaw();
            runEngine();
        } else {
            runEngine();
            runRaw();
        }
        state.SetIterationTime(rawSeconds + engineSeconds);
        if (rawStatus != 110 || engineResult != 110)
            return state.SkipWithError("the link or the operation failed");
        raw.push_back(rawSeconds * 1000);
        engine.push_back(engineSeconds * 1000);
        ratios.push_back(rawSeconds / engineSeconds);
    }
    state.counters["raw_ms"] = Median(raw);
    state.counters["engine_ms"] = Median(engine);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_low"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_high"] = *std::max_element(ratios.begin(), ratios.end());
}

#define QV_PAIRED(name, station, operation, image, rawStation, work)             \
    BENCHMARK_CAPTURE(Paired, name, station, operation, image, rawStation, work) \
        ->UseManualTime()                                                        \
        ->Iterations(25)                                                         \
        ->Unit(benchmark::kMillisecond)

QV_PAIRED(SaveWithRawRead, "read", &CEngine::ZPKSave, nullptr, "raw-read", RawWork::ReadChip);
QV_PAIRED(VerifyWithRawRead, "verify", &CEngine::ZPKVerify, &BenchFiles::ChipImage, "raw-read", RawWork::ReadChip);
QV_PAIRED(BurnWithRawBurn, "burn", &CEngine::ZPKRestore, &BenchFiles::ChipImage, "raw-burn", RawWork::BurnChip);
// The same three beside the raw library doing by hand what the engine's
// request must do besides the link's traffic.
QV_PAIRED(SaveWithSaveByHand, "read", &CEngine::ZPKSave, nullptr, "raw-read", RawWork::SaveByHand);
QV_PAIRED(VerifyWithVerifyByHand, "verify", &CEngine::ZPKVerify, &BenchFiles::ChipImage, "raw-read",
          RawWork::VerifyByHand);
QV_PAIRED(BurnWithBurnByHand, "burn", &CEngine::ZPKRestore, &BenchFiles::ChipImage, "raw-burn", RawWork::BurnByHand);

} // namespace
