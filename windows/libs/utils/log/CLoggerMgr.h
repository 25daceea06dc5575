#pragma once

#include "utils/UtilsExport.h"

class CLogger;

// The process-wide register of loggers by name (exact comparison). Any thread.
class QV_UTILS_API CLoggerMgr {
public:
    // Inserts or replaces.
    static void RegisterNewLog(const char* name, CLogger* logger);
    // The logger of that name, or null.
    static CLogger* FindLog(const char* name);
    static void UnregisterLog(const char* name);
};
