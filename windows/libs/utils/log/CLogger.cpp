/*
 * Implements the logger. The constructor starts a CLogTask thread on the log name, opens a
 * separate trace file and claims hook slots, then registers the logger with CLoggerMgr; the
 * destructor undoes these steps. Message and Status format on the caller's thread and queue the
 * text for the logging thread. The trace file takes no queue: it is written and flushed directly,
 * and only while the detail level is above 0.
 */
#include "utils/log/CLogger.h"

#include "utils/log/CLogMessage.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLoggerMgr.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// How long the constructor waits for the logging thread to open its file and queue the header.
constexpr unsigned long kInitWaitMs = 5000;

// Gives the heading for a known trace command code; any other code gives null, and the text is
// then written without a heading.
const char* traceLabel(char code) {
    switch (code) {
    case 'T':
        return "    ** Set Linker timeout **";
    case 'a':
        return "    ** Set Linker Address **";
    case 'b':
        return "    ** Set Baud Rate **";
    case 'c':
        return "    ** Set Linker Cmd Sequence **";
    case 'd':
        return "    ** App Linker Cmd Sequence **";
    case 'e':
        return "    ** Send Addr/Data pairs for priming **";
    case 'f':
        return "    ** Set Linker Device - Chip select  **";
    case 'h':
        return "    ** Stream Down Intel **";
    case 'i':
        return "    ** Set Read Write Mode **";
    case 'r':
        return "    ** Read Flash buffer **";
    case 's':
        return "    ** Read Flash byte **";
    case 't':
        return "    ** Calc CRC to Addr **";
    case 'w':
        return "    ** Write Linker Flash **";
    case 'y':
        return "    ** Set LED **";
    case 'z':
        return "    ** Cal Checksum to Addr **";
    case '{':
        return "    ** Chk Clear **";
    case '|':
        return "    ** Stream Down **";
    case '}':
        return "    ** Frimware version **";
    case '~':
        return "    ** Stream Up **";
    default:
        return nullptr;
    }
}

} // namespace

CLogger::CLogger(const char* name, Hook hook1, Hook hook2, Hook hook3) : m_linkerSignal(new CMREvent) {
    std::strncpy(m_name, name ? name : "QV2002.twx", sizeof m_name - 1);
    m_name[sizeof m_name - 1] = '\0';
    m_task = new CLogTask(m_name);
    m_task->Run();
    std::string traceName = std::string("DB") + m_name;
    m_traceFile = CLogTask::OpenNewLogFile(traceName);
    Hook hooks[3] = {hook1, hook2, hook3};
    // Each hook asks for the lowest free slot (mask 0); a hook that gets no slot keeps mask 0, so
    // no line is sent to it.
    for (int i = 0; i < 3; ++i)
        m_hookMask[i] = m_task->AddHook(hooks[i], 0);
    // The result is not checked: the logger is registered whether the thread started in time or
    // not.
    m_task->WaitUntilInitFinished(kInitWaitMs);
    CLoggerMgr::RegisterNewLog(m_name, this);
}

CLogger::~CLogger() {
    // Unregistered first, so that FindLog no longer hands out this logger while it is torn down;
    // deleting the task then stops its thread and frees lines still queued.
    CLoggerMgr::UnregisterLog(m_name);
    if (m_traceFile)
        std::fclose(m_traceFile);
    delete m_task;
    delete m_linkerSignal;
}

void CLogger::QueueFormatted(const char* format, va_list arguments) {
    if (!m_task || !format)
        return;
    // The first hook's bit is never set here, so that hook receives none of these lines.
    m_task->QueueMessage(m_hookMask[1] | m_hookMask[2], CLogMessage::Format(format, arguments).c_str());
}

void CLogger::Message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    QueueFormatted(format, arguments);
    va_end(arguments);
}

void CLogger::Status(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    QueueFormatted(format, arguments);
    va_end(arguments);
}

void CLogger::Debug(int, char*, ...) {}

void CLogger::Debug(const char*, ...) {}

int CLogger::SetDebugLevel(int level) {
    const int old = m_debugLevel;
    int next = level;
    // Example: 4 steps to 6, and 8 steps to 10, which wraps to 0; other values are clamped, so 12
    // gives 8 and -3 gives 0.
    if (level == -1) {
        next = old + 2;
        if (next > 8)
            next = 0;
    }
    m_debugLevel = next < 0 ? 0 : (next > 8 ? 8 : next);
    return old;
}

void CLogger::WritetoTraceFile(char* text, char code) {
    if (m_debugLevel <= 0 || !m_traceFile)
        return;
    if (const char* label = traceLabel(code))
        std::fprintf(m_traceFile, "\n%s\n", label);
    std::fprintf(m_traceFile, "%s", text ? text : "");
    // Flushed on every call, so each trace write reaches the file at once.
    std::fflush(m_traceFile);
}

void CLogger::Shutdown() {
    // Waits with no time limit until the thread has written what is queued.
    if (m_task)
        m_task->ShutdownThread(0xFFFFFFFFul);
}

CMREvent& CLogger::LinkerSignal() {
    return *m_linkerSignal;
}
