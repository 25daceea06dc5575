#pragma once

#include "engine/core/EngineExport.h"

class CLogger;

// The engine library's shared log: the program's log, handed to the engine at
// its creation. Every engine class writes here; nothing is written while no
// log is set.
class QV_ENGINE_API EngineLog {
public:
    static void Set(CLogger* log);
    static CLogger* Get();
    static void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A line at status level: the milestones of a long run (the diagnostics'
    // tests), which a reader of the log looks for first.
    static void Status(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A line for the log's debug output (kept only when the log keeps debug lines).
    static void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
