#include "utils/log/CLogTask.h"

#include "utils/files/FileManager.h"
#include "utils/files/FileReplacement.h"
#include "utils/files/SystemInfo.h"
#include "utils/log/CLogMessage.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Writes "<month>/<day> <hh>:<mm>:<ss>> <text>\n" and returns the bytes
// written. The time stamp is formatted once per second, as lines come in bursts.
int writeStamped(FILE* file, time_t when, const char* text) {
    thread_local time_t stampTime = -1;
    thread_local char stamp[32];
    if (when != stampTime) {
        tm local;
        localtime_r(&when, &local);
        std::snprintf(stamp, sizeof stamp, "%d/%d %2d:%02d:%02d> ", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
        stampTime = when;
    }
    int n = std::fprintf(file, "%s%s\n", stamp, text);
    return n < 0 ? 0 : n;
}

} // namespace

CLogTask::CLogTask(char* logName)
    : CThreadingObject(nullptr, const_cast<char*>("Log"), normalPriority), m_queued(nullptr, 0) {
    std::strncpy(m_logName, logName ? logName : "Default.log", sizeof m_logName - 1);
    m_logName[sizeof m_logName - 1] = '\0';
    SetTaskParameter(m_logName);
}

CLogTask::~CLogTask() {
    ShutdownThread(0xFFFFFFFFul);
    FreeQueue();
}

uint32_t CLogTask::IndexMask(int index) {
    return (index < 0 || index >= kHookSlots) ? static_cast<uint32_t>(-1) : (1u << index);
}

int CLogTask::MaskIndex(uint32_t mask) {
    for (int i = 0; i < kHookSlots; ++i) {
        if (IndexMask(i) == mask)
            return i;
    }
    return -1;
}

void CLogTask::QueueMessage(uint32_t mask, const char* text) {
    if (!Running())
        return;
    auto* message = new CLogMessage(static_cast<int>(mask), text);
    {
        MutexLock guard(m_queueLock);
        if (m_tail)
            m_tail->next = message;
        else
            m_head = message;
        m_tail = message;
    }
    m_queued.Post(1);
}

uint32_t CLogTask::AddHook(Hook hook, uint32_t mask) {
    MutexLock guard(m_hookLock);
    int slot = -1;
    if (mask == 0) {
        for (int i = 0; i < kHookSlots && slot < 0; ++i) {
            if (m_hooks[i].load() == nullptr)
                slot = i;
        }
    } else {
        slot = MaskIndex(mask);
    }
    if (slot < 0)
        return 0;
    m_hooks[slot].store(hook);
    return IndexMask(slot);
}

bool CLogTask::WaitUntilInitFinished(unsigned long timeoutMs) {
    if (!m_initDone.IsSignalled(timeoutMs))
        return false;
    m_initDone.Reset();
    return !m_openFailed;
}

CLogMessage* CLogTask::TakeMessage(unsigned long timeoutMs) {
    if (!m_queued.Wait(timeoutMs))
        return nullptr;
    MutexLock guard(m_queueLock);
    CLogMessage* message = m_head;
    if (message) {
        m_head = message->next;
        if (!m_head)
            m_tail = nullptr;
    }
    return message;
}

void CLogTask::FreeQueue() {
    MutexLock guard(m_queueLock);
    while (m_head) {
        CLogMessage* next = m_head->next;
        delete m_head;
        m_head = next;
    }
    m_tail = nullptr;
}

// The start-up header: the machine, the program's version and the version of
// every shared library of the program.
void CLogTask::WriteHeader() {
    QueueMessage(0, "*** Log Starting ***");
    QueueMessage(0, ("Operating System is " + GetOSName()).c_str());
    QueueMessage(0, ("GUI Version    : " + GetFileVersionString(nullptr)).c_str());
    for (const FileLocation& library :
         FileManager::FilesInDirectory(FileManager::ApplicationLibrariesDirectory(), "*.so")) {
        std::string line = library.FileName() + " version : " + GetFileVersionString(&library);
        QueueMessage(0, line.c_str());
    }
}

void CLogTask::WriteLine(FILE* file, const CLogMessage& message) {
    m_byteCount += writeStamped(file, message.time, message.text.c_str());
    if (m_byteCount >= kRewindAt) {
        // Go back to the start without truncating: the older lines after the
        // warning stay until they are overwritten.
        std::fseek(file, 0, SEEK_SET);
        ++m_rewindCount;
        int n = std::fprintf(file, "Warning : Log File rewound %d time(s)!!!\n", m_rewindCount.load());
        m_byteCount = n < 0 ? 0 : n;
    }
    // Under a burst of lines one write per batch is enough; the file is
    // flushed as soon as no further line is waiting.
    if (QueueEmpty())
        std::fflush(file);
}

bool CLogTask::QueueEmpty() {
    MutexLock guard(m_queueLock);
    return m_head == nullptr;
}

void CLogTask::CallHooks(CLogMessage& message) {
    for (int i = 0; i < kHookSlots; ++i) {
        if (ShutdownRequested())
            return;
        Hook hook = m_hooks[i].load();
        if (hook && (message.mask & IndexMask(i)))
            hook(message.text.data());
    }
}

FILE* CLogTask::OpenNewLogFile(const std::string& name) {
    FileReplacement log(FileManager::StateDirectory().Child(name), FileReplacement::Folder::Own,
                        FileReplacement::Access::Private);
    if (log.Commit(FileReplacement::Sync::No))
        return log.TakeStream();
    std::fprintf(stderr, "Quorva: the log %s cannot be written: %s\n", log.Target().Path().c_str(),
                 std::strerror(log.SystemError()));
    return nullptr;
}

unsigned long CLogTask::Task(void* parameter) {
    const char* name = static_cast<const char*>(parameter);
    FILE* file = OpenNewLogFile(name);
    if (!file) {
        // Nobody waits for a start that cannot happen: the logger goes on at
        // once and writes nothing.
        m_openFailed = true;
        m_initDone.Signal();
        SetStatusCode(kStatusCannotOpen);
        return static_cast<unsigned long>(kStatusCannotOpen);
    }
    WriteHeader();
    m_initDone.Signal();

    // After a stop request every line that still arrives within a second of
    // the last one is written (without calling hooks); the first quiet second ends it.
    bool stopping = false;
    for (;;) {
        if (ShutdownRequested())
            stopping = true;
        CLogMessage* message = TakeMessage(m_queueWaitMs);
        if (!message) {
            std::fflush(file);
            if (stopping)
                break;
            continue;
        }
        WriteLine(file, *message);
        if (ShutdownRequested())
            stopping = true;
        if (!stopping)
            CallHooks(*message);
        delete message;
    }
    writeStamped(file, std::time(nullptr), "*** File Closed *** ");
    std::fclose(file);
    SetStatusCode(kStatusClosed);
    return 0;
}
