// Diagnostics through the engine, as the program runs them: the shipped data
// folder passes them on every cartridge type, and a quit stops them at once,
// even in the middle of a long erase.
#include "CartridgeOperationFixture.h"
#include "Eventually.h"

#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"

#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include <chrono>
#include <filesystem>
#include <sstream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class EngineDiagnosticsTest : public CartridgeOperationTest {
protected:
    EngineDiagnosticsTest() {
        appData.write("control/diag.zpk", readWholeFile(std::string(QV_SOURCE_DIR) + "/data/control/diag.zpk"));
    }
    ~EngineDiagnosticsTest() override { LinkerType::Set(LinkerType::kNotSelected); }

    // Runs the diagnostics of the kind on a new engine; the result they
    // completed with (-1 when none came).
    int runDiag(QVCommandLine::DiagMode kind) {
        QVCommandLine::get()->diagMode = kind;
        makeEngine(QVCommandLine::Diag);
        const size_t before = completions().size();
        engine->RunDiag();
        std::vector<Received> done;
        Eventually(
            [&] {
                done = completions();
                return done.size() > before;
            },
            std::chrono::seconds(120));
        return done.size() > before ? done[before].number : -1;
    }

    std::vector<Received> completions() {
        std::vector<Received> found;
        for (const Received& m : recorder.messages())
            if (m.type == Message::CommandComplete)
                found.push_back(m);
        return found;
    }

    // The emulator's modelled chip time so far, in microseconds.
    long long chipTime() {
        std::istringstream line(station.Process().Control("timing"));
        std::string word;
        while (line >> word)
            if (word.rfind("chip-us=", 0) == 0)
                return std::stoll(word.substr(8));
        return -1;
    }
};

// What the program ships (settings, descriptors, the final write's image) is
// all a healthy station needs. The web test is left out (no web here); it
// never decides a run.
TEST_F(EngineDiagnosticsTest, ShippedDataPassesShortAndLongDiagnosticsOnEveryCartridgeType) {
    for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "tools/qvstation/cartridges")) {
        if (entry.path().extension() != ".xml")
            continue;
        const std::string sample = entry.path().stem().string();
        SCOPED_TRACE(sample);
        CartridgeStation cartridge;
        std::string error;
        ASSERT_TRUE(cartridge.start(sample, error)) << error;
        for (QVCommandLine::DiagMode kind : {QVCommandLine::ShortDiag, QVCommandLine::LongDiag}) {
            recorder.reset();
            QVCommandLine::get()->weblessMode = true;
            EXPECT_EQ(runDiag(kind), 110) << "kind " << static_cast<int>(kind);
            EXPECT_TRUE(errorReports().empty());
        }
        engine.reset();
        LinkerType::Set(LinkerType::kNotSelected);
    }
}

// A chip erase of the large cartridge takes seconds (3.2 s at a tenth of the
// real time, four chips in a row): a quit does not wait for it.
TEST_F(EngineDiagnosticsTest, QuitDuringEraseAllStopsWithinSeconds) {
    std::string error;
    station.UseSample("am29f032b-x4");
    ASSERT_TRUE(station.Start(error, {"--timing", "realistic", "--time-scale", "0.1"})) << error;
    CLogger log("QV2002.twx");
    log.LogTask()->SetQueueWait(20);
    QVCommandLine::get()->runMode = QVCommandLine::Dev; // section texts are shown
    QVCommandLine::get()->diagMode = QVCommandLine::ShortDiag;
    QVCommandLine::get()->weblessMode = true;
    engine = std::make_unique<CEngine>(&log, QVCommandLine::get(), RecordingCallback::instance(), clock);
    engine->RunDiag();
    ASSERT_TRUE(recorder.waitForText("--- Erasing ---"));
    const long long before = chipTime();
    ASSERT_TRUE(Eventually([&] { return chipTime() >= before + 32000000; })) << "a chip erase is under way";

    const auto quit = Clock::now();
    engine->QuitAppReq();
    ASSERT_TRUE(recorder.waitFor(Message::DoQuit));
    EXPECT_LT(Clock::now() - quit, std::chrono::seconds(5));
    ASSERT_EQ(completions().size(), 1u);
    EXPECT_EQ(completions()[0].number, 240);
    EXPECT_TRUE(errorReports().empty()) << "a quit is no failure";
    engine.reset();
    EngineLog::Set(nullptr);
    log.Shutdown();
}

} // namespace
} // namespace qvtest
