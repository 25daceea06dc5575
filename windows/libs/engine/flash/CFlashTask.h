#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"
#include "engine/flash/CartridgePoller.h"
#include "engine/flash/FlashRequest.h"
#include "engine/flash/FlashWorkQueue.h"
#include "engine/flash/TransferCheck.h"
#include "engine/flash/TransferProgress.h"
#include "engine/flash/WriteBudget.h"
#include "engine/station/CLinker.h"
#include "engine/station/CartridgeLayout.h"
#include "engine/station/StationSettings.h"

#include "utils/errors/Status.h"
#include "utils/threads/CThreadingObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class Clock;

// The one thread ("Flash") through which the engine reads, writes and erases
// the cartridge. Other threads post requests and wait for each one's result;
// the task owns the linker, turns cartridge addresses into chip select and
// chip offset, keeps the station's mode and the program's link state and data
// direction up to date, checks the cartridge between requests (at most every
// 3000 ms), keeps the station awake while idle, and reports transfer progress.
//
// The first failure becomes a sticky error: every later request, up to the
// next fmInit, completes with it without touching the station.
//
// Reads and writes are checked against the station's own checksum of the
// range (TransferCheck): a read that never agrees fails, and written stretches
// are checked before the station is used for anything else, so a check point
// after a burn fails when a stretch did not take.
//
// Posting operations may be called on any thread. Each returns the request;
// the caller waits for it (FlashRequest::Wait) or simply drops its reference.
// The first request starts the thread; a request posted while the task is
// being stopped completes at once with 240.
class QV_ENGINE_API CFlashTask : public CThreadingObject {
public:
    static constexpr uint64_t kCheckIntervalMs = 3000;
    static constexpr uint64_t kKeepAliveMs = 1000;
    // Writes wait while this much written data is queued, so that a large
    // image does not pile up in memory ahead of the station.
    static constexpr uint64_t kWriteQueueLimit = 1024 * 1024;
    // A writer that had to wait goes on once the queue is down to this, so
    // that it wakes once per half of the queue rather than once per block.
    static constexpr uint64_t kWriteQueueResume = kWriteQueueLimit / 2;

    // Link states and data directions sent to the program.
    enum LinkState { LinkNotConnected = 0, LinkOpen = 1, LinkReady = 2, LinkBusy = 3 };
    enum DataDirection { DataIdle = 0, DataWriting = 2, DataReading = 3 };

    // settings: the chip select fmInit prepares, and the descriptors it takes.
    CFlashTask(Ref<EngineReporter> callback, Clock& clock, const StationSettings& settings = {});
    // With the maker of the linker's devices (tests give a scripted one).
    CFlashTask(Ref<EngineReporter> callback, Clock& clock, CLinker::DeviceFactory factory,
               const StationSettings& settings = {});
    ~CFlashTask() override;

    // Posting. Init also switches progress counting off.
    Ref<FlashRequest> Init();
    Ref<FlashRequest> Shutdown();
    Ref<FlashRequest> EraseChip();
    // Fills buffer with length bytes from the cartridge address; the request
    // holds a reference to the buffer until it completes.
    Ref<FlashRequest> Read(uint32_t address, Ref<SharedBytes> buffer, uint32_t length);
    // Writes the block at the cartridge address (at most 4096 bytes). Waits
    // first while kWriteQueueLimit bytes of writes are queued, until no more
    // than kWriteQueueResume are (not while the task is being stopped).
    Ref<FlashRequest> Write(uint32_t address, Ref<SharedBytes> data);
    Ref<FlashRequest> TaskQuit();
    Ref<FlashRequest> CheckPoint();
    Ref<FlashRequest> ProgressText(const char* text);
    // The change-only work on sectors (CFlashTaskSectors.cpp). CompareRange
    // asks the station whether length bytes at the cartridge address hold
    // the wanted bytes (none: whether they are erased), in pieces of piece
    // bytes; its answer is the request's. A comparison with wanted bytes
    // counts as that many bytes of the transfer's progress.
    Ref<FlashRequest> CompareRange(uint32_t address, uint32_t length, Ref<SharedBytes> wanted, uint32_t piece);
    // Erases the sector that starts at the cartridge address.
    Ref<FlashRequest> EraseSector(uint32_t address);
    // Erases the chip of the chip select whose window starts at the address.
    Ref<FlashRequest> EraseChipSelect(uint32_t windowBase);

    // The transfer progress, whose count the owner starts and whose end it
    // moves (see TransferProgress).
    TransferProgress& Progress() { return m_progress; }

    // Sets the station's mode when it is open and the mode changes. The owner
    // may call it (check point passed) while the task is idle.
    void SetMode(podlink::StationMode mode);

    // Any thread: whether the station is open, and the cartridge as the last
    // successful fmInit found it.
    bool StationOpen() const;
    CartridgeLayout Layout() const;

    // Stops the thread: the request in flight is finished, every queued one
    // completes with 240, the station is closed. The next request starts the
    // thread again.
    void ShutdownThread(unsigned long timeoutMs) override;
    // Stops the thread for good, as the engine goes: as ShutdownThread, and
    // every later request completes with 240 at once, so that no worker
    // still on its way out opens the station again.
    void Close();

    unsigned long Task(void* parameter) override;

private:
    Ref<FlashRequest> Post(Ref<FlashRequest> request);
    // Completes a request and gives back what a write took of the queue's
    // budget.
    void Finish(FlashRequest& request, int32_t result);
    void StartThread();
    bool Stopping();
    void RunBody();
    void IdleTick();
    void Handle(FlashRequest& request, bool& quit);
    int32_t RunHandler(FlashRequest& request, bool& quit);
    // Checks pending written stretches before a request needs the station
    // for anything else (or drops them where the station is opened afresh).
    int32_t SettleChecksBefore(const FlashRequest& request);
    bool CheckDue() const;
    void NoteRequestTime();
    int32_t CheckCartridge();
    int32_t PollOutcome() const;
    void FailQueued(int32_t result);

    int32_t DoInitLinker();
    int32_t DoShutdownLinker();
    int32_t DoEraseChip();
    int32_t DoRead(FlashRequest& request);
    int32_t DoWrite(FlashRequest& request);
    int32_t DoCompareRange(FlashRequest& request);
    int32_t DoErase(FlashRequest& request);
    int32_t BeginTransfer(const FlashRequest& request, DataDirection direction, podlink::StationMode mode,
                          uint32_t& chipOffset);
    void EndTransfer(const FlashRequest& request);
    int32_t SelectChipSelectOf(uint32_t address, uint32_t length, uint32_t& chipOffset);

    void SendLinkState(int state);
    void SendDataDir(int direction);

    Ref<EngineReporter> m_callback;
    Clock& m_clock;
    const StationSettings m_settings;
    CLinker m_linker;
    CartridgePoller m_poller;
    FlashWorkQueue m_queue;

    // Serialises starting and stopping the thread.
    std::mutex m_lifecycleLock;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_closed{false};

    // The flash thread's own state.
    int m_linkStateSent = -1;
    int m_dataDirectionSent = -1;
    int32_t m_stickyError = Status::Success;
    uint64_t m_lastRequestMs = 0;
    uint64_t m_nextCheckMs = 0;
    uint64_t m_lastActivityMs = 0;

    // Bytes queued are counted by posters, bytes done by the task.
    TransferProgress m_progress;

    // Bytes of writes queued, for Write's wait.
    WriteBudget m_writeBudget;

    TransferCheck m_transferCheck; // the flash thread's

    mutable std::mutex m_layoutLock;
    CartridgeLayout m_layout;
};
