#include "engine/diagnostics/CDiagTask.h"

#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"
#include "engine/diagnostics/CDiagProgress.h"
#include "engine/update/VersionCheck.h"

#include "podlink/LinkerTypes.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/log/CLogger.h"
#include "utils/threads/Clock.h"

#include <algorithm>

namespace {

constexpr unsigned long kNoLimit = 0xFFFFFFFFul;
// How long destroying the task waits for its thread before saying so.
constexpr unsigned long kShutdownLimitMs = 25000;
// How often a wait looks whether the run was asked to stop.
constexpr unsigned long kWaitSliceMs = 50;

// The link states and data directions the testing screen shows.
constexpr int kLinkIdle = 0;
constexpr int kLinkConnected = 1;
constexpr int kLinkReady = 2;
constexpr int kLinkWorking = 3;
constexpr int kDirectionNone = 0;
constexpr int kDirectionTesting = 1;

// The success dialogs: the first passed run announces a working installation,
// later ones the passed tests.
constexpr int kInstallDialog = 0;
constexpr int kDiagDialog = 1;

bool LongKind(DiagMode mode) {
    return mode == DiagMode::LongDiag || mode == DiagMode::LoopingLongDiag;
}

bool LoopingKind(DiagMode mode) {
    return mode == DiagMode::LoopingLongDiag || mode == DiagMode::LoopingShortDiag;
}

bool KnownChipSelect(int chipSelect) {
    return chipSelect == 0 || chipSelect == 1 || chipSelect == 2 || chipSelect == 5;
}

} // namespace

const std::vector<CDiagTask::Test>& CDiagTask::ShortList() {
    static const std::vector<Test> list = {
        PowerOn,       InitChipSelect,   PresenceAndPower,  SegmentBoundaries, PatternWriteKey1,
        PatternVerify, PatternWriteKey2, LowPowerThreshold, PatternVerify,     PowerCycle,
        ErasePageZero, RandomBlock,      EraseAll,          WebConnection,     FinalWrite,
    };
    return list;
}

const std::vector<CDiagTask::Test>& CDiagTask::LongList() {
    static const std::vector<Test> list = {
        PowerOn,          InitChipSelect,    PresenceAndPower, SegmentBoundaries, PatternWriteKey1, PatternVerify,
        PatternWriteKey2, LowPowerThreshold, PatternVerify,    PowerCycle,        EraseAll,         VerifyBlank,
        DataBus,          ErasePageZero,     RandomBlock,      EraseAll,          AddressBus,       EraseAll,
        PageMap,          EraseAll,          BlockWrite,       EraseAll,          WebConnection,    FinalWrite,
    };
    return list;
}

CDiagTask::CDiagTask(Ref<EngineReporter> callback, Clock& clock, Settings settings, VersionCheck* versionCheck)
    : CDiagTask(std::move(callback), clock, settings, versionCheck, CLinker::DeviceLibraries()) {}

CDiagTask::CDiagTask(Ref<EngineReporter> callback, Clock& clock, Settings settings, VersionCheck* versionCheck,
                     CLinker::DeviceFactory factory)
    : CThreadingObject(nullptr, const_cast<char*>("Diags"), normalPriority),
      m_callback(std::move(callback)),
      m_clock(clock),
      m_settings(settings),
      m_versionCheck(versionCheck),
      m_factory(std::move(factory)) {}

CDiagTask::~CDiagTask() {
    ShutdownThread(kShutdownLimitMs);
    if (Running()) {
        // The thread still uses this object: wait for it rather than pull
        // the task away under it.
        EngineLog::Message("Diagnostics still stopping after %lu ms; waiting for them", kShutdownLimitMs);
        ShutdownThread(kNoLimit);
    }
    m_progress.reset();
}

bool CDiagTask::Start() {
    if (Running()) {
        if (!m_reported) {
            return false;
        }
        // The last run has reported completion and its thread is only
        // returning: a new request right after it must not be lost.
        ShutdownThread(kNoLimit);
    }
    m_stop.Reset();
    m_reported = false;
    return Run();
}

// The image operations stop at their next safe point and let a station
// request finish; the diagnostics leave a station that is only being tested
// at once, even in the middle of an erase.
void CDiagTask::ShutdownThread(unsigned long timeoutMs) {
    m_stop.Signal();
    CThreadingObject::ShutdownThread(timeoutMs);
}

unsigned long CDiagTask::Task(void*) {
    EngineLog::Message("*** Diagnostics Engine Starting ***");
    const int result = RunThreadBody();
    m_reported = true;
    m_callback->CommandComplete(result);
    EngineLog::Message("*** Diagnostics Engine Stopping ***");
    return static_cast<unsigned long>(result);
}

bool CDiagTask::QuitSignalled() const {
    CLogger* log = EngineLog::Get();
    return log != nullptr && log->LinkerSignal().IsSignalled(0);
}

