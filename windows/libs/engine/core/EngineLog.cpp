#include "engine/core/EngineLog.h"

#include "utils/CLogMessage.h"
#include "utils/CLogger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<CLogger*> g_log{nullptr};
}

void EngineLog::Set(CLogger* log)
{
    g_log = log;
}

CLogger* EngineLog::Get()
{
    return g_log;
}

void EngineLog::Message(const char* format, ...)
{
    CLogger* log = g_log;
    if (!log)
        return;
    // One byte more than a log line holds, so that the logger sees (and
    // reports) a line that is too long.
    char text[CLogMessage::kMaximumText + 2];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    log->Message("%s", text);
}
