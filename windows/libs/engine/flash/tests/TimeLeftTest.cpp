#include "engine/core/EngineReporter.h"
#include "engine/flash/TransferProgress.h"

#include "utils/threads/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What the window is told along a run, and when.
class ProgressWatch : public EngineCallback {
public:
    struct Shown {
        uint64_t atMs;
        int percent;
        int seconds;
    };

    explicit ProgressWatch(Clock& clock) : m_clock(clock) {}
    std::vector<Shown> shown;

    void Progress(const ProgressParams& progress) override {
        shown.push_back({m_clock.NowMs(), progress.percent, progress.secondsRemaining});
    }
    int ErrorReportScreen(const ErrorReportParams&) override { return 0; }
    int SuccessScreen(const DialogParams&) override { return 0; }
    int ConfirmScreen(const DialogParams&) override { return 0; }
    void SetLinkState(int) override {}
    void SetINetState(int) override {}
    void SetDataDir(int) override {}
    void SetProgressText(const std::string&) override {}
    void DoQuit() override {}
    void CommandComplete(int) override {}
    void CreateShortCut(const std::string&) override {}
    void RemoveShortCut() override {}

private:
    Clock& m_clock;
};

constexpr uint64_t kCartridgeBytes = 16 * 1024 * 1024;
constexpr uint32_t kBlock = 4096;

// One operation's timing, as the station and the server of a real run give
// it: an erase (0 for none), the station's time per byte, a read-back check
// every 256 KiB, and a download (bytes per second; 0 when the image is a
// file at hand) that began before the erase.
struct Timing {
    const char* what;
    uint64_t eraseMs;
    double stationUsPerByte;
    uint64_t checkMs;
    double downloadBytesPerSecond;
};

// Plays the operation on the settable clock through TransferProgress, the
// way the flash thread reports it, and returns the moment the last byte was
// done.
uint64_t play(const Timing& timing, ManualClock& clock, TransferProgress& progress) {
    const uint64_t start = clock.NowMs();
    auto arrived = [&] {
        // The download hands over whole 64 KiB stretches of records.
        const double bytes = timing.downloadBytesPerSecond * static_cast<double>(clock.NowMs() - start) / 1000;
        return std::min<uint64_t>(kCartridgeBytes, static_cast<uint64_t>(bytes) / 65536 * 65536);
    };
    progress.Begin(kCartridgeBytes);
    if (timing.downloadBytesPerSecond > 0)
        progress.SetSupply(arrived);
    for (uint64_t ms = 0; ms < timing.eraseMs; ms += 250) {
        progress.Erasing(static_cast<double>(ms) / static_cast<double>(timing.eraseMs));
        clock.Advance(std::min<uint64_t>(250, timing.eraseMs - ms));
    }
    if (timing.eraseMs > 0)
        progress.Erasing(1.0);
    const auto blockMs = static_cast<uint64_t>(timing.stationUsPerByte * kBlock / 1000);
    for (uint64_t done = 0; done < kCartridgeBytes; done += kBlock) {
        // A block that has not come yet is waited for.
        while (timing.downloadBytesPerSecond > 0 && arrived() < done + kBlock)
            clock.Advance(10);
        clock.Advance(blockMs + ((done + kBlock) % (256 * 1024) == 0 ? timing.checkMs : 0));
        progress.Queued(kBlock);
        progress.Done(kBlock);
    }
    progress.SetSupply(nullptr);
    return clock.NowMs();
}

// The percentages of the documentation's table, and one of its cells.
constexpr int kTabled[] = {10, 50, 90};
std::string figure(int shown, double trueSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%d / %.0f s | ", shown, trueSeconds);
    return text;
}

// Along a whole operation the time left the window shows is the time the
// rest of it takes: never 0 before the end (it says "done"), and close to
// the truth once a tenth is done, whichever side is slower.
TEST(TimeLeftTest, TheTimeShownFollowsTheWholeRemainingWork) {
    const Timing timings[] = {
        {"a burn from a file: a 2-chip erase, then the station's writes", 120000, 14, 150, 0},
        {"a web session whose download is the slower side", 120000, 14, 150, 30 * 1024},
        {"a web session whose station is the slower side", 120000, 14, 150, 512 * 1024},
        {"a save: reads only, no erase", 0, 6, 0, 0},
    };
    for (const Timing& timing : timings) {
        SCOPED_TRACE(timing.what);
        ManualClock clock;
        ProgressWatch window(clock);
        TransferProgress progress(Ref<EngineReporter>::Adopt(new EngineReporter(window, clock)), clock);
        const uint64_t end = play(timing, clock, progress);
        int checked = 0;
        double largestGap = 0;
        std::string figures;
        size_t next = 0; // of kTabled
        for (const ProgressWatch::Shown& shown : window.shown) {
            const double trueSeconds = static_cast<double>(end - shown.atMs) / 1000;
            if (shown.percent >= 10 && shown.percent < 100)
                largestGap = std::max(largestGap, std::abs(shown.seconds - trueSeconds));
            if (next < std::size(kTabled) && shown.percent >= kTabled[next]) {
                figures += figure(shown.seconds, trueSeconds);
                ++next;
            }
            SCOPED_TRACE(testing::Message() << "at " << shown.atMs / 1000.0 << " s, " << shown.percent << " %, "
                                            << shown.seconds << " s shown, " << trueSeconds << " s true");
            if (shown.percent < 98) {
                EXPECT_NE(shown.seconds, 0) << "nothing is done while so much remains";
            }
            if (shown.percent >= 10 && shown.percent < 100) {
                ++checked;
                EXPECT_NE(shown.seconds, -1);
                EXPECT_LE(std::abs(shown.seconds - trueSeconds), std::max(0.25 * trueSeconds, 5.0));
            }
        }
        EXPECT_GT(checked, 100) << "the window was told along the whole run";
        // The figures of the documentation's table.
        std::printf("| %s | %s%.0f s |\n", timing.what, figures.c_str(), largestGap);
        ASSERT_FALSE(window.shown.empty());
        EXPECT_EQ(window.shown.back().percent, 100);
        EXPECT_EQ(window.shown.back().seconds, 0);
    }
}

// Before anything tells the station's pace there is no time to show: the
// erase's own countdown is not the operation's.
TEST(TimeLeftTest, NothingIsShownBeforeTheFirstMeasurement) {
    ManualClock clock;
    ProgressWatch window(clock);
    TransferProgress progress(Ref<EngineReporter>::Adopt(new EngineReporter(window, clock)), clock);
    progress.Begin(kCartridgeBytes);
    progress.Erasing(0.5);
    clock.Advance(60000);
    progress.Erasing(1.0);
    clock.Advance(100);
    progress.Done(kBlock);
    ASSERT_EQ(window.shown.size(), 2u) << "the first block's report changes nothing shown";
    for (const ProgressWatch::Shown& shown : window.shown)
        EXPECT_EQ(shown.seconds, -1) << shown.percent << " %";
    clock.Advance(50);
    progress.Done(kBlock);
    ASSERT_EQ(window.shown.size(), 2u) << "throttled";
    clock.Advance(EngineReporter::kProgressIntervalMs);
    progress.Done(kBlock);
    ASSERT_EQ(window.shown.size(), 3u);
    // Two blocks in 383 ms: the 4093 blocks left take about 784 s.
    EXPECT_NEAR(window.shown.back().seconds, 784, 1);
}

} // namespace
