// The sink of a content download: it never makes the transfer wait for the
// session, yet hands every record over in order and holds no more than the
// record queue's bound in memory.
#include "ImageBuilder.h"
#include "ImageTestSupport.h"
#include "PeakMemory.h"
#include "TempAppData.h"

#include "engine/web/ContentStream.h"
#include "engine/web/RecordQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCs5 = 0x1400000;
constexpr uint32_t kRecordBytes = 0x8000;
constexpr uint64_t kQueueBound = 40000;

struct Received {
    std::vector<std::string> records;
    bool endRecord = false;
};

class ContentStreamTest : public ::testing::Test {
protected:
    ContentStreamTest() {
        for (uint32_t index = 0; index < 8; ++index)
            m_items.push_back({kCs5 + index * kRecordBytes, qvtest::content(kRecordBytes, index + 1)});
    }

    // Feeds the image in pieces as a transfer does, nobody taking records;
    // every piece must be taken at once.
    void transfer(ContentStream& stream, const std::string& image) {
        for (size_t at = 0; at < image.size(); at += 10000) {
            const size_t piece = std::min<size_t>(10000, image.size() - at);
            ASSERT_TRUE(stream.write(image.data() + at, piece, false)) << "at " << at;
            EXPECT_LE(m_queue.bytes(), kQueueBound + kRecordBytes) << "at " << at;
        }
        EXPECT_TRUE(stream.write(nullptr, 0, true));
    }

    // Takes records until the end record came, the queue is drained, or none
    // came for 10 s.
    std::future<Received> consume() {
        return std::async(std::launch::async, [this] {
            Received received;
            while (!received.endRecord) {
                Ref<ZPKRecord> record = m_queue.pop(10000);
                if (!record)
                    break;
                if (record->isEnd())
                    received.endRecord = true;
                else
                    received.records.emplace_back(reinterpret_cast<const char*>(record->data()->data()),
                                                  record->length);
            }
            return received;
        });
    }

    qvtest::TempAppData m_appData;
    std::vector<qvtest::ImageItem> m_items;
    RecordQueue m_queue{kQueueBound};
};

TEST_F(ContentStreamTest, SetsAsideWhatFindsTheQueueFullAndHandsItAllOverInOrder) {
    ContentStream stream(m_queue, nullptr, {});
    transfer(stream, qvtest::zpk2Image(m_items));
    auto received = consume();
    EXPECT_EQ(stream.drain(), 110);
    EXPECT_EQ(stream.finish(), 110);
    const Received got = received.get();
    EXPECT_TRUE(got.endRecord);
    ASSERT_EQ(got.records.size(), m_items.size());
    for (size_t index = 0; index < m_items.size(); ++index)
        EXPECT_TRUE(got.records[index] == m_items[index].bytes) << "record " << index;
}

TEST_F(ContentStreamTest, ABreakInTheSetAsidePartIsFoundWhenItIsParsed) {
    std::string image = qvtest::zpk2Image(m_items);
    // The stored length of the last record no longer matches its length.
    image[268 + 7 * (48 + kRecordBytes) + 16] ^= 0x01;
    ContentStream stream(m_queue, nullptr, {});
    transfer(stream, image);
    auto received = consume();
    EXPECT_EQ(stream.drain(), 115);
    EXPECT_EQ(stream.finish(), 115);
    m_queue.close(); // as the download does when it ends
    EXPECT_FALSE(received.get().endRecord);
}

// A server that runs far ahead of the cartridge fills no disk: past the
// limit the transfer is refused.
TEST_F(ContentStreamTest, RefusesToSetAsideMoreThanItsLimit) {
    ContentStream stream(m_queue, nullptr, {}, 3 * kRecordBytes);
    const std::string image = qvtest::zpk2Image(m_items);
    size_t taken = 0;
    while (taken < image.size() &&
           stream.write(image.data() + taken, std::min<size_t>(10000, image.size() - taken), false))
        taken += 10000;
    EXPECT_LT(taken, image.size()) << "the transfer was never refused";
    EXPECT_GE(taken, 3 * kRecordBytes) << "refused before the limit";
}

TEST_F(ContentStreamTest, DrainEndsWhenTheQueueIsClosedOrAStopIsAsked) {
    bool stop = false;
    ContentStream stream(m_queue, nullptr, [&stop] { return stop; });
    transfer(stream, qvtest::zpk2Image(m_items));
    m_queue.close();
    EXPECT_EQ(stream.drain(), 240);
    stop = true;
    EXPECT_FALSE(stream.write("x", 1, false)) << "a stopped transfer takes nothing more";
    EXPECT_EQ(stream.drain(), 240);
}

// Records of 4 MiB of zeros, 4 KiB each on the wire, that nobody takes: the
// queue counts what they inflate to, so it takes one and the rest wait on the
// disk, and no record keeps what it inflated to while it waits.
TEST_F(ContentStreamTest, ACompressedBombCostsWhatItIsNotWhatItInflatesTo) {
    RecordQueue queue; // the sessions' bound, 4 MiB
    ContentStream stream(queue, nullptr, {});
    const std::string bomb = qvtest::zeroBomb(kCs5, 0x400000, 100);
    ASSERT_LT(bomb.size(), 1024u * 1024) << "each record is small on the wire";
    const qvtest::PeakMemory memory;
    for (size_t at = 0; at < bomb.size(); at += 16384)
        ASSERT_TRUE(stream.write(bomb.data() + at, std::min<size_t>(16384, bomb.size() - at), false)) << at;
    EXPECT_EQ(queue.bytes(), 0x400000u) << "one record: what it inflates to fills the queue";
    EXPECT_LT(memory.RiseMiB(), 16) << "100 records would inflate to 400 MiB";
    Ref<ZPKRecord> first = queue.pop(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data()->size(), 0x400000u) << "a popped record still inflates whole";
}

// A record is held to what the cartridge map can hold from its address
// (chip selects 0 to 2 run on from one to the next, chip select 5 stands
// alone); one that runs past it is refused before any of its data is taken.
TEST_F(ContentStreamTest, ARecordThatWouldWritePastTheCartridgeMapIsRefusedAtItsHeader) {
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t length;
        int result;
    } cases[] = {
        {"AllOfChipSelect5", kCs5, 0x400000, 110}, {"ChipSelects0To2", 0, 0xC00000, 110},
        {"PastChipSelect5", kCs5, 0x400001, 115},  {"PastChipSelect2", 0x800000, 0x400001, 115},
        {"SixteenMiBAtZero", 0, 0x1000000, 115},   {"OutsideTheMap", 0x1000000, 1, 115},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordQueue queue;
        int begun = 0;
        ContentStream stream(queue, nullptr, {});
        stream.onFirstRecord([&begun] { ++begun; });
        const std::string header =
            qvtest::zpk2FileHeader() +
            qvtest::zpk2RecordHeader(ZPKRecord::CompressedData, test.address, test.length, 16384);
        EXPECT_EQ(stream.write(header.data(), header.size(), false), test.result == 110);
        EXPECT_EQ(stream.finish(), test.result == 110 ? 116 : 115) << "116: the data is still to come";
        EXPECT_EQ(begun, test.result == 110 ? 1 : 0) << "the image begins with its first accepted record";
        EXPECT_EQ(queue.bytes(), 0u);
    }
}

} // namespace
