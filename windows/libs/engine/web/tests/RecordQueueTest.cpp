// The record queue between the download and the session: order, its bound
// in bytes, and a close that lets a waiting download go.
#include "engine/web/RecordQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

// The buffer's size is what the queue counts in bytes(): records of 10 and 20 make 30.
Ref<ZPKRecord> record(uint32_t address, size_t size) {
    return ZPKRecord::CreateRaw(address, SharedBytes::Create(size));
}

TEST(RecordQueueTest, HandsRecordsOverInOrder) {
    RecordQueue queue;
    // Called with 0 on an empty queue, pop returns a null record instead of holding the test.
    EXPECT_FALSE(queue.pop(0));
    ASSERT_TRUE(queue.push(record(1, 10)));
    ASSERT_TRUE(queue.push(record(2, 20)));
    EXPECT_EQ(queue.bytes(), 30u);
    EXPECT_EQ(queue.pop(0)->address, 1u);
    EXPECT_EQ(queue.pop(0)->address, 2u);
    EXPECT_EQ(queue.bytes(), 0u);
}

TEST(RecordQueueTest, APushWaitsWhileTheQueueIsFull) {
    RecordQueue queue(100);
    // The bound is 100 bytes, yet a 150-byte record still goes into the empty queue. The next push
    // then blocks, and the 100 ms timeout shows it is still waiting until pop frees the space.
    ASSERT_TRUE(queue.push(record(1, 150))) << "an empty queue takes a record of any size";
    auto waiting = std::async(std::launch::async, [&] { return queue.push(record(2, 10)); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(queue.pop(0)->address, 1u);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(queue.pop(1000)->address, 2u);
}

TEST(RecordQueueTest, CloseLetsAWaitingPushGoAndKeepsWhatIsQueued) {
    RecordQueue queue(100);
    ASSERT_TRUE(queue.push(record(1, 100)));
    auto waiting = std::async(std::launch::async, [&] { return queue.push(record(2, 10)); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // After close the blocked push returns false, and so does every later push. Records already
    // queued still pop in order, and then pop yields null.
    queue.close();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(queue.push(record(3, 1)));
    EXPECT_EQ(queue.pop(0)->address, 1u);
    EXPECT_FALSE(queue.pop(0));
}

} // namespace
