/*
 * Checks ProgressEstimator against a ManualClock, whose time moves only when the test advances it,
 * so each percentage and seconds-left figure can be worked out by hand.
 */
#include "engine/content/ProgressEstimator.h"

#include "utils/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressEstimatorTest, PercentOfTheRangeAndTheSecondsLeft)
{
    ManualClock clock;
    ProgressEstimator progress(clock);
    progress.SetRange(1000, 3000);
    EXPECT_EQ(progress.Percent(), 0);
    EXPECT_EQ(progress.SecondsLeft(), 1) << "nothing done, nothing to go by";

    clock.Advance(60000); // waiting before the first step does not count
    progress.SetCurrent(1500);
    EXPECT_EQ(progress.Percent(), 25);
    clock.Advance(10000);
    progress.SetCurrent(2000);
    EXPECT_EQ(progress.Percent(), 50);
    // Timing starts at the first SetCurrent, but progress counts from the range start: 1000 of
    // 2000 done in 10 s leaves 1000 at the same rate, so 10 s.
    EXPECT_EQ(progress.SecondsLeft(), 10);
    clock.Advance(1000);
    EXPECT_EQ(progress.SecondsLeft(), 10) << "11 s is one above the last estimate: the figure does not flicker";
    clock.Advance(1000);
    // With 12 s elapsed and 1000 done, 12 s are left; that is two above the last figure of 10, so
    // the figure now moves.
    EXPECT_EQ(progress.SecondsLeft(), 12);
    progress.SetCurrent(5000);
    EXPECT_EQ(progress.Percent(), 100) << "never past the end";
    EXPECT_EQ(progress.SecondsLeft(), 0);
}

TEST(ProgressEstimatorTest, PhaseTakesTheRestOfTheBarAndRestartsTheTiming)
{
    ManualClock clock;
    ProgressEstimator progress(clock);
    progress.SetCurrent(1);
    clock.Advance(60000);
    progress.SetPhase(20);
    EXPECT_EQ(progress.Percent(), 20.8);
    clock.Advance(4000);
    progress.SetRange(0, 10);
    progress.SetCurrent(5); // half of the phase's 80 %
    EXPECT_EQ(progress.Percent(), 60);
    // 5 of 10 done in the 4 s since SetPhase leaves 5 more at the same rate, so 4 s.
    EXPECT_EQ(progress.SecondsLeft(), 4) << "timed from the phase's start, not the operation's";
}

TEST(ProgressEstimatorTest, EmptyRangeShowsNoProgress)
{
    ManualClock clock;
    ProgressEstimator progress(clock);
    progress.SetRange(7, 7);
    progress.SetCurrent(7);
    EXPECT_EQ(progress.Percent(), 0);
    EXPECT_EQ(progress.SecondsLeft(), 1);
}

} // namespace
