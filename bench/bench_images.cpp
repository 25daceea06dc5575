// The image format's hot paths, each beside a plain baseline in the same run:
// the chunker against a memchr scan (and a counting pass) of the same buffer,
// reading and writing a 16 MiB ZPK2 image against copying the image file,
// and the shipped flash descriptors as each request's chip discovery gets
// them (from the cache of parsed descriptors) against parsing every file.
#include "engine/flash/ImageChunker.h"
#include "engine/images/FileImageSink.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/images/ZPKReader.h"
#include "engine/station/DescriptorCache.h"
#include "engine/station/FlashDescriptorParser.h"

#include "utils/files/FileManager.h"

#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kImageSize = 16u << 20;
constexpr uint32_t kRecordSize = 0x8000;

// Cartridge-like content: stretches of data (which hold single 0xFF bytes and
// short 0xFF runs) between erased stretches of every length.
const std::vector<uint8_t>& mixedContent() {
    static const std::vector<uint8_t> content = [] {
        std::vector<uint8_t> bytes;
        bytes.reserve(kImageSize);
        std::mt19937 random(2002);
        while (bytes.size() < kImageSize) {
            size_t data = 512 + random() % 40000;
            for (size_t i = 0; i < data && bytes.size() < kImageSize; ++i)
                bytes.push_back(random() % 16 == 0 ? 0xFF : static_cast<uint8_t>(random()));
            size_t erased = random() % 3 == 0 ? random() % 40 : random() % 20000;
            bytes.insert(bytes.end(), std::min(erased, kImageSize - bytes.size()), 0xFF);
        }
        return bytes;
    }();
    return content;
}

qvtest::TemporaryFolder g_folder;

FileLocation benchFile(const char* name) {
    return FileManager::makeLocation(g_folder.File(name));
}