// A quit signals the log's linker signal before it stops the tasks one by
// one: the run stops at the signal, not only at its own shutdown request.
bool CDiagTask::StopRequested() {
    return ShutdownRequested() || QuitSignalled();
}

int CDiagTask::RunThreadBody() {
    m_webTested = false;
    if (m_versionCheck) {
        const VersionCheck::Outcome check = m_versionCheck->Run(*m_callback, false, [this] { return StopRequested(); });
        if (check.stop) {
            // The tests did not run: the run must not look passed.
            EngineLog::Message("Diagnostics not run: a newer version of the program is required");
            return check.result;
        }
    }
    if (StopRequested()) {
        return Status::Stopped;
    }
    int result = WithRetry([this] { return Initialise(); });
    if (result == Status::Success) {
        m_callback->SetINetState(EngineCallback::kInternetIdle);
        m_callback->SetLinkState(kLinkIdle);
        SectionText("--- starting ---");
        result = RunDiagnostics();
        m_callback->SetLinkState(kLinkReady);
    }
    ShutDownLinker();
    if (result == Status::Success) {
        AnnounceSuccess();
    }
    return result;
}

int CDiagTask::Initialise() {
    EngineLog::Status("DiagInitialize");
    if (CLogger* log = EngineLog::Get()) {
        log->SetDebugLevel(0);
    }
    m_tests.reset();
    m_linker = std::make_unique<CLinker>(EngineLog::Get(), m_factory);
    m_linker->AbandonWaitsOn(&m_stop);
    m_linker->SetLeastRelease(m_settings.station.leastRelease);
    DiagTestHost& host = *this;
    m_tests = std::make_unique<DiagTests>(*m_linker, host, m_settings.web);
    m_callback->SetINetState(1);
    EngineLog::Message("DiagInitialize Sucess");
    return Status::Success;
}

void CDiagTask::ShutDownLinker() {
    EngineLog::Status("Diag Shut Down");
    if (m_linker) {
        m_linker->Close(CLinker::KeepCartridge::No);
    }
    m_tests.reset();
    m_linker.reset();
}

// Runs attempt until it succeeds, the run is asked to stop (240), or the user
// declines to retry; the failure is reported as itself, or as reportAs when
// that is given.
int CDiagTask::WithRetry(const std::function<int32_t()>& attempt, int reportAs) {
    for (;;) {
        const int32_t status = attempt();
        if (status == Status::Success) {
            return status;
        }
        if (status == Status::Stopped || StopRequested()) {
            return Status::Stopped;
        }
        const int reported = reportAs != Status::Success ? reportAs : status;
        if (m_callback->ErrorReportScreen(reported, 0) != 1) {
            return reported;
        }
    }
}

int CDiagTask::Connect() {
    return WithRetry([this] { return m_linker->Connect(this, m_callback.get()); });
}

int CDiagTask::RunDiagnostics() {
    const int chipSelect = m_settings.station.primaryChipSelect;
    int result = Connect();
    if (result != Status::Success) {
        if (result != Status::Stopped) {
            EngineLog::Message("\nDiagnostic test canceled!\n");
        }
        return result;
    }
    m_callback->SetLinkState(kLinkConnected);
    if (!KnownChipSelect(chipSelect)) {
        EngineLog::Message("Error Unknown Chip Select (%d)", chipSelect);
        result = Status::DiagSetupFailed;
        // Shown like every failure; a retry could not change the command line.
        m_callback->ErrorReportScreen(result, 0);
    } else {
        m_tests->SetChipSelect(static_cast<uint16_t>(chipSelect));
        do {
            result = RunList(LongKind(m_settings.mode));
        } while (result == Status::Success && LoopingKind(m_settings.mode));
        if (result == Status::Stopped) {
            return result;
        }
    }
    EngineLog::Message(result == Status::Success ? "\nDiagnostic test completed successfully!\n"
                                                 : "\nDiagnostic test failed!\n");
    return result;
}

// The code a failed test is reported with: a cartridge pulled out during the
// test is named as such, whatever the test saw.
int CDiagTask::FailedTestCode(int result) {
    const CartridgePresence presence = m_linker->Presence();
    if (CLinker::Accepted(presence.status) && !presence.present) {
        return Status::CartridgeRemoved;
    }
    return result;
}

// After a failed test the station is opened afresh; a station that cannot
// be found again is reported as such.
int CDiagTask::Reconnect() {
    m_linker->Close(CLinker::KeepCartridge::No);
    return WithRetry([this] { return m_linker->Connect(this, m_callback.get()); }, Status::NoStation);
}

