#pragma once

#include "utils/UtilsExport.h"
#include "utils/threads/CMREvent.h"
#include "utils/threads/CThreadingObject.h"
#include "utils/threads/Mutex.h"
#include "utils/threads/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

class CLogMessage;

// The logging thread ("Log"): takes queued lines, time-stamps them into the
// log file in the user's state folder (FileManager::StateDirectory) and hands them to the hooks
// whose bits they carry. The file never grows past about 4 MiB: the writing
// goes back to its start instead.
class QV_UTILS_API CLogTask : public CThreadingObject {
public:
    using Hook = void (*)(char*);
    static constexpr int kHookSlots = 32;
    static constexpr int32_t kRewindAt = 0x400000;
    static constexpr int kStatusCannotOpen = -21;
    static constexpr int kStatusClosed = -99;

    explicit CLogTask(char* logName = const_cast<char*>("Default.log"));
    // Stops the thread (no time limit) and frees lines still queued.
    ~CLogTask() override;

    // Any thread. Queues a copy of text (see CLogMessage) for the hooks
    // in mask; dropped when the logging thread is not running.
    void QueueMessage(uint32_t mask, const char* text);
    // Any thread. Mask 0 takes the lowest empty slot; a single-bit mask takes
    // that slot, replacing its hook. Returns the slot's mask, 0 on failure.
    uint32_t AddHook(Hook hook, uint32_t mask);
    // True (and the event reset) when the thread finished starting within
    // timeoutMs; false at once when it could not open the log file.
    bool WaitUntilInitFinished(unsigned long timeoutMs);

    unsigned long Task(void* parameter) override;

    // A new, private (0600) log file of that name in the user's state folder,
    // made beside and put in the old one's place at once (a FileReplacement),
    // open for writing; null when it cannot be made (said on standard error).
    static FILE* OpenNewLogFile(const std::string& name);

    // The number of times writing went back to the start of the file.
    int32_t RewindCount() const { return m_rewindCount; }
    // How long the thread waits for a line before it flushes; after a stop
    // request the first wait that brings no line ends the thread (default 1000 ms).
    void SetQueueWait(unsigned long milliseconds) { m_queueWaitMs = milliseconds; }

private:
    static uint32_t IndexMask(int index);
    static int MaskIndex(uint32_t mask);

    void WriteHeader();
    void WriteLine(FILE* file, const CLogMessage& message);
    CLogMessage* TakeMessage(unsigned long timeoutMs);
    bool QueueEmpty();
    void CallHooks(CLogMessage& message);
    void FreeQueue();

    char m_logName[260];
    Mutex m_queueLock;
    Semaphore m_queued;
    CLogMessage* m_head = nullptr;
    CLogMessage* m_tail = nullptr;
    std::atomic<int32_t> m_rewindCount{0};
    std::atomic<unsigned long> m_queueWaitMs{1000};
    int32_t m_byteCount = 0;
    std::atomic<Hook> m_hooks[kHookSlots] = {};
    Mutex m_hookLock;
    CMREvent m_initDone;
    std::atomic<bool> m_openFailed{false};
};