void BM_ImageChunker(benchmark::State& state) {
    const std::vector<uint8_t>& content = mixedContent();
    const uint32_t maximum = static_cast<uint32_t>(state.range(0));
    const uint32_t blankRun = static_cast<uint32_t>(state.range(1));
    size_t chunkBytes = 0;
    for (auto _ : state) {
        ImageChunker chunker(maximum, blankRun, [&](uint32_t, const Ref<SharedBytes>& block) {
            chunkBytes += block->size();
            return 110;
        });
        // In reads of 4096 bytes, as save and verify put them.
        for (size_t offset = 0; offset < content.size(); offset += 4096)
            chunker.put(static_cast<uint32_t>(offset), content.data() + offset, 4096);
        chunker.flush();
    }
    benchmark::DoNotOptimize(chunkBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_ImageChunker)->Args({0x8000, 44})->Args({4096, 16})->Args({4096, 32})->Unit(benchmark::kMillisecond);

// For comparison only (not a fair baseline: it stops at every 0xFF byte and
// finds no runs): finding every 0xFF byte of the same buffer with memchr.
void BM_MemchrScan(benchmark::State& state) {
    const std::vector<uint8_t>& content = mixedContent();
    size_t found = 0;
    for (auto _ : state) {
        const uint8_t* position = content.data();
        const uint8_t* end = position + content.size();
        while (const void* hit = std::memchr(position, 0xFF, static_cast<size_t>(end - position))) {
            ++found;
            position = static_cast<const uint8_t*>(hit) + 1;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

// The fair baseline: a run finder built on memchr. It finds each 0xFF byte
// with memchr and compares the blank-run length from there with a block of
// 0xFF (memcmp); a run that is long enough is passed over whole, anything
// else from the first byte that is not 0xFF on.
void BM_MemchrRunFinder(benchmark::State& state) {
    const std::vector<uint8_t>& content = mixedContent();
    const size_t blankRun = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> blanks(blankRun, 0xFF);
    size_t runs = 0;
    for (auto _ : state) {
        const uint8_t* position = content.data();
        const uint8_t* end = position + content.size();
        while (const void* hit = std::memchr(position, 0xFF, static_cast<size_t>(end - position))) {
            const uint8_t* run = static_cast<const uint8_t*>(hit);
            position = run + 1;
            if (static_cast<size_t>(end - run) >= blankRun && std::memcmp(run, blanks.data(), blankRun) == 0) {
                ++runs;
                position = run + blankRun;
                while (position < end && *position == 0xFF)
                    ++position;
            }
        }
    }
    benchmark::DoNotOptimize(runs);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_MemchrRunFinder)->Arg(44)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// Second baseline: one vectorised pass over every byte, counting the 0xFF ones.
void BM_CountErasedBytes(benchmark::State& state) {
    const std::vector<uint8_t>& content = mixedContent();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::count(content.begin(), content.end(), uint8_t{0xFF}));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_CountErasedBytes)->Unit(benchmark::kMillisecond);

int writeImage(const FileLocation& file) {
    const std::vector<uint8_t>& content = mixedContent();
    ZPK2Writer writer;
    writer.setDescription("benchmark image");
    int result = writer.open(std::make_unique<FileImageSink>(file));
    for (size_t offset = 0; offset < content.size() && result == 110; offset += kRecordSize)
        result = writer.writeRecord(static_cast<uint32_t>(offset), content.data() + offset, kRecordSize);
    int closed = writer.close();
    return result == 110 ? closed : result;
}

const FileLocation& sourceImage() {
    static const FileLocation image = [] {
        FileLocation file = benchFile("source.zpk");
        if (writeImage(file) != 110)
            std::abort();
        return file;
    }();
    return image;
}

void BM_ZPK2Write16MiB(benchmark::State& state) {
    FileLocation target = benchFile("written.zpk");
    for (auto _ : state)
        if (writeImage(target) != 110)
            state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sourceImage().Size()));
}
BENCHMARK(BM_ZPK2Write16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZPK2Read16MiB(benchmark::State& state) {
    const FileLocation& image = sourceImage();
    for (auto _ : state) {
        ZPKReader reader;
        int result = reader.open(image);
        bool end = false;
        while (result == 110 && !end) {
            Ref<ZPKRecord> record;
            result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
            if (!end && result == 110)
                benchmark::DoNotOptimize(record->data()->data());
        }
        if (result != 110)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.Size()));
}
BENCHMARK(BM_ZPK2Read16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: copying the image file with read and write, flushed to the disk
// like the image sink does.
void BM_CopyImageFile(benchmark::State& state) {
    const FileLocation& image = sourceImage();
    FileLocation target = benchFile("copy.zpk");
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        int in = open(image.Path().c_str(), O_RDONLY);
        int out = open(target.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t got;
        while ((got = read(in, buffer.data(), buffer.size())) > 0)
            if (write(out, buffer.data(), static_cast<size_t>(got)) != got)
                state.SkipWithError("copy failed");
        fsync(out);
        close(out);
        close(in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.Size()));
}
BENCHMARK(BM_CopyImageFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shipped descriptor files, as chip discovery lists them.
std::vector<FileLocation> shippedDescriptors() {
    std::vector<FileLocation> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/data/flash"))
        if (entry.path().extension() == ".xml")
            files.push_back(FileManager::makeLocation(entry.path().string()));
    return files;
}

enum class DescriptorSource { ParseEveryFile, Cache };

void BM_ShippedDescriptors(benchmark::State& state, DescriptorSource source) {
    const std::vector<FileLocation> files = shippedDescriptors();
    for (auto _ : state) {
        for (const FileLocation& file : files) {
            std::unique_ptr<FlashDescriptor> descriptor;
            const int32_t status = source == DescriptorSource::Cache
                                       ? DescriptorCache::Instance().Parse(file, descriptor)
                                       : ParseDescriptorFile(file, descriptor);
            if (status != 110)
                return state.SkipWithError("a shipped descriptor did not parse");
            benchmark::DoNotOptimize(descriptor);
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK_CAPTURE(BM_ShippedDescriptors, ParseEveryFile, DescriptorSource::ParseEveryFile)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShippedDescriptors, Cache, DescriptorSource::Cache)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
