#include "engine/cartridge/ProgressEstimator.h"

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
}

} // namespace
