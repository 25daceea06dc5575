#include "utils/http/cacheIndex.h"
#include "utils/errors/Status.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"
#include "utils/files/Utf16XmlFile.h"
#include "utils/http/cacheIndexReader.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

const char* const kIndexFileName = "index.xml";
// Where the cache lives when the configuration does not say.
const char* const kDefaultCacheFolder = "cache";

std::time_t systemClock() {
    return std::time(nullptr);
}

std::string element(const char* name, const std::string& value) {
    return std::string("\t\t<") + name + ">" + Utf16XmlFile::Escape(value) + "</" + name + ">\r\n";
}

bool isKept(const cacheEntry& entry) {
    return !entry.url.empty() && !(entry.etag.empty() && entry.lastModified.empty());
}

} // namespace

cacheIndex& cacheIndex::instance() {
    static cacheIndex index;
    return index;
}

cacheIndex::cacheIndex() : m_clock(systemClock), m_freeSpace(FileManager::VolumeFreeSpace) {}

cacheIndex::Lease cacheIndex::checkOut(const std::string& url) {
    Guard guard(m_lock);
    loadLocked();
    Lease lease;
    auto found = m_entries.find(url);
    if (!m_checkedOut.count(url)) {
        lease.hold = Hold::Shared;
        m_checkedOut.insert(url);
        if (found != m_entries.end()) {
            lease.entry = found->second;
            return lease;
        }
    }
    lease.entry.url = url;
    lease.entry.file = FileManager::GetTemporaryFileName(directoryLocked(), "cache");
    return lease;
}

FileLocation cacheIndex::replaceFile(const FileLocation& file) {
    Guard guard(m_lock);
    deleteFileLocked(file);
    return FileManager::GetTemporaryFileName(directoryLocked(), "cache");
}

void cacheIndex::checkIn(const Lease& lease) {
    Guard guard(m_lock);
    if (lease.hold == Hold::Private) {
        deleteFileLocked(lease.entry.file);
        return;
    }
    loadLocked();
    m_checkedOut.erase(lease.entry.url);
    m_entries[lease.entry.url] = lease.entry;
}

void cacheIndex::removeAccessedBefore(std::time_t cutoff) {
    Guard guard(m_lock);
    loadLocked();
    dropLocked([cutoff](const cacheEntry& entry) { return static_cast<std::time_t>(entry.lastAccessed) < cutoff; });
}

void cacheIndex::save() {
    Guard guard(m_lock);
    if (!m_loaded)
        return;
    dropLocked([](const cacheEntry& entry) { return !isKept(entry); });
    // Every http object saves when it goes; an index that has not changed
    // since this process last wrote it is not written again.
    std::string text = indexText();
    if (text == m_savedText)
        return;
    Utf16XmlFile file;
    file.Append(text);
    if (file.Save(directoryLocked().Child(kIndexFileName)) == Status::Success)
        m_savedText = std::move(text);
}

std::string cacheIndex::indexText() {
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<cacheIndex version='") +
                       cacheIndexReader::kCurrentVersion + "'>\r\n";
    for (const auto& [url, entry] : m_entries) {
        if (!isKept(entry))
            continue;
        text += "\t<cache>\r\n";
        text += element("url", entry.url);
        text += element("lastModified", entry.lastModified);
        text += element("etag", entry.etag);
        text += element("file", entry.file.FileName());
        text += element("size", std::to_string(entry.size));
        text += element("lastAccessed", std::to_string(entry.lastAccessed));
        text += element("sha256", entry.sha256);
        text += "\t</cache>\r\n";
    }
    text += "</cacheIndex>";
    return text;
}

void cacheIndex::unload() {
    Guard guard(m_lock);
    save();
    m_entries.clear();
    m_savedText.clear();
    m_loaded = false;
    m_located = false;
    m_directory = FileLocation();
}

FileLocation cacheIndex::configuredDirectory() {
    std::string folder = kDefaultCacheFolder;
    config::main().getValue("cache-location", folder);
    return FileManager::CacheDirectory().Child(folder);
}

FileLocation cacheIndex::directory() {
    Guard guard(m_lock);
    return directoryLocked();
}

FileLocation cacheIndex::directoryLocked() {
    if (!m_located) {
        m_directory = configuredDirectory();
        m_located = true;
    }
    return m_directory;
}

void cacheIndex::loadLocked() {
    if (m_loaded)
        return;
    m_loaded = true;
    cacheIndexReader reader(directoryLocked());
    const FileLocation indexFile = directoryLocked().Child(kIndexFileName);
    // A missing index is an empty cache; of a damaged one, the entries read
    // before the damage are kept, so that their files can still expire.
    const int read = reader.ParseFile(indexFile);
    m_entries = std::move(reader.entries());
    // An index read whole in the current form, or none at all, is what the
    // disk already says: it is written (and flushed) again only once
    // something in it changes. An older form is written once in the current
    // one, even when nothing else changes.
    if ((read == Status::Success && reader.currentForm()) || !indexFile.Exists())
        m_savedText = indexText();
}

void cacheIndex::dropLocked(const std::function<bool(const cacheEntry&)>& condition) {
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (condition(entry->second) && !m_checkedOut.count(entry->first)) {
            deleteFileLocked(entry->second.file);
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
}

bool cacheIndex::holdsLocked(const FileLocation& file) {
    return !file.IsEmpty() && file == cacheIndexReader::fileInCache(directoryLocked(), file.FileName());
}

void cacheIndex::deleteFileLocked(const FileLocation& file) {
    // Only ever a file of this cache: whatever an index file says, maintenance
    // must not delete anything elsewhere.
    if (holdsLocked(file))
        FileManager::Delete(file);
}

void cacheIndex::setClock(Clock clock) {
    Guard guard(m_lock);
    m_clock = clock ? std::move(clock) : Clock(systemClock);
}

void cacheIndex::setFreeSpaceSource(FreeSpaceSource source) {
    Guard guard(m_lock);
    m_freeSpace = source ? std::move(source) : FreeSpaceSource(FileManager::VolumeFreeSpace);
}

std::time_t cacheIndex::now() {
    Guard guard(m_lock);
    return m_clock();
}

uint32_t cacheIndex::freeSpace(const FileLocation& folder) {
    Guard guard(m_lock);
    return m_freeSpace(folder);
}
