#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/ZPKRecord.h"
#include "engine/flash/FlashRequest.h"
#include "engine/station/CartridgeLayout.h"
#include "engine/station/FlashDescriptor.h"

#include <cstdint>
#include <functional>
#include <vector>

// What a worker uses of the station and the user: the cartridge services the
// engine task (CEngineTask) gives every worker it makes. Workers depend on
// this interface, never on the task.
//
// Every service is called on a worker's thread. Results are status numbers
// (110 success). A failure of the station work stops the flash work queue
// (the next request opens the station afresh).
class QV_ENGINE_API CartridgeServices {
public:
    // Which chips GetChipList lists.
    enum class ChipListScope { AllChips, CommandLineChipSelects };

    // Opens the station (fmInit) and waits.
    virtual int OpenLinker() = 0;
    // 110 at once while the station is open, else OpenLinker.
    virtual int EnsureLinker() = 0;
    // The size and identification of the cartridge (opening the station first
    // when needed).
    virtual int GetCartridgeStatus(CartridgeStatus& status) = 0;
    // The cartridge's chips in ascending window order; with
    // CommandLineChipSelects only those on the command line's chip selects
    // (all when it names none).
    virtual std::vector<FlashChip> GetChipList(ChipListScope scope) = 0;
    // Reads record.length bytes at record.address into the record, which
    // becomes a plain data record. All read requests are queued before the
    // first is awaited. 110, or the code of the last piece that failed.
    virtual int ReadBlock(ZPKRecord& record) = 0;
    // Queues one read of the whole record and returns at once: once the
    // request's Wait returns, its result tells whether record.data() holds
    // the cartridge's bytes. The record must not be used before.
    virtual Ref<FlashRequest> ReadBlockAsync(ZPKRecord& record) = 0;
    // Hands the record's bytes to the write chunker, whose chunks are queued
    // as writes without waiting. 110, or 115 when the record's stored bytes
    // are not what its header says.
    virtual int WriteBlock(ZPKRecord& record) = 0;
    // Waits until no more than maxBytes of the writes queued so far are still
    // to be done, so that a writer that hands over data faster than the
    // station takes it keeps a bounded amount in memory. 110; the result of a
    // queued write that failed; 240 once stopRequested says so (asked every
    // 100 ms while waiting).
    virtual int WaitForWrites(uint64_t maxBytes, const std::function<bool()>& stopRequested) = 0;
    // Writes what the chunker holds, brings the transfer progress up to date
    // and waits for a check point: 110, or the first failure of the queued
    // work.
    virtual int Flush() = 0;
    // Closes the station (fmShutdown) and waits.
    int CloseLinker() { return CloseLinkerWhile(nullptr); }
    // The same, with work (when given) done on the caller's thread while the
    // station closes.
    virtual int CloseLinkerWhile(const std::function<void()>& work) = 0;
    // Reads the cartridge's information block and, when it is valid, asks the
    // user (not in quiet mode); then queues the erase without waiting.
    // cancelled is set when the user declined (the result is then 110).
    virtual int EraseCartridge(bool& cancelled) = 0;
    // Byte progress of the transfer, from 0 to totalBytes; the end can move.
    virtual int StartTransferProgress(uint64_t totalBytes) = 0;
    virtual int UpdateTransferProgress(uint64_t totalBytes) = 0;

    // The user: an error report (answer: 1 retry), a confirmation dialog of
    // the dialog texts, a web page in the browser.
    virtual int ReportError(int errorNumber, int* answer) = 0;
    virtual int Confirm(int dialogIndex, int* answer) = 0;
    virtual int OpenURL(const char* url) = 0;
    // Progress texts: shown only when forced or in development mode. A key's
    // text comes from the configuration (ProgressText). Show sends at once;
    // Queue puts the text behind the station work queued before it.
    virtual void ShowProgressText(const char* key, bool force) = 0;
    virtual void ShowRawProgressText(const char* text, bool force) = 0;
    virtual void QueueProgressText(const char* key, bool force) = 0;
    virtual void QueueRawProgressText(const char* text, bool force) = 0;

protected:
    ~CartridgeServices() = default;
};
