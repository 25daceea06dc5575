/*
 * Checks how long a Pacer at a given byte rate asks the sender to wait, counted from the offset
 * and time of its last Restart, and how large a piece it sends at a time.
 */
#include "Pacer.h"

#include <gtest/gtest.h>

#include <limits>

using qvserver::Pacer;
using std::chrono::milliseconds;

TEST(Pacer, WaitsUntilTheRateAllowsTheNextBytes) {
    const Pacer::Clock::time_point start{std::chrono::hours(1)};
    Pacer pacer(1000); // bytes per second
    pacer.Restart(0, start);
    struct Case {
        std::uint64_t offsetAfter;
        milliseconds elapsed;
        milliseconds wait;
    };
    // At 1000 bytes per second, 500 bytes take 500 ms, so the wait is 500 ms at once, 300 ms after
    // 200 ms and none after 900 ms; 2000 bytes need 2000 ms, which leaves 1100 after 900 ms.
    const Case cases[] = {
        {0, milliseconds(0), milliseconds(0)},         {500, milliseconds(0), milliseconds(500)},
        {500, milliseconds(200), milliseconds(300)},   {500, milliseconds(900), milliseconds(0)},
        {2000, milliseconds(900), milliseconds(1100)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.offsetAfter);
        EXPECT_EQ(pacer.WaitBefore(test.offsetAfter, start + test.elapsed), test.wait);
    }

    // After a pause of 10 s the rate counts from there: no rush to catch up.
    pacer.Restart(5000, start + std::chrono::seconds(20));
    // Only the 100 bytes past the new start offset count, which gives 100 ms at 1000 bytes per
    // second.
    EXPECT_EQ(pacer.WaitBefore(5100, start + std::chrono::seconds(20)), milliseconds(100));

    EXPECT_EQ(pacer.WaitBefore(std::numeric_limits<std::uint64_t>::max(), start + std::chrono::seconds(20)),
              std::chrono::hours(24))
        << "an absurd offset waits a bounded time";
}

TEST(Pacer, SendsPiecesOfATwentiethOfASecond) {
    // A twentieth of the rate: 1000 / 20 gives 50, 10 / 20 is raised to at least one byte, and 1e9
    // / 20 is held to 64 KiB.
    EXPECT_EQ(Pacer(1000).PieceSize(), 50u);
    EXPECT_EQ(Pacer(10).PieceSize(), 1u);
    EXPECT_EQ(Pacer(1'000'000'000).PieceSize(), 64u * 1024);
}
