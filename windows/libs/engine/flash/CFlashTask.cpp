/*
 * Runs the flash station's work on a thread of its own. Callers post requests (init, shutdown,
 * erase, read, write, check point, progress text, quit) and get back the request object that is
 * completed later. The thread takes one request at a time. Handle checks that the cartridge is
 * present and that no earlier failure is sticky, settles pending write checks, then dispatches to
 * a handler that drives the linker. Writes are throttled by a byte budget that Finish gives back.
 * Between requests, short idle waits let the thread settle checks, show the link ready again and
 * keep the station awake.
 */
#include "engine/flash/CFlashTask.h"

#include "engine/core/EngineLog.h"
#include "engine/flash/EraseTicker.h"
#include "engine/station/CartridgeAddress.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"
#include "utils/threads/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// This is the longest single wait on the queue, so a clock that is set rather than running is
// looked at again within 250 ms.
constexpr uint64_t kIdleSliceMs = 250;

// Turns the power-detection step that failed into its status; any step not listed maps to the arm
// failure.
int32_t PowerStepFailure(CLinker::PowerStep step) {
    switch (step) {
    case CLinker::PowerStep::ResetWorstEver:
        return Status::PowerWorstResetFailed;
    case CLinker::PowerStep::Threshold:
        return Status::PowerThresholdFailed;
    case CLinker::PowerStep::DetectionReset:
        return Status::PowerDetectionStateResetFailed;
    default:
        return Status::PowerDetectionStateArmFailed;
    }
}

} // namespace

// Delegates to the full constructor with the default device libraries as the linker's factory.
CFlashTask::CFlashTask(Ref<EngineReporter> callback, Clock& clock, const StationSettings& settings)
    : CFlashTask(std::move(callback), clock, CLinker::DeviceLibraries(), settings) {}

CFlashTask::CFlashTask(Ref<EngineReporter> callback, Clock& clock, CLinker::DeviceFactory factory,
                       const StationSettings& settings)
    : CThreadingObject(nullptr, const_cast<char*>("Flash"), normalPriority),
      m_callback(std::move(callback)),
      m_clock(clock),
      m_settings(settings),
      m_linker(EngineLog::Get(), std::move(factory)),
      m_progress(m_callback, clock),
      m_writeBudget(kWriteQueueLimit, kWriteQueueResume) {
    m_linker.SetLeastRelease(settings.leastRelease);
}

CFlashTask::~CFlashTask() {
    // Stops the thread before the members its body uses are destroyed.
    ShutdownThread(0xFFFFFFFFul);
}

// ---- posting ------------------------------------------------------------------

bool CFlashTask::Stopping() {
    // True while ShutdownThread runs, for good after Close, or when the thread base reports a
    // shutdown request.
    return m_stopping || m_closed || ShutdownRequested();
}

// While stopping, a request is completed at once with Stopped and never queued. Otherwise, a true
// result from Push starts the thread.
Ref<FlashRequest> CFlashTask::Post(Ref<FlashRequest> request) {
    if (Stopping()) {
        Finish(*request, Status::Stopped);
        return request;
    }
    if (m_queue.Push(request)) {
        StartThread();
    }
    return request;
}

