/*
 * Keeps one process-wide cache of parsed flash descriptors, keyed by path, each paired with a stat
 * stamp of its file. Parse stamps the file and returns a copy of the cached descriptor while the
 * stamp still matches. Otherwise it parses again outside the lock, then stores or drops the entry
 * under the mutex.
 */
#include "engine/station/DescriptorCache.h"

#include "engine/station/FlashDescriptorParser.h"

#include "utils/errors/Status.h"
#include "utils/files/FileLocation.h"

#include <sys/stat.h>

DescriptorCache& DescriptorCache::Instance() {
    // A function-local static is built once, on first use, and its initialization is thread-safe.
    static DescriptorCache cache;
    return cache;
}

bool DescriptorCache::StampOf(const std::string& path, Stamp& stamp) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    constexpr int64_t kNano = 1000000000;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<uint64_t>(info.st_size);
    // Seconds and nanoseconds are folded into one count; for example, 3 s and 500 ns give
    // 3000000500.
    stamp.modified = int64_t(info.st_mtim.tv_sec) * kNano + info.st_mtim.tv_nsec;
    stamp.changed = int64_t(info.st_ctim.tv_sec) * kNano + info.st_ctim.tv_nsec;
    return true;
}

int32_t DescriptorCache::Parse(const FileLocation& file, std::unique_ptr<FlashDescriptor>& descriptor) {
    const std::string& path = file.Path();
    // Taken before the parse: a file changed meanwhile is parsed again next
    // time, since its stamp will differ from this one.
    Stamp stamp;
    const bool stamped = StampOf(path, stamp);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_entries.find(path);
        // A file that could not be stamped is never served from the cache.
        if (stamped && found != m_entries.end() && found->second.stamp == stamp) {
            descriptor = std::make_unique<FlashDescriptor>(*found->second.descriptor);
            return Status::Success;
        }
    }
    // Two threads may parse the same file at once; whichever stores last wins.
    const int32_t status = ParseDescriptorFile(file, descriptor);
    std::lock_guard<std::mutex> guard(m_lock);
    if (status == Status::Success && descriptor && stamped) {
        m_entries[path] = Entry{stamp, std::make_shared<const FlashDescriptor>(*descriptor)};
    } else {
        // A failed or unstamped parse drops any earlier entry for the path.
        m_entries.erase(path);
    }
    return status;
}
