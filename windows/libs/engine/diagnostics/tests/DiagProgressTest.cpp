// The diagnostics' percentage and learned estimate of the time left, with a
// clock the test moves and settings of its own.
#include "engine/diagnostics/CDiagProgress.h"
#include "engine/station/FlashDescriptor.h"

#include "CartridgeTestSupport.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/threads/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace cartridgetest {
namespace {

// Passed as the station type to LoadTargets; it ends the key prefix as "-4", so learned times here
// sit under keys such as "diags-x-01-a4-4-000".
constexpr int kLinkerUsb = 4;
// Reset with false and this count stores under the "diags-x-" prefix; Reset with true and 15 uses
// "diags-" alone, as the last case of the learning test shows.
constexpr int kLongCount = 24;

// Only the manufacturer and part IDs are marked present, and the single sector list holds one
// entry {0, capacity}; that capacity is what an alias key such as "diags-x-80000" names in hex.
FlashDescriptor Chip(uint8_t manufacturer, uint8_t part, uint32_t capacity) {
    FlashDescriptor descriptor;
    descriptor.ids[kGetMfg].data = manufacturer;
    descriptor.ids[kGetPart].data = part;
    descriptor.idPresent[kGetMfg] = descriptor.idPresent[kGetPart] = 1;
    FlashSectorList list;
    list.sectors.push_back({0, capacity});
    descriptor.sectorLists.push_back(list);
    return descriptor;
}

// Learned times: test i ended at (i + 1) x step milliseconds.
std::string StoredTimes(const std::string& prefix, int count, long step) {
    std::string pairs;
    for (int index = 0; index < count; ++index) {
        char key[96];
        // The index is padded to three digits, so test 0 of prefix P is "P-000" and test 23 is
        // "P-023"; the value is (index + 1) x step, e.g. 24000 for the last of 24 with step 1000.
        std::snprintf(key, sizeof key, "%s-%03d", prefix.c_str(), index);
        pairs += "<nvPair><" + std::string(key) + ">" + std::to_string((index + 1) * step) + "</" + key + "></nvPair>";
    }
    return pairs;
}

long Setting(const std::string& key) {
    long value = -1;
    // Any result of getValue other than 110 gives -1, so an absent key and a stored -1 read alike;
    // the tests use -1 for nothing stored.
    return config::main().getValue(key.c_str(), value) == 110 ? value : -1;
}

class DiagProgressTest : public ::testing::Test {
protected:
    // Settings of their own; the old ones go first, so that the data folder
    // they name is given back before the new one is taken.
    void Use(const std::string& pairs) {
        settings.reset();
        settings = std::make_unique<CartridgeSettings>(pairs);
    }

    // A long list up to step, each test taking stepMs.
    void RunSteps(CDiagProgress& progress, int steps, uint64_t stepMs) { RunStepsFrom(progress, 1, steps, stepMs); }
    // Each step first moves the clock by stepMs, so step k ends k x stepMs after a Reset made at
    // the start; targets are loaded just before step 2 completes, and never when first is above 2.
    void RunStepsFrom(CDiagProgress& progress, int first, int last, uint64_t stepMs) {
        for (int step = first; step <= last; ++step) {
            clock.Advance(stepMs);
            if (step == 2) {
                progress.LoadTargets(am29f040, kLinkerUsb);
            }
            progress.CompleteStep(step);
        }
    }

    std::unique_ptr<CartridgeSettings> settings = std::make_unique<CartridgeSettings>();
    ManualClock clock;
    // Manufacturer 0x01 and part 0xA4 give the "01-a4" of every prefix below; its 0x80000 capacity
    // is the one the alias key names.
    const FlashDescriptor am29f040 = Chip(0x01, 0xA4, 0x80000);
};

TEST_F(DiagProgressTest, PercentFollowsTheTestsAndTheRunningTestsUnits) {
    struct Case {
        int count, step;
        uint64_t minorTotal, minor;
        int percent;
    } cases[] = {
        {24, 0, 0, 0, 0},      {24, 3, 10, 5, 14},                                             // 12.5 + 4 x 0.5
        {24, 3, 0, 0, 12},     {24, 23, 4, 4, 99}, {24, 24, 0, 0, 100}, {15, 1, 100, 100, 12}, // 6.7 + 6
        {15, 1, 100, 250, 12}, // minor never passes its total
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << "/" << c.step << " " << c.minor << "/" << c.minorTotal);
        // The percent is the completed tests' share plus the running test's share scaled by minor
        // over minorTotal: step 3 of 24 gives 12.5, minor 5 of 10 adds half of 4.17, making 14.58,
        // cut to 14; a total of 0 adds nothing.
        CDiagProgress progress(clock);
        progress.Reset(c.count == 15, c.count, 1, true);
        if (c.step > 0) {
            progress.CompleteStep(c.step);
        }
        progress.SetMinorTotal(c.minorTotal);
        progress.SetMinor(c.minor);
        EXPECT_EQ(progress.Percent(), c.percent);
    }
}

