#pragma once

#include "engine/cartridge/CFlashTask.h"
#include "engine/cartridge/CartridgeLayout.h"
#include "engine/cartridge/ImageChunker.h"
#include "engine/core/EngineCallback.h"
#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/ZPKRecord.h"

#include "utils/files/FileLocation.h"
#include "utils/threads/CThreadingObject.h"
#include "utils/threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEngine;
class Clock;
class ContentScript;
class EngineWorker;

// The engine's central worker ("Engine"). Its own thread runs the web content
// session; beside that it is the service object through which every cartridge
// worker reaches the station and the user, and it owns those workers.
//
// Requests come from CEngine on the program's main thread and return at
// once; services are called on the workers' threads.
class QV_ENGINE_API CEngineTask : public CThreadingObject, public RefCounted {
public:
    // Worker slots, in the order the shut-down stops them.
    enum WorkerSlot { SaverSlot = 0, ConverterSlot, RestorerSlot, VerifierSlot, WebUpdaterSlot, kWorkerSlots };

    // Which chips GetChipList lists.
    enum class ChipListScope { AllChips, CommandLineChipSelects };
    // One read request of ReadBlock.
    struct ReadPiece {
        uint32_t address;
        uint32_t length;
    };
    // The write path's chunks: at most one station block, and runs of 32
    // erased bytes or more are left out (the cartridge is erased already).
    static constexpr uint32_t kWriteChunk = 4096;
    static constexpr uint32_t kWriteBlankRun = 32;

    // The flash work queue is made at once; its thread starts with the first
    // request. clock drives the flash task's timing rules.
    explicit CEngineTask(Ref<EngineCallback> callback);
    CEngineTask(Ref<EngineCallback> callback, Clock& clock);

    // The engine keeps the task alive through a reference the task holds to
    // itself; taken away when the engine goes.
    void SetSelfReference();
    void ClearSelfReference();

    // Requests from the engine.
    void StartSession(const FileLocation& script, const FileLocation& outputFile, bool toCartridge);
    void StartWorker(WorkerSlot slot, const FileLocation& file);

    // Stops the workers (no time limit), then the task's own thread (at most
    // timeoutMs), then the station work queue (no time limit).
    void ShutdownThread(unsigned long timeoutMs) override;

    // Services for the workers, called on their threads. Results are status
    // numbers (110 success). A failure of the station work stops the flash
    // work queue (the next request opens the station afresh).

    // Opens the station (fmInit) and waits.
    int OpenLinker();
    // 110 at once while the station is open, else OpenLinker.
    int EnsureLinker();
    // The size and identification of the cartridge (opening the station first
    // when needed).
    int GetCartridgeStatus(CartridgeStatus& status);
    // The cartridge's chips in ascending window order; with
    // CommandLineChipSelects only those on the command line's chip selects
    // (all when it names none).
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
    // Writes what the chunker holds, brings the transfer progress up to date
    // and waits for a check point: 110, or the first failure of the queued
    // work.
    int Flush();
    // Closes the station (fmShutdown) and waits.
    int CloseLinker();
    // Reads the cartridge's information block and, when it is valid, asks the
    // user (not in quiet mode); then queues the erase without waiting.
    // cancelled is set when the user declined (the result is then 110).
    int EraseCartridge(bool& cancelled);
    // Byte progress of the transfer, from 0 to totalBytes; the end can move.
    int StartTransferProgress(uint64_t totalBytes);
    int UpdateTransferProgress(uint64_t totalBytes);

    int ReportError(int errorNumber, int* answer);
    int Confirm(int dialogIndex, int* answer);
    int OpenURL(const char* url);
    // Progress texts: shown only when forced or in development mode. A key's
    // text comes from the configuration ("Unknown progress string" when missing).
    // Show sends at once; Queue puts the text behind the station work queued
    // before it.
    void ShowProgressText(const char* key, bool force);
    void ShowRawProgressText(const char* text, bool force);
    void QueueProgressText(const char* key, bool force);
    void QueueRawProgressText(const char* text, bool force);

    EngineCallback& Callback() { return *m_callback; }
    // True while the session thread or any worker runs.
    bool Busy();
    bool VerboseProgress() const;

    unsigned long Task(void* parameter) override;

    // The text of a progress-text key.
    static std::string ProgressText(const char* key);
    // How ReadBlock cuts a read: up to the next 4096-byte boundary while more
    // than 4096 bytes remain, then the rest whole.
    static std::vector<ReadPiece> CutRead(uint32_t address, uint32_t length);

protected:
    ~CEngineTask() override;

private:
    enum class VersionCheckOutcome { RunSession, UpdateChosen };

    VersionCheckOutcome RunVersionCheck();
    int RunContentSession(ContentScript& script);
    int RunSessionLoop();
    EngineWorker* CreateWorker(WorkerSlot slot);
    void ShutdownWorkers();
    // After a failure: the station is opened afresh by the next request, and
    // writes still waiting in the chunker belong to the failed operation.
    void StopFlashQueue();
    int QueueWrite(uint32_t address, const Ref<SharedBytes>& block);

    Ref<EngineCallback> m_callback;
    Ref<CEngineTask> m_self;
    Mutex m_lock; // guards the session inputs and the worker slots
    FileLocation m_contentScript;
    FileLocation m_outputFile;
    bool m_toCartridge = true;
    std::unique_ptr<EngineWorker> m_workers[kWorkerSlots];
    Clock& m_clock; // the time source of progress estimates
    const std::unique_ptr<CFlashTask> m_flashTask;
    std::atomic<bool> m_linkerOpen{false};
    Mutex m_chunkerLock;         // one worker writes at a time; the lock keeps it so
    ImageChunker m_writeChunker; // after m_flashTask: its chunks go there
};
