// Hostile headers must not make the reader or the stream parser allocate what
// they ask for. The largest single allocation is watched through the
// program's operator new while a hostile image is read.
#include "engine/core/ZPKRecord.h"

#include "ImageTestSupport.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
} // namespace

void* operator new(size_t size) {
    if (g_watching.load(std::memory_order_relaxed)) {
        size_t largest = g_largest.load(std::memory_order_relaxed);
        while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
        }
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// These are the replacements of new and delete themselves, so handing the
// block to free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop

namespace {

using namespace qvtest;

constexpr uint32_t kMax = ZPKRecord::kMaximumLength;
constexpr size_t kBudget = 1 << 20;

template <typename Read>
size_t largestAllocationWhile(Read read) {
    g_largest = 0;
    g_watching = true;
    read();
    g_watching = false;
    return g_largest;
}

TEST(ImageAllocationTest, HostileHeadersCostWhatTheImageHolds) {
    const std::string header = zpk2FileHeader();
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"ZPK2 record claiming 16 MiB", header + zpk2RecordHeader(2, 0, kMax, kMax) + randomBytes(1000, 1), 116},
        {"ZPK1 record claiming 16 MiB", zpk1RecordHeader("00000000", "00FFFFFF") + randomBytes(1000, 2), 116},
        {"compressed record claiming 16 MiB", header + zpk2RecordHeader(3, 0, kMax, 20000) + randomBytes(20000, 3),
         115},
        {"ZPK2 record claiming 4 GiB", header + zpk2RecordHeader(2, 0, 0xFFFFFFFF, 0xFFFFFFFF) + "abc", 115},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.Write("hostile.zpk", c.bytes);
        ImageView fromFile;
        EXPECT_LT(largestAllocationWhile([&] { fromFile = readImageFile(path); }), kBudget);
        EXPECT_EQ(fromFile.result, c.result);
        ImageView fromStream;
        EXPECT_LT(largestAllocationWhile([&] { fromStream = parseImageStream(c.bytes, {4096}); }), kBudget);
        EXPECT_EQ(fromStream.result, c.result);
    }
}

} // namespace