TEST_F(DiagProgressTest, KeyPrefixNamesTheChipTheListAndTheStation) {
    FlashDescriptor withSubParts = Chip(0x01, 0x7E, 0x400000);
    withSubParts.ids[kGetSubPart1].data = 0x22;
    withSubParts.ids[kGetSubPart2].data = 0x01;
    withSubParts.idPresent[kGetSubPart1] = withSubParts.idPresent[kGetSubPart2] = 1;
    // The "x" appears when the flag is true, IDs are two-digit lower-case hex, and sub-part IDs
    // follow the part when present; the type keeps only its low 8 bits, so 0x104 ends as "-4".
    EXPECT_EQ(CDiagProgress::PrefixFor(am29f040, true, 3), "diags-x-01-a4-3");
    EXPECT_EQ(CDiagProgress::PrefixFor(am29f040, false, 4), "diags-01-a4-4");
    EXPECT_EQ(CDiagProgress::PrefixFor(withSubParts, true, 4), "diags-x-01-7e-22-01-4");
    EXPECT_EQ(CDiagProgress::PrefixFor(am29f040, true, 0x104), "diags-x-01-a4-4") << "low 8 bits of the type";
}

TEST_F(DiagProgressTest, WithoutLearnedTimesOnlyThePercentMoves) {
    CDiagProgress progress(clock);
    progress.Reset(false, kLongCount, 1, true);
    RunSteps(progress, 5, 1000);
    EXPECT_FALSE(progress.TargetsLoaded());
    EXPECT_EQ(progress.SecondsLeft(), -1);
    // Five of 24 tests is 20.8 %, cut to 20; with no stored times the LoadTargets at step 2 loads
    // nothing and the estimate stays -1.
    EXPECT_EQ(progress.Percent(), 20);
}

TEST_F(DiagProgressTest, EstimateFollowsTheLearnedTimesAndThenThePace) {
    Use(StoredTimes("diags-x-01-a4-4", kLongCount, 1000)); // 24 s in all
    CDiagProgress progress(clock);
    progress.Reset(false, kLongCount, 1, true);
    EXPECT_EQ(progress.SecondsLeft(), -1) << "no test has ended";
    RunSteps(progress, 1, 1000);
    EXPECT_EQ(progress.SecondsLeft(), -1) << "the times are read after test 2";
    // Test 2 is done by hand so the estimate can be checked before LoadTargets; after it, 2 s of
    // run against 2 s learned leaves 24 - 2 = 22.
    clock.Advance(1000);
    progress.LoadTargets(am29f040, kLinkerUsb);
    progress.CompleteStep(2);
    ASSERT_TRUE(progress.TargetsLoaded());
    EXPECT_EQ(progress.Prefix(), "diags-x-01-a4-4");
    EXPECT_EQ(progress.SecondsLeft(), 22) << "on pace during the first 2 s: the ratio stays 1";

    progress.SetMinorTotal(10);
    progress.SetMinor(5); // half way through test 3, on pace
    clock.Advance(500);
    EXPECT_EQ(progress.SecondsLeft(), 21) << "21.5 s of the learned times are left";

    // Twice as slow as learned: the ratio moves towards 2 by 3 % of the gap
    // per half second, then by 7.5 % after ten seconds.
    clock.Advance(2500); // 5 s for 2.5 learned seconds
    progress.SetMinor(5);
    EXPECT_EQ(progress.SecondsLeft(), 22) << "21.5 x (1 + 0.03 x (2 - 1)) = 22.1";
    clock.Advance(400);
    EXPECT_EQ(progress.SecondsLeft(), 22) << "not again within 500 ms";
}

TEST_F(DiagProgressTest, RatioWaitsForTwoSecondsOfRunAndLearnedTime) {
    // Learned tests take 3 s each, 72 s in all; loading before test 1 lets the two-second rule be
    // seen from the start.
    Use(StoredTimes("diags-x-01-a4-4", kLongCount, 3000));
    CDiagProgress progress(clock);
    progress.Reset(false, kLongCount, 1, true);
    progress.LoadTargets(am29f040, kLinkerUsb);
    clock.Advance(1900); // far slower than 0 ms, but too early to judge
    progress.CompleteStep(1);
    progress.SetMinorTotal(100);
    progress.SetMinor(0);
    EXPECT_EQ(progress.SecondsLeft(), 69) << "72 s less the 3 s of test 1, ratio 1";
    clock.Advance(4100); // 6 s for 3 learned seconds
    EXPECT_EQ(progress.SecondsLeft(), 71) << "69 x 1.03";
}

