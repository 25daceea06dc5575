/*
 * Keeps one process-wide logger pointer, set and read atomically, and routes formatted Message,
 * Status and Debug lines to the matching level of that logger, dropping them while no logger is
 * set.
 */
#include "engine/core/EngineLog.h"

#include "utils/log/CLogMessage.h"
#include "utils/log/CLogger.h"

#include <atomic>
#include <cstdarg>
#include <string>

namespace {
std::atomic<CLogger*> g_log{nullptr};
}

void EngineLog::Set(CLogger* log) {
    g_log = log;
}

CLogger* EngineLog::Get() {
    return g_log;
}

namespace {

enum class LineKind { Message, Status, Debug };

void writeLine(LineKind kind, const char* format, va_list arguments) {
    // The pointer is read once, so a concurrent Set cannot switch loggers partway through one
    // line.
    CLogger* log = g_log;
    if (!log)
        return;
    const std::string text = CLogMessage::Format(format, arguments);
    if (kind == LineKind::Debug)
        log->Debug("%s", text.c_str());
    else if (kind == LineKind::Status)
        log->Status("%s", text.c_str());
    else
        log->Message("%s", text.c_str());
}

} // namespace

void EngineLog::Message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeLine(LineKind::Message, format, arguments);
    va_end(arguments);
}

void EngineLog::Status(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeLine(LineKind::Status, format, arguments);
    va_end(arguments);
}

void EngineLog::Debug(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeLine(LineKind::Debug, format, arguments);
    va_end(arguments);
}
