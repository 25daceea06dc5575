/*
 * Keeps a process-wide map from log name to logger, guarded by one mutex; a null name is stored
 * and looked up as the empty name.
 */
#include "utils/log/CLoggerMgr.h"

#include "utils/threads/Mutex.h"

#include <map>
#include <string>

namespace {

struct Register {
    Mutex lock;
    std::map<std::string, CLogger*> logs;
};

Register& logRegister() {
    // Never deleted, so that loggers destroyed while the process exits can still unregister.
    static Register* instance = new Register; // lives until the process ends
    return *instance;
}

} // namespace

void CLoggerMgr::RegisterNewLog(const char* name, CLogger* logger) {
    Register& r = logRegister();
    MutexLock guard(r.lock);
    // A second logger with the same name replaces the first.
    r.logs[name ? name : ""] = logger;
}

CLogger* CLoggerMgr::FindLog(const char* name) {
    Register& r = logRegister();
    MutexLock guard(r.lock);
    auto found = r.logs.find(name ? name : "");
    return found == r.logs.end() ? nullptr : found->second;
}

void CLoggerMgr::UnregisterLog(const char* name) {
    Register& r = logRegister();
    MutexLock guard(r.lock);
    r.logs.erase(name ? name : "");
}