TEST_F(DiagProgressTest, AChipWithoutTimesBorrowsThoseItsCapacityNames) {
    // The key names the capacity 0x80000 and its value is another chip's prefix, under which the
    // only stored times lie.
    Use("<nvPair><diags-x-80000>diags-x-bf-b7</diags-x-80000></nvPair>" +
        StoredTimes("diags-x-bf-b7-4", kLongCount, 1000));
    CDiagProgress progress(clock);
    progress.Reset(false, kLongCount, 1, true);
    RunSteps(progress, 2, 1000);
    EXPECT_TRUE(progress.TargetsLoaded());
    EXPECT_EQ(progress.Prefix(), "diags-x-01-a4-4") << "its own times are stored under its own name";
    EXPECT_EQ(progress.SecondsLeft(), 22);
}

TEST_F(DiagProgressTest, StoredTimesThatCannotBeRightCountAsNotLearned) {
    std::string decreasing = StoredTimes("diags-x-01-a4-4", kLongCount, 1000);
    // Test 4's 5000 becomes 500, below test 3's 4000, so the times no longer rise.
    decreasing.replace(decreasing.find(">5000<"), 6, ">500<");
    std::string negative = StoredTimes("diags-x-01-a4-4", kLongCount, 1000);
    // find hits the first ">1000<", which is test 0's value; the delimiters keep it from matching
    // ">10000<".
    negative.replace(negative.find(">1000<"), 6, ">-1<");
    const std::string cases[] = {
        StoredTimes("diags-x-01-a4-4", kLongCount - 1, 1000), // the last one missing
        decreasing,
        negative,
    };
    for (const std::string& stored : cases) {
        Use(stored);
        CDiagProgress progress(clock);
        progress.Reset(false, kLongCount, 1, true);
        RunSteps(progress, 2, 1000);
        EXPECT_FALSE(progress.TargetsLoaded());
        EXPECT_EQ(progress.SecondsLeft(), -1);
    }
}

// A first test that took no measurable time (a fast station) is stored as 0
// ms; the next run takes the times it stored.
TEST_F(DiagProgressTest, TimesLearnedWithAFirstTestOfNoTimeAreTakenByTheNextRun) {
    Use("");
    {
        CDiagProgress progress(clock);
        progress.Reset(false, kLongCount, 1, true);
        progress.LoadTargets(am29f040, kLinkerUsb);
        // The clock has not moved since Reset, so test 1 is recorded as 0 ms and each later test k
        // ends at (k - 1) s, 23 s for test 24.
        progress.CompleteStep(1); // 0 ms
        RunStepsFrom(progress, 2, kLongCount, 1000);
    }
    // The tracker stored its times when it went at the end of the block; the stored 0 must come
    // back as 0, not as the -1 of a missing key.
    ASSERT_EQ(Setting("diags-x-01-a4-4-000"), 0);
    CDiagProgress next(clock);
    next.Reset(false, kLongCount, 1, true);
    RunSteps(next, 2, 1000);
    EXPECT_TRUE(next.TargetsLoaded());
    EXPECT_EQ(next.SecondsLeft(), 22) << "23 s learned, 1 s of it by the end of test 2";
}

TEST_F(DiagProgressTest, OnlyACompletePassedListTeachesTimes) {
    struct Case {
        const char* name;
        int steps;
        bool failed;
        bool learn;
        bool stored;
    } cases[] = {
        {"complete and passed", kLongCount, false, true, true},
        {"cancelled before the last test", kLongCount - 1, false, true, false},
        {"a test failed", kLongCount, true, true, false},
        {"not asked to learn", kLongCount, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use("");
        {
            CDiagProgress progress(clock);
            // The last flag of Reset asks the tracker to learn; 24 steps of 250 ms store 250 for
            // test 0 and 6000 for test 23.
            progress.Reset(false, kLongCount, 1, c.learn);
            RunSteps(progress, c.steps, 250);
            if (c.failed) {
                progress.StepFailed();
            }
            progress.Reset(false, kLongCount, 1, true); // the next list stores the last one's times
        }
        EXPECT_EQ(Setting("diags-x-01-a4-4-000"), c.stored ? 250 : -1);
        EXPECT_EQ(Setting("diags-x-01-a4-4-023"), c.stored ? 24 * 250 : -1);
        // A case that stores nothing must also leave the settings unsaved.
        EXPECT_EQ(settings->SettingsSaved(), c.stored);
    }
    // The times of the last list are stored when the tracker goes.
    Use("");
    {
        CDiagProgress progress(clock);
        // A 15-test list with the first flag true stores under "diags-01-a4-4", without the "x";
        // 15 steps of 100 ms make 1500 for the last key.
        progress.Reset(true, 15, 1, true);
        RunSteps(progress, 15, 100);
    }
    EXPECT_EQ(Setting("diags-01-a4-4-014"), 1500);
}

} // namespace
} // namespace cartridgetest
