/*
 * Checks how ImageChunker turns bytes fed by put into chunks for its consumer. Each test builds a
 * chunker with a largest chunk size, a blank-run length and a consumer, then feeds bytes and calls
 * flush. A ChunkRecorder keeps every chunk the consumer gets, and take hands them over between
 * steps. The tests check that blank (0xFF) runs at least blankRun long are left out and split
 * chunks, that shorter runs stay, that chunks are cut at the largest size, that a put at a new
 * address closes the pending chunk, and that a consumer failure stops the chunker until reset.
 */
#include "engine/flash/ImageChunker.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One chunk as the consumer saw it; the defaulted == lets EXPECT_EQ compare whole vectors of
// chunks.
struct Chunk {
    uint32_t address;
    std::string bytes;
    bool operator==(const Chunk& other) const = default;
};

// gtest prints failing values with this: the address in hex and only the byte count, so a mismatch
// stays short.
void PrintTo(const Chunk& chunk, std::ostream* out) {
    *out << "{0x" << std::hex << chunk.address << std::dec << ", " << chunk.bytes.size() << " bytes}";
}

class ChunkRecorder {
public:
    ImageChunker::Consumer consumer() {
        // Copies each block into a string and returns 110, the status the tests expect put and
        // flush to pass on.
        return [this](uint32_t address, const Ref<SharedBytes>& block) {
            chunks.push_back({address, std::string(reinterpret_cast<const char*>(block->data()), block->size())});
            return 110;
        };
    }
    // Hands over the chunks and empties the list, so each check sees only what came since the last
    // take.
    std::vector<Chunk> take() { return std::exchange(chunks, {}); }
    std::vector<Chunk> chunks;
};

int put(ImageChunker& chunker, uint32_t address, const std::string& bytes) {
    return chunker.put(address, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string data(size_t count, char value = 'd') {
    return std::string(count, value);
}

std::string blank(size_t count) {
    // 0xFF bytes, which the chunker leaves out in runs of at least blankRun.
    return std::string(count, '\xFF');
}

constexpr uint32_t A = 0x400000;

TEST(ImageChunkerTest, BlankRunOfBlankRunLengthSplitsShorterStays) {
    ChunkRecorder recorder;
    ImageChunker chunker(0x8000, 44, recorder.consumer());

    put(chunker, A, data(100) + blank(44) + data(100, 'e'));
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A, data(100)}})) << "the first chunk leaves at once";
    chunker.flush();
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A + 144, data(100, 'e')}}));

    // One byte short of the 44-byte blank-run length, so the blanks stay inside a single chunk.
    const std::string kept = data(100) + blank(43) + data(100, 'e');
    put(chunker, A, kept);
    EXPECT_TRUE(recorder.take().empty());
    chunker.flush();
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A, kept}}));
}

TEST(ImageChunkerTest, LongDataIsCutAtTheMaximumChunk) {
    ChunkRecorder recorder;
    ImageChunker chunker(0x8000, 44, recorder.consumer());
    const std::string bytes = qvtest::randomBytes(0x10000, 5);
    std::string noBlank = bytes;
    // Turns every 0xFF byte into 0, so no blank run can cut the data and only the 0x8000 maximum
    // splits it.
    for (char& c : noBlank)
        if (c == '\xFF')
            c = 0;
    put(chunker, A, noBlank);
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A, noBlank.substr(0, 0x8000)}}));
    chunker.flush();
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A + 0x8000, noBlank.substr(0x8000)}}));
}

TEST(ImageChunkerTest, BlankRunAfterAFullChunkIsLeftOutToo) {
    ChunkRecorder recorder;
    ImageChunker chunker(0x8000, 44, recorder.consumer());
    // The first chunk stops at 0x8000 bytes, the next 100 bytes end at the blank run, and the 'e'
    // bytes begin at 0x8000 + 100 + 44.
    put(chunker, A, data(0x8000 + 100) + blank(44) + data(100, 'e'));
    chunker.flush();
    EXPECT_EQ(recorder.take(),
              (std::vector<Chunk>{{A, data(0x8000)}, {A + 0x8000, data(100)}, {A + 0x8000 + 144, data(100, 'e')}}));
}

TEST(ImageChunkerTest, PutAtAnotherAddressEndsThePendingChunk) {
    ChunkRecorder recorder;
    ImageChunker chunker(4096, 32, recorder.consumer());
    put(chunker, A, data(10));
    put(chunker, A + 10, data(5, 'x')); // continues
    EXPECT_TRUE(recorder.chunks.empty());
    // A + 100 is not A + 15, where the pending bytes end, so those 15 bytes go to the consumer
    // first.
    put(chunker, A + 100, data(7, 'y'));
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A, data(10) + data(5, 'x')}}));
    chunker.flush();
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A + 100, data(7, 'y')}}));
    chunker.flush();
    EXPECT_TRUE(recorder.take().empty()) << "nothing pending, nothing emitted";
}

