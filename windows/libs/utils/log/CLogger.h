#pragma once

#include "utils/UtilsExport.h"
#include "utils/threads/CMREvent.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

class CLogTask;

// The shared log. Any thread formats its lines here; the logging thread
// writes them to the log file "<name>" in the state folder
// (FileManager::StateDirectory) and passes them to the hooks. A logger also
// keeps the trace file "DB<name>" for the station device libraries. Other code
// finds a logger by its name through CLoggerMgr.
class QV_UTILS_API CLogger {
public:
    using Hook = void (*)(char*);

    explicit CLogger(const char* name = "QV2002.twx", Hook hook1 = nullptr, Hook hook2 = nullptr, Hook hook3 = nullptr);
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Any thread; printf-style. Both queue the line for the second and third hooks.
    void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Status(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Debug output is switched off in this system: these do nothing.
    void Debug(int level, char* format, ...);
    void Debug(const char* format, ...);

    // Sets the detail level (0 to 8); -1 steps it up by 2, back to 0 past 8.
    // Returns the previous level.
    int SetDebugLevel(int level);
    int DebugLevel() const { return m_debugLevel; }
    // Writes text (and the label of a known command code) to the trace file,
    // only while the detail level is above 0.
    void WritetoTraceFile(char* text, char code);
    // Stops the logging thread after it has written what is queued.
    void Shutdown();
    // Raised by the engine's quit: a station closed after it is left as it
    // is (not reset or switched off), and the diagnostics stop their tests.
    CMREvent& LinkerSignal();

    const char* Name() const { return m_name; }
    CLogTask* LogTask() { return m_task; }

private:
    void QueueFormatted(const char* format, va_list arguments);

    unsigned int m_hookMask[3] = {0, 0, 0};
    std::atomic<int> m_debugLevel{0};
    CLogTask* m_task = nullptr;
    FILE* m_traceFile = nullptr;
    char m_name[260];
    CMREvent* m_linkerSignal;
};
