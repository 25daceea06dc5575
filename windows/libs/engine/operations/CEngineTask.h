#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/EngineTask.h"
#include "engine/core/RefCounted.h"
#include "engine/core/VersionCheckFunction.h"
#include "engine/core/ZPKRecord.h"
#include "engine/flash/CFlashTask.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/flash/ImageChunker.h"
#include "engine/station/CartridgeLayout.h"

#include "utils/files/FileLocation.h"
#include "utils/threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDiagTask;
class Clock;
class ContentScript;
class EngineWorker;
class EngineWorkerFactory;
class ImageRecordSource;

// The engine's central worker ("Engine"). Its own thread runs the web content
// session; beside that it gives every worker the cartridge services through
// which it reaches the station and the user, and it owns those workers, which
// its worker factory makes.
//
// Requests come from CEngine on the program's main thread and return at
// once; services are called on the workers' threads.
class QV_ENGINE_API CEngineTask : public EngineTask, public CartridgeServices {
public:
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
    // request. clock drives the flash task's timing rules. Without a worker
    // factory every worker request ends with 130.
    explicit CEngineTask(Ref<EngineReporter> callback);
    CEngineTask(Ref<EngineReporter> callback, Clock& clock);

    // Set once, before the first request.
    void SetWorkerFactory(std::unique_ptr<EngineWorkerFactory> factory);
    // The image format's reader, which the diagnostics' final write uses.
    void SetImageRecordSource(std::shared_ptr<const ImageRecordSource> source);
    // The version check that runs before each web session; diagnostics get
    // it from VersionChecker. Set once, before the first request.
    void SetVersionCheck(VersionCheckFunction check);
    VersionCheckFunction VersionChecker();

    // Requests from the engine.
    void SetSelfReference() override;
    void ClearSelfReference() override;
    void StartSession(const FileLocation& script, const FileLocation& outputFile, bool toCartridge) override;
    void StartWorker(WorkerSlot slot, const FileLocation& file) override;
    void RunDiagnostics() override;
    bool Busy() override;

    // Stops the workers (no time limit), then the task's own thread (at most
    // timeoutMs), then the station work queue and the diagnostics (no time
    // limit).
    void ShutdownThread(unsigned long timeoutMs) override;

    // The cartridge services (see CartridgeServices).
    int OpenLinker() override;
    int EnsureLinker() override;
    int GetCartridgeStatus(CartridgeStatus& status) override;
    std::vector<FlashChip> GetChipList(ChipListScope scope) override;
    int ReadBlock(ZPKRecord& record) override;
    Ref<FlashRequest> ReadBlockAsync(ZPKRecord& record) override;
    int WriteBlock(ZPKRecord& record) override;
    int WaitForWrites(uint64_t maxBytes, const std::function<bool()>& stopRequested) override;
    int Flush() override;
    int CloseLinkerWhile(const std::function<void()>& work) override;
    int EraseCartridge(bool& cancelled) override;
    int StartTransferProgress(uint64_t totalBytes) override;
    int UpdateTransferProgress(uint64_t totalBytes) override;
    int ReportError(int errorNumber, int* answer) override;
    int Confirm(int dialogIndex, int* answer) override;
    int OpenURL(const char* url) override;
    void ShowProgressText(const char* key, bool force) override;
    void ShowRawProgressText(const char* text, bool force) override;
    void QueueProgressText(const char* key, bool force) override;
    void QueueRawProgressText(const char* text, bool force) override;

    EngineReporter& Callback() { return *m_callback; }
    bool VerboseProgress() const;

    unsigned long Task(void* parameter) override;

    // How ReadBlock cuts a read: up to the next 4096-byte boundary while more
    // than 4096 bytes remain, then the rest whole.
    static std::vector<ReadPiece> CutRead(uint32_t address, uint32_t length);

protected:
    ~CEngineTask() override;

private:
    enum class VersionCheckOutcome { RunSession, UpdateChosen };

    VersionCheckOutcome RunVersionCheck();
    // The diagnostics' version check, with this task's callback: true when
    // the user went to get a newer version.
    bool DiagnosticsVersionCheck(bool force, const std::function<bool()>& stopRequested);
    CDiagTask& Diagnostics();
    int RunContentSession(ContentScript& script);
    int RunSessionLoop();
    void ShutdownWorkers();
    // After a failure: the station is opened afresh by the next request, and
    // writes still waiting in the chunker belong to the failed operation.
    void StopFlashQueue();
    int QueueWrite(uint32_t address, const Ref<SharedBytes>& block);
    // Drops the completed writes from the front of the pending ones; the
    // first failure among them, else 110. Called under m_pendingWritesLock.
    int DropCompletedWrites();

    Ref<EngineReporter> m_callback;
    Clock& m_clock;
    Ref<CEngineTask> m_self;
    Mutex m_lock; // guards the session inputs, the worker factory, the worker slots and the diagnostics
    FileLocation m_contentScript;
    FileLocation m_outputFile;
    bool m_toCartridge = true;
    std::unique_ptr<EngineWorkerFactory> m_workerFactory;
    VersionCheckFunction m_versionCheck;
    std::unique_ptr<EngineWorker> m_workers[kWorkerSlots];
    std::shared_ptr<const ImageRecordSource> m_imageSource;
    // Made at the first request; lives until the task is destroyed.
    std::unique_ptr<CDiagTask> m_diagTask;
    const std::unique_ptr<CFlashTask> m_flashTask;
    std::atomic<bool> m_linkerOpen{false};
    // The writes queued and not known to be done, oldest first, and their bytes.
    std::mutex m_pendingWritesLock;
    std::deque<Ref<FlashRequest>> m_pendingWrites;
    uint64_t m_pendingWriteBytes = 0;
    Mutex m_chunkerLock;         // one worker writes at a time; the lock keeps it so
    ImageChunker m_writeChunker; // after m_flashTask: its chunks go there
};
