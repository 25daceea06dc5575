#pragma once

#include "utils/UtilsExport.h"
#include "utils/files/FileLocation.h"
#include "utils/http/cacheEntry.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

// The process-wide disk cache of response bodies: a map from URL to
// cacheEntry, kept in "index.xml" in the cache folder (the main setting
// "cache-location", below the user's cache folder, FileManager::CacheDirectory).
// Loaded on first use, saved whenever an http object goes (an index of an
// older form is written once in the current one). The index is of
// version 0.3: each entry also records its body's SHA-256. An index of
// version 0.2 is still read (its entries have no hash, so a 304 to them
// brings the body again in full); the older full-path form too.
//
// Several threads use the cache at once (a web download, a version check, the
// diagnostics' web test), so every operation takes the index's lock. A transfer
// does not keep the lock while data arrives: it takes a copy of its entry out
// (checkOut) and puts the updated copy back when it is done (checkIn). While a
// URL is out, a second transfer of the same URL works on a private file of its
// own, so that two transfers never write one cache file.
class QV_UTILS_API cacheIndex {
public:
    using Clock = std::function<std::time_t()>;
    // Free space in MiB of the volume that holds the given folder.
    using FreeSpaceSource = std::function<uint32_t(const FileLocation& folder)>;

    enum class Hold {
        Shared,  // the URL's own entry: checked back into the index
        Private, // a copy for one transfer only: its file is deleted at check-in
    };
    struct Lease {
        cacheEntry entry;
        Hold hold = Hold::Private;
    };

    static cacheIndex& instance();

    // The entry of a URL for one transfer; a new entry with a new, empty file
    // in the cache folder when the index has none. Any thread.
    Lease checkOut(const std::string& url);
    // Returns a lease taken with checkOut, with the fields the transfer updated.
    void checkIn(const Lease& lease);
    // A new, empty file in the cache folder for an entry whose file cannot be
    // used; the old one is deleted when it lies in the cache folder.
    FileLocation replaceFile(const FileLocation& file);

    // Deletes the files of the entries last accessed before the given time and
    // drops the entries. Entries out for a transfer are left alone.
    void removeAccessedBefore(std::time_t cutoff);
    // Writes the index file if the index was loaded. Entries with an empty URL
    // or with neither entity tag nor date are not written: their files are
    // deleted and the entries dropped.
    void save();
    // Saves, then forgets the entries and the cache folder, so that the next
    // use reads them again (for a configuration that changed).
    void unload();

    // The cache folder, from the configuration (read once until unload).
    FileLocation directory();
    // The cache folder the configuration names now: "cache-location" below
    // the user's cache folder.
    static FileLocation configuredDirectory();

    // The time and free-space sources of the cache; tests replace them. An
    // empty function restores the real source.
    void setClock(Clock clock);
    void setFreeSpaceSource(FreeSpaceSource source);
    std::time_t now();
    uint32_t freeSpace(const FileLocation& folder);

private:
    cacheIndex();

    FileLocation directoryLocked();
    void loadLocked();
    // Drops the entries that meet the condition, with their files; entries
    // out for a transfer stay.
    void dropLocked(const std::function<bool(const cacheEntry&)>& condition);
    bool holdsLocked(const FileLocation& file);
    void deleteFileLocked(const FileLocation& file);
    std::string indexText();

    std::recursive_mutex m_lock;
    bool m_loaded = false;
    bool m_located = false;
    FileLocation m_directory;
    std::map<std::string, cacheEntry> m_entries;
    // The text of the index file as this process last wrote it.
    std::string m_savedText;
    // URLs whose entry is out for a transfer.
    std::set<std::string> m_checkedOut;
    Clock m_clock;
    FreeSpaceSource m_freeSpace;
};