int CDiagTask::RunList(bool longList) {
    SectionText("--- Setup ---");
    int result = WithRetry([this] { return m_linker->SetMode(podlink::kModeErasing); });
    if (result != Status::Success) {
        return result;
    }
    const std::vector<Test>& tests = longList ? LongList() : ShortList();
    const int count = static_cast<int>(tests.size());
    if (!m_progress) {
        m_progress = std::make_unique<CDiagProgress>(m_clock);
    }
    for (int step = 1; step <= count;) {
        if (step == 1) {
            m_progress->Reset(!longList, count, 1, true);
            ReportProgress();
            m_callback->SetDataDir(kDirectionTesting);
        }
        char title[48];
        std::snprintf(title, sizeof title, "--- Test %d / %d ---", step, count);
        EngineLog::Status("%s", title);
        SectionText(title);
        m_callback->SetLinkState(kLinkWorking);
        result = RunTest(tests[static_cast<size_t>(step - 1)], longList);
        if (step == 2 && result == Status::Success && m_linker->Descriptor() != nullptr) {
            m_progress->LoadTargets(*m_linker->Descriptor(), LinkerType::Get());
        }
        if (result == Status::Stopped || StopRequested()) {
            return Status::Stopped;
        }
        m_callback->SetLinkState(kLinkReady);
        if (result != Status::Success) {
            m_progress->StepFailed();
        }
        m_progress->CompleteStep(step);
        ReportProgress();
        if (result == Status::Success) {
            ++step;
            continue;
        }
        result = FailedTestCode(result);
        m_linker->SetMode(podlink::kModeFailed);
        if (m_callback->ErrorReportScreen(result, 0) != 1) {
            m_callback->SetDataDir(kDirectionNone);
            return result;
        }
        if (const int reconnected = Reconnect(); reconnected != Status::Success) {
            m_callback->SetDataDir(kDirectionNone);
            return reconnected;
        }
        step = 1;
    }
    m_callback->Progress(0, 100, 0);
    m_callback->SetDataDir(kDirectionNone);
    return Status::Success;
}

int CDiagTask::RunTest(Test test, bool longList) {
    DiagTests& tests = *m_tests;
    switch (test) {
    case PowerOn:
        return tests.PowerOn();
    case InitChipSelect:
        return tests.InitChipSelect();
    case PresenceAndPower:
        return tests.CheckPresenceAndPower();
    case SegmentBoundaries:
        return tests.CheckSegmentBoundaries(longList ? DiagTests::BoundaryChecks::Full
                                                     : DiagTests::BoundaryChecks::OverlapsOnly);
    case PatternWriteKey1:
        return tests.WritePattern(1);
    case PatternVerify:
        return tests.VerifyPattern();
    case PatternWriteKey2:
        return tests.WritePattern(2);
    case LowPowerThreshold:
        return tests.SetLowPowerThreshold();
    case PowerCycle:
        return tests.CyclePower();
    case ErasePageZero:
        return tests.ErasePageZero();
    case RandomBlock:
        return tests.CheckRandomBlock();
    case EraseAll:
        return tests.EraseAll();
    case VerifyBlank:
        return tests.VerifyBlank();
    case DataBus:
        return tests.CheckDataBus();
    case AddressBus:
        return tests.CheckAddressBus();
    case PageMap:
        return tests.CheckPageMap();
    case BlockWrite:
        return tests.WriteAndVerifyBlocks();
    case WebConnection:
        // The long list reaches for the web once per run, however often it
        // loops.
        if (longList && m_webTested) {
            return Status::Success;
        }
        m_webTested = m_webTested || longList;
        return tests.CheckWebConnection();
    case FinalWrite:
        return tests.WriteFinalImage();
    }
    return Status::UnexpectedError;
}

void CDiagTask::ReportProgress() {
    m_callback->Progress(0, m_progress->Percent(), m_progress->SecondsLeft());
}

void CDiagTask::AnnounceSuccess() {
    long installed = 0;
    if (config::main().getValue("successful-installation-flag", installed) != Status::Success) {
        installed = 0;
    }
    if (m_settings.web == WebUse::Allowed) {
        int answer = 1;
        m_callback->SuccessScreen(installed == 0 ? kInstallDialog : kDiagDialog, &answer, 1);
    }
    if (installed == 0) {
        config::main().setValue("successful-installation-flag", 1L);
        config::main().Save();
    }
}

// ---- what the tests ask of the task ----------------------------------------------

void CDiagTask::SetMinorTotal(uint64_t total) {
    m_progress->SetMinorTotal(total);
}

int CDiagTask::SetMinor(uint64_t done) {
    m_progress->SetMinor(done);
    ReportProgress();
    return StopRequested() ? Status::Stopped : Status::Success;
}

void CDiagTask::SectionText(const char* text) {
    if (m_showTexts) {
        m_callback->SetProgressText(text);
    }
}

int CDiagTask::Wait(unsigned long milliseconds) {
    const uint64_t end = m_clock.NowMs() + milliseconds;
    for (uint64_t now = m_clock.NowMs(); now < end; now = m_clock.NowMs()) {
        if (StopRequested()) {
            return Status::Stopped;
        }
        m_clock.SleepMs(static_cast<unsigned long>(std::min<uint64_t>(end - now, kWaitSliceMs)));
    }
    return StopRequested() ? Status::Stopped : Status::Success;
}