// The thread that ran before may still be finishing its last steps after it
// gave up the queue; Run succeeds as soon as it has.
void CFlashTask::StartThread() {
    // The lifecycle lock keeps a start from overlapping ShutdownThread. Run is retried every
    // millisecond. If thread creation failed, every queued request fails with UnexpectedError and
    // the queue is retired.
    std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
    while (!Run()) {
        if (StatusCode() == kStatusCreateFailed) {
            EngineLog::Message("CFlashTask::unable to start the flash thread");
            FailQueued(Status::UnexpectedError);
            m_queue.Retire();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Ref<FlashRequest> CFlashTask::Init() {
    // Progress is stopped before the init request is posted.
    m_progress.Stop();
    return Post(FlashRequest::Create(FlashRequest::fmInit));
}

Ref<FlashRequest> CFlashTask::Shutdown() {
    return Post(FlashRequest::Create(FlashRequest::fmShutdown));
}

Ref<FlashRequest> CFlashTask::EraseChip() {
    return Post(FlashRequest::Create(FlashRequest::fmEraseChip));
}

Ref<FlashRequest> CFlashTask::Read(uint32_t address, Ref<SharedBytes> buffer, uint32_t length) {
    // A null buffer is replaced by an empty one, which DoRead resizes to the request's length.
    if (!buffer) {
        buffer = SharedBytes::Create();
    }
    // Bytes are counted as queued when posted, and EndTransfer counts them as done.
    m_progress.Queued(length);
    return Post(FlashRequest::Create(FlashRequest::fmRead, address, length, std::move(buffer)));
}

// A write's length goes back to the budget on every path that completes it (refused while
// stopping, failed from the queue, or handled), so writers blocked in Take get room.
void CFlashTask::Finish(FlashRequest& request, int32_t result) {
    if (request.type() == FlashRequest::fmWrite) {
        m_writeBudget.Give(request.length());
    }
    request.Complete(result);
}

Ref<FlashRequest> CFlashTask::Write(uint32_t address, Ref<SharedBytes> data) {
    if (!data) {
        data = SharedBytes::Create();
    }
    const uint32_t length = static_cast<uint32_t>(data->size());
    // A stop lets every waiting writer through.
    m_writeBudget.Take(length, [this] { return Stopping(); });
    m_progress.Queued(length);
    return Post(FlashRequest::Create(FlashRequest::fmWrite, address, length, std::move(data)));
}

Ref<FlashRequest> CFlashTask::TaskQuit() {
    return Post(FlashRequest::Create(FlashRequest::fmTaskQuit));
}

Ref<FlashRequest> CFlashTask::CheckPoint() {
    return Post(FlashRequest::Create(FlashRequest::fmCheckPoint));
}

Ref<FlashRequest> CFlashTask::ProgressText(const char* text) {
    // A null text is treated as empty. The copy keeps the terminating zero so the handler can pass
    // it on as a C string, while the request's length leaves it out.
    const size_t length = std::strlen(text != nullptr ? text : "");
    Ref<SharedBytes> copy = SharedBytes::Copy(text != nullptr ? text : "", length + 1);
    return Post(FlashRequest::Create(FlashRequest::fmProgressText, 0, static_cast<uint32_t>(length), copy));
}

// ---- the owner's controls -------------------------------------------------------

// The linker sends a mode only when it changes.
void CFlashTask::SetMode(podlink::StationMode mode) {
    // No mode is sent while the station is closed.
    if (m_linker.IsOpen()) {
        m_linker.SetMode(mode);
    }
}

bool CFlashTask::StationOpen() const {
    return m_linker.IsOpen();
}

CartridgeLayout CFlashTask::Layout() const {
    // The layout is copied under the lock because DoInitLinker replaces it on the flash thread.
    std::lock_guard<std::mutex> guard(m_layoutLock);
    return m_layout;
}

void CFlashTask::ShutdownThread(unsigned long timeoutMs) {
    std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
    // m_stopping is set before waking the queue and the write budget so the thread and any blocked
    // writers see Stopping. It is cleared after the thread ends, so later posts start a new thread
    // unless Close was called.
    m_stopping = true;
    m_queue.Wake();
    m_writeBudget.WakeAll();
    CThreadingObject::ShutdownThread(timeoutMs);
    m_stopping = false;
}

void CFlashTask::Close() {
    // m_closed is never cleared, so every later post completes with Stopped.
    m_closed = true;
    ShutdownThread(0xFFFFFFFFul);
}

// ---- the thread -----------------------------------------------------------------

unsigned long CFlashTask::Task(void*) {
    // Requests that came in while the body was ending are served by another
    // round, so that none is left in the queue without a thread.
    do {
        RunBody();
    } while (!m_queue.Retire());
    return 0;
}

void CFlashTask::FailQueued(int32_t result) {
    // TakeAll empties the queue, and each request taken is completed with the given result.
    for (const Ref<FlashRequest>& request : m_queue.TakeAll()) {
        Finish(*request, result);
    }
}

void CFlashTask::RunBody() {
    EngineLog::Message("*** Flash Thread Starting ***");
    // Every body starts with the link reported as not connected and idle, no sticky error, fresh
    // progress and no unchecked writes.
    SendLinkState(LinkNotConnected);
    SendDataDir(DataIdle);
    m_stickyError = Status::Success;
    m_progress.Restart();
    m_transferCheck.Discard();
    m_lastActivityMs = m_clock.NowMs();
    bool quit = false;
    while (!quit && !Stopping()) {
        // The wait is cut into short slices so that a clock that is set
        // rather than running (tests) is noticed soon.
        const uint64_t now = m_clock.NowMs();
        const uint64_t due = m_lastActivityMs + kKeepAliveMs;
        // Worked example: if the keep-alive is due in 300 ms, the wait is 250 ms; if due in 100
        // ms, 100 ms; if already due, 0.
        const unsigned long wait = static_cast<unsigned long>(due > now ? std::min(due - now, kIdleSliceMs) : 0);
        Ref<FlashRequest> request = m_queue.Take(wait);
        if (request) {
            // The idle time counts from the last request taken.
            m_lastActivityMs = m_clock.NowMs();
            Handle(*request, quit);
        } else if (m_clock.NowMs() >= m_lastActivityMs + kKeepAliveMs) {
            IdleTick();
            m_lastActivityMs = m_clock.NowMs();
        }
    }
    if (Stopping()) {
        // Requests still queued when the thread is stopped fail with Stopped instead of being run.
        FailQueued(Status::Stopped);
    }
    if (m_linker.IsOpen()) {
        // The cartridge is kept when the poller found none.
        m_linker.Close(m_poller.NoCartridge() ? CLinker::KeepCartridge::Yes : CLinker::KeepCartridge::No);
        m_linker.CommClose();
    }
    EngineLog::Message("*** Flash Thread Stopping ***");
}

// Nothing to do for a second: the program stops showing the station busy,
// and the station is kept from falling asleep.
void CFlashTask::IdleTick() {
    // Written stretches are checked while the station has time.
    if (m_stickyError == Status::Success && m_transferCheck.Pending()) {
        // A failed settle becomes the sticky error and puts the station in failed mode. Settling
        // is tried only while no sticky error is set.
        if (const int32_t checked = m_transferCheck.SettleWrites(m_linker); checked != Status::Success) {
            m_stickyError = checked;
            SetMode(podlink::kModeFailed);
        }
    }
    if (m_linkStateSent == LinkBusy) {
        SendLinkState(LinkReady);
        SendDataDir(DataIdle);
    }
    // The keep-alive goes out only to an open station with a cartridge in it.
    if (m_linker.IsOpen() && !m_poller.NoCartridge()) {
        m_linker.KeepAlive();
    }
}

bool CFlashTask::CheckDue() const {
    return m_lastRequestMs >= m_nextCheckMs;
}

void CFlashTask::NoteRequestTime() {
    m_lastRequestMs = m_clock.NowMs();
    // If now plus the interval is still before the next check, the clock went back. Zeroing both
    // values makes CheckDue (0 >= 0) true for the next request, so a check runs at once.
    if (m_lastRequestMs + kCheckIntervalMs < m_nextCheckMs) {
        m_lastRequestMs = 0; // the clock went back: start the schedule again
        m_nextCheckMs = 0;
    }
}

int32_t CFlashTask::CheckCartridge() {
    const int32_t result = m_poller.Check(m_linker);
    // The next check is scheduled one interval from now, whatever the result.
    m_nextCheckMs = m_clock.NowMs() + kCheckIntervalMs;
    return result;
}

int32_t CFlashTask::PollOutcome() const {
    return m_poller.NoCartridge() ? m_poller.PollError() : Status::Success;
}

void CFlashTask::Handle(FlashRequest& request, bool& quit) {
    int32_t result = Status::Success;
    // Request types ordered at or after fmEraseChip count as touching the cartridge.
    const bool touchesCartridge = request.type() >= FlashRequest::fmEraseChip;
    bool handled = false;
    // With no cartridge, the request fails with the poll error without a handler; a quit still
    // ends the loop.
    if (touchesCartridge && m_poller.NoCartridge()) {
        // The cartridge is gone: nothing reaches the station.
        result = m_poller.PollError();
        quit = request.type() == FlashRequest::fmTaskQuit;
        handled = true;
    } else if (touchesCartridge) {
        // The poll runs only when due. It fails the request and makes the error sticky only if the
        // check failed and found no cartridge; otherwise the request time is noted.
        if (CheckDue() && CheckCartridge() != Status::Success && m_poller.NoCartridge()) {
            m_stickyError = result = m_poller.PollError();
            handled = true;
        } else {
            NoteRequestTime();
        }
    }
    if (!handled) {
        // Init clears the sticky error, so reopening the station is how work resumes after a
        // failure.
        if (request.type() == FlashRequest::fmInit) {
            m_stickyError = Status::Success;
        }
        // While an error is sticky, every request except init fails with it, or with the poll
        // error if the cartridge is gone, without reaching a handler.
        if (m_stickyError == Status::Success) {
            result = SettleChecksBefore(request);
            if (result == Status::Success) {
                result = RunHandler(request, quit);
            }
            m_stickyError = result;
        } else {
            // Stretches still unchecked belong to the work that failed.
            m_transferCheck.Discard();
            EngineLog::Message("CFlashTask::got error, flushing work queue [err=%d]", m_stickyError);
            // A Stopped error skips the cartridge check.
            if (m_stickyError != Status::Stopped) {
                CheckCartridge();
            }
            result = m_poller.NoCartridge() ? m_poller.PollError() : m_stickyError;
        }
        // A pulled cartridge or a sagging supply explains a failure better
        // than the transfer's own error.
        if (result != Status::Success && result != Status::Stopped) {
            if (const int32_t check = CheckCartridge(); check != Status::Success) {
                result = check;
            }
        }
    }
    if (result != Status::Success) {
        // Any failure leaves the station in failed mode before the request is completed.
        SetMode(podlink::kModeFailed);
    }
    Finish(request, result);
}

int32_t CFlashTask::SettleChecksBefore(const FlashRequest& request) {
    // Pending write checks settle before every request except init and shutdown, which discard
    // them, progress text, and a write that Continues accepts as extending the pending stretch.
    switch (request.type()) {
    case FlashRequest::fmInit:
    case FlashRequest::fmShutdown:
        // The station is opened afresh or let go: what was written without a
        // check point after it is not vouched for by anyone.
        m_transferCheck.Discard();
        return Status::Success;
    case FlashRequest::fmProgressText:
        return Status::Success;
    case FlashRequest::fmWrite: {
        const CartridgeAddress mapped = CartridgeAddress::Map(request.address());
        if (m_transferCheck.Continues(mapped.chipSelect, mapped.chipOffset, request.length())) {
            return Status::Success;
        }
        break;
    }
    default:
        break;
    }
    return m_transferCheck.SettleWrites(m_linker);
}

int32_t CFlashTask::RunHandler(FlashRequest& request, bool& quit) {
    // A quit or check point returns the poll outcome, so one sent after the cartridge is gone
    // reports the poll error.
    switch (request.type()) {
    case FlashRequest::fmInit:
        return DoInitLinker();
    case FlashRequest::fmShutdown:
        return DoShutdownLinker();
    case FlashRequest::fmEraseChip:
        return DoEraseChip();
    case FlashRequest::fmRead:
        return DoRead(request);
    case FlashRequest::fmWrite:
        return DoWrite(request);
    case FlashRequest::fmTaskQuit:
        quit = true;
        return PollOutcome();
    case FlashRequest::fmCheckPoint:
        CheckCartridge();
        return PollOutcome();
    case FlashRequest::fmProgressText:
        m_callback->SetProgressText(reinterpret_cast<const char*>(request.data()->data()));
        return Status::Success;
    case FlashRequest::fmCompareRange:
        return DoCompareRange(request);
    case FlashRequest::fmEraseSector:
    case FlashRequest::fmEraseChipSelect:
        return DoErase(request);
    }
    return Status::Success;
}

// ---- handlers -----------------------------------------------------------------------

int32_t CFlashTask::DoInitLinker() {
    EngineLog::Debug("CFlashTask::DoInitLinker()");
    SendLinkState(LinkNotConnected);
    m_poller.Clear();
    // If Connect fails, the link stays reported as not connected and the remaining steps are
    // skipped.
    int32_t status = m_linker.Connect(this, m_callback.get());
    if (status != Status::Success) {
        return status;
    }
    SendLinkState(LinkOpen);
    m_linker.SetCartridgePower(CLinker::CartridgePower::On);
    // The cartridge is powered on before the primary chip select from the settings is set up.
    status = m_linker.InitChipSelect(static_cast<uint16_t>(m_settings.primaryChipSelect));
    if (status != Status::Success) {
        return status;
    }
    CLinker::PowerStep failedStep = CLinker::PowerStep::None;
    // ArmPowerDetection fills in failedStep, which picks the returned status.
    if (m_linker.ArmPowerDetection(failedStep) != Status::Success) {
        return PowerStepFailure(failedStep);
    }
    {
        std::lock_guard<std::mutex> guard(m_layoutLock);
        // The layout is read once the station is connected, powered and armed, and stored under
        // the lock that Layout uses.
        m_layout = CartridgeLayout::Of(m_linker);
    }
    SendLinkState(LinkReady);
    SendDataDir(DataIdle);
    return Status::Success;
}

int32_t CFlashTask::DoShutdownLinker() {
    EngineLog::Debug("CFlashTask::DoShutdownLinker()");
    m_linker.Close(m_poller.NoCartridge() ? CLinker::KeepCartridge::Yes : CLinker::KeepCartridge::No);
    SendLinkState(LinkNotConnected);
    SendDataDir(DataIdle);
    return Status::Success;
}

// The erase fills the first 5 percent of the operation's progress.
int32_t CFlashTask::DoEraseChip() {
    SendLinkState(LinkBusy);
    SendDataDir(DataWriting);
    SetMode(podlink::kModeErasing);
    EngineLog::Debug("CFlashTask::DoEraseChip()");
    // The station says nothing while a chip erases, so a ticker of its own
    // shows the erase moving on by the chip's expected erase time.
    EraseTicker ticker(m_clock, m_linker.ExpectedEraseUnitMs(),
                       [this](double fraction, int) { m_progress.Erasing(fraction); });
    // A chip erase goes chip by chip; a sector erase says its count as it goes.
    ticker.Start(static_cast<uint32_t>(m_linker.ChipSelects().size()));
    // EraseAll reports done and total counts, which move the ticker on.
    const int32_t status = m_linker.EraseAll([&ticker](uint32_t done, uint32_t total) { ticker.Step(done, total); });
    // The ticker is stopped whether the erase succeeded or not.
    ticker.Stop();
    return status;
}

// A transfer that does not lie inside one window fails here, before anything
// reaches the station and before a read's buffer is sized by its length.
int32_t CFlashTask::SelectChipSelectOf(uint32_t address, uint32_t length, uint32_t& chipOffset) {
    const CartridgeAddress mapped = CartridgeAddress::Map(address);
    // The end is computed in 64 bits so a large length cannot wrap. For example, offset 0x10 plus
    // length 0xFFFFFFF8 would wrap to 8 in 32 bits but exceeds the window here.
    if (!mapped.InMap() || mapped.chipOffset + static_cast<uint64_t>(length) > CartridgeAddress::kWindowSize) {
        EngineLog::Message("CFlashTask::0x%08X bytes at 0x%08X are outside the cartridge", length, address);
        return Status::AddressOutOfRange;
    }
    chipOffset = mapped.chipOffset;
    // The chip select is switched only when the address lies in a different one.
    if (mapped.chipSelect == m_linker.CurrentChipSelect()) {
        return Status::Success;
    }
    return m_linker.SelectChipSelect(static_cast<uint16_t>(mapped.chipSelect));
}

// What every transfer does first: the program sees the station busy in the
// transfer's direction, the station's mode follows, and the chip select of
// the address becomes the active one.
int32_t CFlashTask::BeginTransfer(const FlashRequest& request, DataDirection direction, podlink::StationMode mode,
                                  uint32_t& chipOffset) {
    SendLinkState(LinkBusy);
    SendDataDir(direction);
    SetMode(mode);
    m_progress.Starting(request.address());
    return SelectChipSelectOf(request.address(), request.length(), chipOffset);
}

void CFlashTask::EndTransfer(const FlashRequest& request) {
    m_progress.Done(request.length());
}

int32_t CFlashTask::DoRead(FlashRequest& request) {
    EngineLog::Debug("CFlashTask::DoRead adr=%0x, len=%0x", request.address(), request.length());
    uint32_t chipOffset = 0;
    int32_t status = BeginTransfer(request, DataReading, podlink::kModeReading, chipOffset);
    if (status == Status::Success) {
        SharedBytes& buffer = *request.data();
        // The buffer is resized and zero-filled only once the range was accepted, so an
        // out-of-range length never sizes it.
        buffer.bytes().assign(request.length(), 0);
        status = m_linker.Read(chipOffset, {buffer.data(), request.length()});
        if (status == Status::Success && TransferCheck::Enabled()) {
            status =
                m_transferCheck.CheckRead(m_linker, request.address(), chipOffset, request.length(), buffer.data());
        }
    }
    // EndTransfer runs even after a failure, so every queued byte is counted as done.
    EndTransfer(request);
    return status;
}

int32_t CFlashTask::DoWrite(FlashRequest& request) {
    EngineLog::Debug("CFlashTask::DoWrite 0x%08X len=0x%08X", request.address(), request.length());
    uint32_t chipOffset = 0;
    int32_t status = BeginTransfer(request, DataWriting, podlink::kModeWriting, chipOffset);
    if (status == Status::Success) {
        status = m_linker.Write(chipOffset, {request.data()->data(), request.length()});
        if (status == Status::Success && TransferCheck::Enabled()) {
            // The write is noted with its chip select so that SettleChecksBefore or IdleTick can
            // check it later.
            m_transferCheck.NoteWrite(m_linker.CurrentChipSelect(), request.address(), chipOffset,
                                      request.data()->data(), request.length());
        }
    }
    EndTransfer(request);
    return status;
}

// ---- what the program is told -----------------------------------------------------

void CFlashTask::SendLinkState(int state) {
    // The callback hears only changes; a repeated state is dropped.
    if (state != m_linkStateSent) {
        m_linkStateSent = state;
        m_callback->SetLinkState(state);
    }
}

void CFlashTask::SendDataDir(int direction) {
    if (direction != m_dataDirectionSent) {
        m_dataDirectionSent = direction;
        m_callback->SetDataDir(direction);
    }
}
