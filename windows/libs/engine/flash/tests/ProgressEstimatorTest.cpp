#include "engine/flash/EraseTicker.h"
#include "engine/flash/ProgressEstimator.h"

#include "utils/threads/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressEstimatorTest, PercentAndTimeLeftWithinAPhase) {
    ManualClock clock;
    ProgressEstimator estimator(clock);
    estimator.SetRange(0, 1000);
    EXPECT_EQ(estimator.Percent(), 0);
    EXPECT_EQ(estimator.SecondsLeft(), 1) << "nothing done yet";
    estimator.SetCurrent(100); // the time counts from the first step
    EXPECT_EQ(estimator.SecondsLeft(), -1) << "no time has passed to tell a pace";

    clock.Advance(10000);
    estimator.SetCurrent(500);
    EXPECT_EQ(estimator.Percent(), 50);
    EXPECT_EQ(estimator.SecondsLeft(), 10);
    clock.Advance(1); // a hair slower: 10.002 s, still 10
    EXPECT_EQ(estimator.SecondsLeft(), 10);
    clock.Advance(2000); // 12 s: one more than 10 would flicker back, two is taken
    EXPECT_EQ(estimator.SecondsLeft(), 12);

    // The erase took the first 5 percent; the transfer counts from its start.
    estimator.SetPhase(5);
    EXPECT_DOUBLE_EQ(5 + 500 * 95.0 / 1000, estimator.Percent());
    estimator.SetCurrent(2000);
    EXPECT_EQ(estimator.Percent(), 100) << "never past the end";
    estimator.SetRange(0x400000, 0x500000);
    estimator.SetCurrent(0x10);
    EXPECT_EQ(estimator.Percent(), 5) << "never below the start";
    estimator.SetRange(0, 0);
    EXPECT_EQ(estimator.Percent(), 100) << "an empty range is done";
}

TEST(ProgressEstimatorTest, EstimateOneAboveTheLastIsHeldBack) {
    ManualClock clock;
    ProgressEstimator estimator(clock);
    estimator.SetRange(0, 100);
    estimator.SetCurrent(1);
    clock.Advance(10000);
    estimator.SetCurrent(50);
    EXPECT_EQ(estimator.SecondsLeft(), 10);
    clock.Advance(1000); // 11 s for half: 11 left
    EXPECT_EQ(estimator.SecondsLeft(), 10);
    estimator.SetCurrent(99.9);
    EXPECT_EQ(estimator.SecondsLeft(), 1) << "less than a second, but not done";
    estimator.SetCurrent(100);
    EXPECT_EQ(estimator.SecondsLeft(), 0);
}

// What an erase shows while the station works: by the expected time of a
// unit where the descriptor gives one, else by what the units done took.
TEST(EraseTickerTest, FractionAndTimeLeftDuringAnErase) {
    struct Case {
        const char* what;
        uint64_t elapsedMs, lastStepMs;
        uint32_t done, total;
        uint64_t expectedUnitMs;
        double fraction;
        int secondsLeft;
    };
    const Case cases[] = {
        {"a chip erase starting", 0, 0, 0, 1, 8000, 0.0, 8},
        {"halfway by the clock", 4000, 0, 0, 1, 8000, 0.5, 4},
        {"overdue: short of the end, a second to go", 9000, 0, 0, 1, 8000, 0.99, 1},
        {"second of four chips", 40000, 32000, 1, 4, 32000, 0.3125, 88},
        {"nothing tells yet", 500, 0, 0, 8, 0, 0.0, -1},
        {"sectors tell by their pace", 2000, 2000, 2, 8, 0, 0.25, 6},
        {"done", 7000, 7000, 8, 8, 0, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EraseTicker::Estimate estimate =
            EraseTicker::EstimateAt(c.elapsedMs, c.lastStepMs, c.done, c.total, c.expectedUnitMs);
        EXPECT_NEAR(estimate.fraction, c.fraction, 1e-9);
        EXPECT_EQ(estimate.secondsLeft, c.secondsLeft);
    }
}

} // namespace
