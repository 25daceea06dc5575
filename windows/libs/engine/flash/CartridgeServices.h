#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"
#include "engine/core/ZPKRecord.h"
#include "engine/flash/CFlashTask.h"
#include "engine/flash/FlashRequest.h"
#include "engine/flash/ImageChunker.h"
#include "engine/flash/RangeComparison.h"
#include "engine/flash/TimeLeftEstimate.h"
#include "engine/station/CartridgeLayout.h"
#include "engine/station/FlashDescriptor.h"
#include "engine/station/StationSettings.h"

#include "utils/threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Clock;

// What a worker may do to the cartridge, and ask of the user while it works:
// the cartridge services every worker of the engine task gets. They run the
// station work through the flash work queue (CFlashTask), which they own: its
// thread starts with the first request. The engine task owns the services and
// stops the queue when a session fails or the engine goes.
//
// Every service is called on a worker's thread. Results are status numbers
// (110 success). A failure of the station work stops the flash work queue
// (the next request opens the station afresh).
class QV_ENGINE_API CartridgeServices {
public:
    // Which chips GetChipList lists.
    enum class ChipListScope { AllChips, RequestedChipSelects };
    // What the run asked for that the services follow.
    struct Settings {
        // Quiet mode: an erase is never asked about.
        bool quietMode = false;
        // Development mode: every progress text is shown, forced or not.
        bool verboseProgress = false;
        // The chip selects the run was restricted to, primary first; none
        // when it names none.
        std::vector<int32_t> chipSelects;
        StationSettings station;
        // Content goes onto the cartridge by what changed ("change-only-write",
        // on unless set to 0); a verify compares the station's checksums
        // instead of reading every byte ("verify-by-checksums").
        bool changeOnly = true;
        bool verifyByChecksums = false;
    };
    // One read request of ReadBlock.
    struct ReadPiece {
        uint32_t address;
        uint32_t length;
    };
    // The write path's chunks: at most one station block, and runs of 32
    // erased bytes or more are left out (the cartridge is erased already).
    static constexpr uint32_t kWriteChunk = 4096;
    static constexpr uint32_t kWriteBlankRun = 32;

    // Questions and texts go to callback; clock drives the flash task's
    // timing rules.
    CartridgeServices(Ref<EngineReporter> callback, Clock& clock, Settings settings);
    ~CartridgeServices();
    CartridgeServices(const CartridgeServices&) = delete;
    CartridgeServices& operator=(const CartridgeServices&) = delete;

    // Opens the station (fmInit) and waits.
    int OpenLinker();
    // 110 at once while the station is open, else OpenLinker.
    int EnsureLinker();
    // The size and identification of the cartridge (opening the station first
    // when needed).
    int GetCartridgeStatus(CartridgeStatus& status);
    // The cartridge's chips in ascending window order; with
    // RequestedChipSelects only those on the chip selects the run was
    // restricted to (all when it names none).
    std::vector<FlashChip> GetChipList(ChipListScope scope);
    // Reads record.length bytes at record.address into the record, which
    // becomes a plain data record. All read requests are queued before the
    // first is awaited. 110, or the code of the last piece that failed.
    int ReadBlock(ZPKRecord& record);
    // Queues one read of the whole record and returns at once: once the
    // request's Wait returns, its result tells whether record.data() holds
    // the cartridge's bytes. The record must not be used before.
    Ref<FlashRequest> ReadBlockAsync(ZPKRecord& record);
    // Hands the record's bytes to the write chunker, whose chunks are queued
    // as writes without waiting. 110, or 115 when the record's stored bytes
    // are not what its header says.
    int WriteBlock(ZPKRecord& record);
    // Waits until no more than maxBytes of the writes queued so far are still
    // to be done, so that a writer that hands over data faster than the
    // station takes it keeps a bounded amount in memory. 110; the result of a
    // queued write that failed; 240 once stopRequested says so (asked every
    // 100 ms while waiting).
    int WaitForWrites(uint64_t maxBytes, const std::function<bool()>& stopRequested);
    // Writes what the chunker holds, brings the transfer progress up to date
    // and waits for a check point: 110, or the first failure of the queued
    // work.
    int Flush();
    // Closes the station (fmShutdown) and waits.
    int CloseLinker() { return CloseLinkerWhile(nullptr); }
    // The same, with work (when given) done on the caller's thread while the
    // station closes.
    int CloseLinkerWhile(const std::function<void()>& work);
    // Reads the cartridge's information block and, when it is valid, asks the
    // user (unless quiet); then queues the erase without waiting.
    // cancelled is set when the user declined (the result is then 110).
    int EraseCartridge(bool& cancelled);
    // The two halves of EraseCartridge: the question, and the erase of every
    // chip queued with its progress texts.
    int ConfirmErase(bool& cancelled);
    void EraseWholeCartridge();

