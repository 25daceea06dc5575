#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"
#include "engine/core/WebUse.h"
#include "engine/diagnostics/DiagMode.h"
#include "engine/diagnostics/DiagTests.h"
#include "engine/station/CLinker.h"
#include "engine/station/StationSettings.h"

#include "utils/threads/CMREvent.h"
#include "utils/threads/CThreadingObject.h"

#include <atomic>
#include <functional>
#include <memory>

class CDiagProgress;
class Clock;
class VersionCheck;

// The diagnostics ("Diags"): tests the station and one chip select of the
// cartridge end to end on a linker of its own (the flash work queue is not
// used), in a short list of 15 tests or a long one of 24, once or repeated
// until a test fails (the run's DiagMode), and writes a known image last.
// A failed test is offered for retry, which reconnects and starts the list
// again; a run that passes is announced and marks the installation as working
// ("successful-installation-flag"). The result is sent with CommandComplete.
//
// Requests come from the engine task on the program's main thread; the run
// and every callback happen on the task's own thread.
class QV_ENGINE_API CDiagTask : public CThreadingObject, private DiagTestHost {
public:
    // What the run asked for that the diagnostics follow.
    struct Settings {
        DiagMode mode = DiagMode::ShortDiag;
        // The chip select under test (the primary) and the descriptors that
        // discovery takes.
        StationSettings station;
        // Without the web the connection test is skipped and a passed run
        // shows no success dialog.
        WebUse web = WebUse::Allowed;
        // The final write goes by what changed ("change-only-write").
        bool changeOnly = true;
    };

    enum Test {
        PowerOn,
        InitChipSelect,
        PresenceAndPower,
        SegmentBoundaries,
        PatternWriteKey1,
        PatternVerify,
        PatternWriteKey2,
        LowPowerThreshold,
        PowerCycle,
        ErasePageZero,
        RandomBlock,
        EraseAll,
        VerifyBlank,
        DataBus,
        AddressBus,
        PageMap,
        BlockWrite,
        WebConnection,
        FinalWrite,
    };

    // versionCheck runs before the tests, unforced (none when null); it must
    // outlive the task. clock times the estimate and the power cycle's pause;
    // factory makes the linker's devices (the device libraries' own by
    // default).
    CDiagTask(Ref<EngineReporter> callback, Clock& clock, Settings settings, VersionCheck* versionCheck);
    CDiagTask(Ref<EngineReporter> callback, Clock& clock, Settings settings, VersionCheck* versionCheck,
              CLinker::DeviceFactory factory);
    // Stops the run (waiting 25 s, and longer while the thread still runs:
    // the task is never destroyed under it) and stores what the estimate
    // learned.
    ~CDiagTask() override;

    // Starts a run. False when one is running (it reports its own completion)
    // or the thread could not be made (StatusCode says which).
    bool Start();
    // Section texts ("--- Setup ---") go to the progress text; off unless set.
    void SetShowTexts(bool show) { m_showTexts = show; }
    // Also ends the station's waits at once: a request in flight (a chip
    // erase takes up to minutes) ends with 240.
    void ShutdownThread(unsigned long timeoutMs) override;

    // The test lists, in order.
    static const std::vector<Test>& ShortList();
    static const std::vector<Test>& LongList();

    unsigned long Task(void* parameter) override;

private:
    int RunThreadBody();
    int Initialise();
    void ShutDownLinker();
    int RunDiagnostics();
    int WithRetry(const std::function<int32_t()>& attempt, int reportAs = 110);
    int Connect();
    int RunList(bool longList);
    int RunTest(Test test, bool longList);
    int FailedTestCode(int result);
    int Reconnect();
    void ReportProgress();
    void AnnounceSuccess();
    bool QuitSignalled() const;

    // DiagTestHost
    void SetMinorTotal(uint64_t total) override;
    int SetMinor(uint64_t done) override;
    void SectionText(const char* text) override;
    int Wait(unsigned long milliseconds) override;
    bool StopRequested() override;

    Ref<EngineReporter> m_callback;
    Clock& m_clock;
    const Settings m_settings;
    VersionCheck* const m_versionCheck;
    CLinker::DeviceFactory m_factory;
    std::atomic<bool> m_showTexts{false};
    bool m_webTested = false;
    // Set once the run has sent its completion: a new request may then
    // replace the ending thread.
    std::atomic<bool> m_reported{true};
    std::unique_ptr<CLinker> m_linker;
    std::unique_ptr<DiagTests> m_tests;
    std::unique_ptr<CDiagProgress> m_progress;
    // Signalled by ShutdownThread; the linker's device gives up its waits then.
    CMREvent m_stop;
};
