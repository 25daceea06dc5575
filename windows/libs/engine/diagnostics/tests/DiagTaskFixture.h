#pragma once

#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"
#include "engine/diagnostics/CDiagTask.h"
#include "engine/update/VersionCheck.h"

#include "CartridgeTestSupport.h"
#include "MinisignKeyPair.h"
#include "QvServerProcess.h"
#include "RecordingCallback.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include "utils/log/CLogger.h"
#include "utils/threads/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cartridgetest {

// The image the shipped settings write last, the note it carries on chip
// select 5 and the text of its last record.
extern const std::string kShippedImage;
extern const std::string kNoteSource;
extern const std::string kLastRecord;

// The log lines of the test's run, as the log's hook gets them.
class LogCapture {
public:
    static void Hook(char* text);
    static void Clear();
    static std::vector<std::string> Lines();

private:
    static inline std::mutex s_lock;
    static inline std::vector<std::string> s_lines;
};

bool Contains(const std::vector<std::string>& lines, const std::string& text);
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& text);
size_t CountOf(const std::vector<std::string>& lines, const std::string& text);

// What the final write leaves on the chip of chip select 5: the note at its
// start, the last record at 0x30000, nothing else.
void ExpectFinalImage(const std::vector<uint8_t>& chip);

// The diagnostics against the station emulator, with the shipped descriptors
// and diagnostics image, both success dialogs switched on, the log's lines
// captured and control lines sent to the emulator just before chosen tests.
class DiagTaskTest : public ::testing::Test {
protected:
    DiagTaskTest();
    void SetUp() override;
    void TearDown() override;

    // Every message passes here first, on the diagnostics' thread: a control
    // line meant for "just before test n" goes to the emulator when the
    // section text of test n arrives, so that it lands exactly there.
    class ControllingRecorder : public qvtest::RecordingCallback {
    public:
        explicit ControllingRecorder(DiagTaskTest& test) : m_test(test) {}

    protected:
        int record(const qvtest::Received& message) override;

    private:
        DiagTaskTest& m_test;
    };

    void Observe(const std::string& text);

    // Sends the control line once, just before test number of the list
    // (count tests long) starts for the list-th time.
    void Before(int test, int count, const std::string& line, int list = 1);

    // A case of its own in a table: no messages, log lines or task of the
    // case before.
    void NewCase();

    // The emulator the control lines go to (the fixture's unless told).
    void ControlLinesTo(qvstation::EmulatedStation& station) { m_station = &station; }

    bool Start(const std::string& sample, const std::vector<std::string>& extra = {});

    // Runs the diagnostics of the kind and returns the result they completed
    // with (-1 when none came).
    int Run(DiagMode kind);

    // The log lines so far, once the last run has written its last line.
    std::vector<std::string> LogLines();

    std::vector<qvtest::Received> Of(qvtest::Message type);
    std::vector<int> ErrorReports();

    // The settings name a version document on the server whose signed
    // manifest requires a newer version of the program. The user declines to fetch it, so no
    // browser opens; what was to run stops all the same.
    void RequireNewerVersion(qvserver::testing::QvServerProcess& server);
    static size_t RequestsOf(const qvserver::testing::QvServerProcess& server, const std::string& path);

    static long Setting(const char* key);

    CartridgeSettings settings;
    EmulatedCartridge cartridge;
    ControllingRecorder recorder{*this};
    ManualClock clock;
    Ref<EngineReporter> callback = Ref<EngineReporter>::Adopt(new EngineReporter(recorder, clock));
    std::unique_ptr<CLogger> log;
    std::unique_ptr<CDiagTask> task;
    // What the next task made by Run follows (Run sets the kind).
    CDiagTask::Settings diagSettings;
    // The version check the next task runs before its tests (none when null).
    std::unique_ptr<VersionCheck> versionCheck;

private:
    qvstation::EmulatedStation* m_station = &cartridge;
    struct Trigger {
        std::string line;
        int passes; // the text's arrivals until it fires
    };
    std::mutex m_triggerLock;
    std::map<std::string, Trigger> m_triggers;
    size_t m_runs = 0;
    // The maker's keys for RequireNewerVersion, trusted through QV_TRUSTED_KEYS.
    qvtest::MinisignKeyPair m_updateKeys;
    qvtest::TemporaryFolder m_trustedKeys;
    qvtest::ScopedEnvironment m_keysVariable{"QV_TRUSTED_KEYS"};
};

} // namespace cartridgetest