    // ---- writing by what changed (ChangeOnlyWriter) ----
    const Settings& RunSettings() const { return m_settings; }
    // Asks the station whether length bytes at the cartridge address hold the
    // wanted bytes (none: whether they are erased), in pieces of piece bytes,
    // behind the work queued so far, and waits. 110 with the answer, or the
    // failure (the flash work queue then stops).
    int CompareRange(uint32_t address, uint32_t length, const Ref<SharedBytes>& wanted, uint32_t piece,
                     RangeComparison::Answer& answer);
    // Queue the erase of the sector that starts at the address, or of the
    // chip whose window starts there, behind the writes handed over so far;
    // neither waits (a failure shows at the next check point).
    void EraseSector(uint32_t address);
    void EraseChipSelect(uint32_t windowBase);
    // Writes what the chunker holds and waits for a check point: 110, or the
    // first failure of the queued work (the flash work queue then stops).
    int CheckPoint();
    // Byte progress of the transfer, from 0 to totalBytes; the end can move.
    int StartTransferProgress(uint64_t totalBytes);
    int UpdateTransferProgress(uint64_t totalBytes);
    // The bytes to write arrive meanwhile (a download): supply tells how many
    // have come, so that the time left waits for them. Cleared (empty) by the
    // caller before what supply reads goes away.
    void SetTransferSupply(TimeLeftEstimate::Supply supply);

    // The user: an error report (answer: 1 retry), a confirmation dialog of
    // the dialog texts, a web page in the browser.
    int ReportError(int errorNumber, int* answer);
    int Confirm(int dialogIndex, int* answer);
    int OpenURL(const char* url);
    // Progress texts: shown only when forced or in development mode. A key's
    // text comes from the configuration (ProgressText). Show sends at once;
    // Queue puts the text behind the station work queued before it.
    void ShowProgressText(const char* key, bool force);
    void ShowRawProgressText(const char* text, bool force);
    void QueueProgressText(const char* key, bool force);
    void QueueRawProgressText(const char* text, bool force);

    // For the owner, on its own thread. StopFlashQueue ends the station work
    // after a failure: the station is opened afresh by the next request, and
    // writes still waiting in the chunker belong to the failed operation.
    // Shutdown stops the flash work queue for good, as the engine goes: the
    // request in flight is finished, and every queued and later request
    // completes with 240 (no time limit).
    void StopFlashQueue();
    void Shutdown();

    // How ReadBlock cuts a read: up to the next 4096-byte boundary while more
    // than 4096 bytes remain, then the rest whole.
    static std::vector<ReadPiece> CutRead(uint32_t address, uint32_t length);

private:
    int QueueWrite(uint32_t address, const Ref<SharedBytes>& block);
    // Drops the completed writes from the front of the pending ones; the
    // first failure among them, else 110. Called under m_pendingWritesLock.
    int DropCompletedWrites();

    Ref<EngineReporter> m_callback;
    const Settings m_settings;
    const std::unique_ptr<CFlashTask> m_flashTask;
    std::atomic<bool> m_linkerOpen{false};
    // The writes queued and not known to be done, oldest first, and their bytes.
    std::mutex m_pendingWritesLock;
    std::deque<Ref<FlashRequest>> m_pendingWrites;
    uint64_t m_pendingWriteBytes = 0;
    Mutex m_chunkerLock;         // one worker writes at a time; the lock keeps it so
    ImageChunker m_writeChunker; // after m_flashTask: its chunks go there
};
