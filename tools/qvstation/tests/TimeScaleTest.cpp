// Realistic timing with a time scale: the modelled durations stay those of
// the datasheets, and the station reports them.
#include "StationFixture.h"

#include <cstdio>

namespace podlink_test {
namespace {

// Fields start at -1, so any value the station's reply leaves out stays -1 and fails the checks
// that read it.
struct Timing {
    long long modelled = -1;
    long long chip = -1;
    long long link = -1;
    double scale = -1;
};

Timing ParseTiming(const std::string& line) {
    Timing timing;
    // sscanf stops at the first text that does not match and leaves the later fields at -1; the
    // durations are in microseconds.
    std::sscanf(line.c_str(), "timing modelled-us=%lld chip-us=%lld link-us=%lld scale=%lf", &timing.modelled,
                &timing.chip, &timing.link, &timing.scale);
    return timing;
}

class TimeScaleTest : public StationTest {
protected:
    // Starts a USB station with one chip of the given model on chip select 5, powers the
    // cartridge, loads the sequences and erases the chip, then returns the station's timing
    // report.
    Timing EraseChip(const char* model, std::vector<std::string> options) {
        StartUsb(std::string("<chip cs=\"5\" model=\"") + model + "\" data=\"cs5.bin\"/>", std::move(options));
        auto link = OpenUsb();
        EXPECT_EQ(110, link->LinkSetCartPower(1));
        LoadSequences(*link, 5);
        EXPECT_EQ(110, link->LinkEraseChip());
        return ParseTiming(m_station.Control("timing"));
    }
};

TEST_F(TimeScaleTest, ScaledRealisticRunKeepsTheModelledDurations) {
    // 25 s of chip erase, waited as 25 ms.
    const Timing timing = EraseChip("AM29F016", {"--timing", "realistic", "--time-scale", "0.001"});
    EXPECT_EQ(25000000, timing.chip);
    EXPECT_GT(timing.link, 0);
    EXPECT_EQ(timing.chip + timing.link, timing.modelled);
    EXPECT_DOUBLE_EQ(0.001, timing.scale);
}

TEST_F(TimeScaleTest, FastRunStillCountsTheModelledTime) {
    const Timing timing = EraseChip("AM29F040", {});
    // 8000000 us is 8 s of modelled erase, counted even though this run gives no timing options.
    EXPECT_EQ(8000000, timing.chip);
    EXPECT_DOUBLE_EQ(0, timing.scale) << "nothing was waited";
}

} // namespace
} // namespace podlink_test