TEST(ImageChunkerTest, BlankRunsAcrossPutsAndAtTheEnd) {
    ChunkRecorder recorder;
    ImageChunker chunker(4096, 16, recorder.consumer());
    // A run that only reaches the blank-run length with the second put.
    put(chunker, A, data(20) + blank(10));
    // The 10 blanks of the first put and these 6 make a run of 16. That is the blank-run length,
    // so data(20) is closed and the 'z' bytes start at A + 36. The last 15 blanks are one short
    // and stay in the chunk.
    put(chunker, A + 30, blank(6) + data(4, 'z') + blank(15));
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A, data(20)}}));
    chunker.flush();
    EXPECT_EQ(recorder.take(), (std::vector<Chunk>{{A + 36, data(4, 'z') + blank(15)}})) << "a short run at the end";
    put(chunker, A, blank(5000));
    chunker.flush();
    EXPECT_TRUE(recorder.take().empty()) << "nothing but blank";
}

TEST(ImageChunkerTest, ConsumerFailureStopsTheChunker) {
    int calls = 0;
    // Maximum 16 and 40 bytes: the first full chunk is accepted and the second gets 127. The put
    // returns that status, and the chunker keeps it for each later put and flush until reset.
    ImageChunker chunker(16, 4, [&](uint32_t, const Ref<SharedBytes>&) { return ++calls == 2 ? 127 : 110; });
    EXPECT_EQ(put(chunker, A, data(40)), 127);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(put(chunker, A + 40, data(40)), 127);
    EXPECT_EQ(chunker.flush(), 127);
    EXPECT_EQ(calls, 2) << "nothing more reaches the consumer";
    chunker.reset();
    EXPECT_EQ(put(chunker, A, data(4)), 110);
}

// For each parameter set in use, on data with blank runs of every length fed
// in random pieces: no chunk is longer than the maximum or holds a blank run,
// every chunk holds the image's bytes, and every byte left out is part of a
// blank run at least blankRun long.
TEST(ImageChunkerTest, ChunksCoverEverythingButLongBlankRuns) {
    struct Parameters {
        uint32_t maximum, blankRun;
    } parameterSets[] = {{0x8000, 44}, {4096, 16}, {4096, 32}, {64, 8}};
    for (const Parameters& p : parameterSets) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << p.maximum << "/" << p.blankRun << " seed " << seed);
            std::mt19937 random(seed);
            std::string image;
            while (image.size() < 200000) {
                // About a third of the pieces are shorter than 2 * blankRun, so there are runs
                // both under and over the blank-run length. The rest are up to 8999 bytes.
                // Neighbouring blank pieces join into longer runs.
                size_t length = random() % 3 == 0 ? random() % (2 * p.blankRun) : random() % 9000;
                image += random() % 2 ? blank(length) : qvtest::randomBytes(length, random());
            }
            ChunkRecorder recorder;
            ImageChunker chunker(p.maximum, p.blankRun, recorder.consumer());
            for (size_t offset = 0; offset < image.size();) {
                // Pieces of random size, zero included, so runs and chunks cross put boundaries.
                size_t piece = std::min<size_t>(image.size() - offset, random() % 20000);
                ASSERT_EQ(put(chunker, A + offset, image.substr(offset, piece)), 110);
                offset += piece;
            }
            ASSERT_EQ(chunker.flush(), 110);

            std::vector<bool> covered(image.size(), false);
            uint32_t previousEnd = A;
            for (const Chunk& chunk : recorder.chunks) {
                ASSERT_LE(chunk.bytes.size(), p.maximum);
                // No chunk holds blankRun blanks in a row.
                ASSERT_EQ(chunk.bytes.find(blank(p.blankRun)), std::string::npos);
                // Chunks must come in ascending address order and must not overlap, so each starts
                // at or after the end of the one before.
                ASSERT_GE(chunk.address, previousEnd) << "chunks come in address order";
                ASSERT_EQ(chunk.bytes, image.substr(chunk.address - A, chunk.bytes.size()));
                for (size_t i = 0; i < chunk.bytes.size(); ++i)
                    covered[chunk.address - A + i] = true;
                previousEnd = chunk.address + static_cast<uint32_t>(chunk.bytes.size());
            }
            for (size_t i = 0; i < image.size();) {
                if (covered[i]) {
                    ++i;
                    continue;
                }
                size_t end = i;
                while (end < image.size() && !covered[end])
                    ++end;
                // The uncovered stretch is blank and lies in a run long enough.
                ASSERT_EQ(image.substr(i, end - i), blank(end - i)) << "at " << i;
                // The run is widened over blank bytes that chunks do hold, since a chunk may keep
                // a few blanks at its edges. Example: with blankRun 16, a run of 20 whose last 3
                // sit in a chunk leaves 17 uncovered and still measures 20.
                size_t runStart = i, runEnd = end;
                while (runStart > 0 && image[runStart - 1] == '\xFF')
                    --runStart;
                while (runEnd < image.size() && image[runEnd] == '\xFF')
                    ++runEnd;
                ASSERT_GE(runEnd - runStart, p.blankRun) << "at " << i;
                i = end;
            }
        }
    }
}

} // namespace
