/*
 * Keeps one subject string per status number in a process-wide map; every set and lookup takes the
 * same mutex.
 */
#include "utils/errors/StatusSubject.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_lock;

std::map<int, std::string>& subjects() {
    // A function-local static, so the map exists before its first use from any thread.
    static std::map<int, std::string> kept;
    return kept;
}

} // namespace

void StatusSubject::Set(int status, const std::string& subject) {
    std::lock_guard<std::mutex> guard(g_lock);
    subjects()[status] = subject;
}

std::string StatusSubject::Of(int status) {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = subjects().find(status);
    return found == subjects().end() ? std::string() : found->second;
}
