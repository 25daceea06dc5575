// The long diagnostics (/xdiag) through the engine against the station
// emulator at realistic timing, time-scaled so that a run takes seconds: how
// close the run comes to the time the emulator says the same station work
// takes, and how close the learned estimate's first prediction comes to the
// real rest of the next run.
//
// The engine gets a clock that runs as fast as the emulator (1 / scale): its
// power-cycle pause, its times and its estimate are then in the station's
// own seconds, as on hardware.
#include "EmulatedStation.h"
#include "IgnoringCallback.h"
#include "ShippedAppData.h"
#include "TemporaryFolder.h"

#include "engine/operations/CEngine.h"
#include "engine/operations/QVCommandLine.h"

#include "utils/config/config.h"
#include "utils/threads/Clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using WallClock = std::chrono::steady_clock;

// The diagnostics' pause with the cartridge switched off, in station time.
constexpr double kPowerOffSeconds = 3.0;

// A clock that runs 1 / scale times faster than the real one.
class ScaledClock : public Clock {
public:
    explicit ScaledClock(double scale) : m_scale(scale), m_start(WallClock::now()) {}
    uint64_t NowMs() override {
        const std::chrono::duration<double, std::milli> real = WallClock::now() - m_start;
        return 1000000 + static_cast<uint64_t>(real.count() / m_scale);
    }
    void SleepMs(unsigned long milliseconds) override {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds * m_scale));
    }

private:
    const double m_scale;
    const WallClock::time_point m_start;
};

// Stands in for the program: quiet mode asks nothing; notes the completion
// and the first estimate of the time left, with the (station) time it came.
class Observer : public qvtest::IgnoringCallback {
public:
    void Progress(const ProgressParams& progress) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_firstEstimate < 0 && progress.secondsRemaining > 0 && progress.percent < 100) {
            m_firstEstimate = progress.secondsRemaining;
            m_estimateAtMs = m_clock->NowMs();
        }
    }
    void CommandComplete(int result) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_result = result;
        m_endMs = m_clock->NowMs();
        m_done.notify_all();
    }
    static Observer& instance() {
        static Observer observer;
        return observer;
    }
    void reset(Clock& clock) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_clock = &clock;
        m_result = -1;
        m_firstEstimate = -1;
    }
    int wait() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_done.wait_for(guard, std::chrono::minutes(10), [this] { return m_result != -1; });
        return m_result;
    }
    // The first estimate (-1: none) and the station time the run then still took.
    std::pair<int, double> estimate() {
        std::lock_guard<std::mutex> guard(m_lock);
        return {m_firstEstimate, (m_endMs - m_estimateAtMs) / 1000.0};
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    Clock* m_clock = nullptr;
    int m_result = -1;
    int m_firstEstimate = -1;
    uint64_t m_estimateAtMs = 0;
    uint64_t m_endMs = 0;
};

// The shipped application data and an emulator at realistic timing.
class DiagBench {
public:
    DiagBench(const std::string& sample, double scale) : m_scale(scale) {
        UseShippedAppData(m_folder.Path());
        m_station.UseSample(sample);
        std::string error;
        m_ready = m_station.Start(error, {"--timing", "realistic", "--time-scale", std::to_string(scale)});
        QVCommandLine* commandLine = QVCommandLine::get();
        commandLine->runMode = QVCommandLine::Diag;
        commandLine->diagMode = QVCommandLine::LongDiag;
        commandLine->quietMode = true;
        commandLine->weblessMode = true; // no web here
    }
    bool Ready() const { return m_ready; }
    double Scale() const { return m_scale; }

    // One /xdiag; its result.
    int Run() {
        ScaledClock clock(m_scale);
        Observer::instance().reset(clock);
        CEngine engine(nullptr, QVCommandLine::get(), Observer::instance(), clock);
        engine.RunDiag();
        return Observer::instance().wait();
    }
    // The emulator's modelled station time so far, in seconds.
    double ModelledSeconds() {
        std::istringstream line(m_station.Process().Control("timing"));
        std::string word;
        while (line >> word)
            if (word.rfind("modelled-us=", 0) == 0)
                return std::stod(word.substr(12)) / 1e6;
        return -1;
    }

private:
    const double m_scale;
    qvtest::TemporaryFolder m_folder;
    qvstation::EmulatedStation m_station;
    bool m_ready = false;
};

// The run's wall time against the emulator's modelled time for the station
// work it did, plus the engine's own power-off pause, both scaled.
void LongDiagnostics(benchmark::State& state, const std::string& sample, double scale) {
    DiagBench bench(sample, scale);
    if (!bench.Ready()) {
        state.SkipWithError("the emulator did not start");
        return;
    }
    double wall = 0;
    double floor = 0;
    for (auto _ : state) {
        const double modelledBefore = bench.ModelledSeconds();
        const auto start = WallClock::now();
        if (bench.Run() != 110) {
            state.SkipWithError("the diagnostics failed");
            return;
        }
        const std::chrono::duration<double> took = WallClock::now() - start;
        wall += took.count();
        floor += (bench.ModelledSeconds() - modelledBefore + kPowerOffSeconds) * scale;
        state.SetIterationTime(took.count());
    }
    state.counters["modelled_s"] = floor / static_cast<double>(state.iterations());
    state.counters["ratio"] = wall / floor;
}

// A first run teaches the times; the second run's first estimate of the time
// left is compared with the station time the run then really took.
void EstimateOfTheSecondRun(benchmark::State& state, const std::string& sample, double scale) {
    DiagBench bench(sample, scale);
    if (!bench.Ready()) {
        state.SkipWithError("the emulator did not start");
        return;
    }
    double predicted = 0;
    double actual = 0;
    for (auto _ : state) {
        const auto start = WallClock::now();
        if (bench.Run() != 110 || bench.Run() != 110) {
            state.SkipWithError("the diagnostics failed");
            return;
        }
        const auto [estimate, rest] = Observer::instance().estimate();
        if (estimate < 0) {
            state.SkipWithError("the second run made no estimate");
            return;
        }
        predicted += estimate;
        actual += rest;
        state.SetIterationTime(std::chrono::duration<double>(WallClock::now() - start).count());
    }
    state.counters["predicted_s"] = predicted / static_cast<double>(state.iterations());
    state.counters["actual_s"] = actual / static_cast<double>(state.iterations());
    state.counters["ratio"] = predicted / actual;
}

BENCHMARK_CAPTURE(LongDiagnostics, Am29f040, std::string("am29f040"), 0.05)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LongDiagnostics, Am29f032bX4, std::string("am29f032b-x4"), 0.01)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(EstimateOfTheSecondRun, Am29f040, std::string("am29f040"), 0.05)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
