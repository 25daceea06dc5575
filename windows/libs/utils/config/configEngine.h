#pragma once

#include "utils/UtilsExport.h"
#include "utils/files/FileLocation.h"
#include "utils/threads/Mutex.h"

#include <map>
#include <string>
#include <vector>

class errorInfo;

// A store of text settings by key, loaded from a base file that it never
// writes and overlaid by "<base file>.updates.xml", which holds every value
// changed through the store. Save writes only the updates file. The error
// catalogue uses the same class and file format.
//
// For a file of the data folders (FileManager) the updates file is the one in
// the user's settings folder, whichever folder holds the base file; updates
// files beside the base file in the other data folders (an administrator's,
// in the shared data folder) are read as part of the base. A settings file of
// another user (in a shared data folder) is read without the settings that
// decide where the program connects or what it trusts (IsTrustSetting),
// each left out with a line in the log.
//
// Results: 110 success / found, 127 not well-formed XML, 132 no such key,
// 158 buffer too small, 222 file cannot be opened or written.
class QV_UTILS_API configEngine {
public:
    explicit configEngine(int* result = nullptr);
    configEngine(const FileLocation& file, int* result);
    ~configEngine();
    configEngine(const configEngine& other);
    configEngine& operator=(const configEngine& other);

    int getValue(const char* key, long& value);
    int getValue(const char* key, std::string& value);
    int getValue(const char* key, char* buffer, unsigned long* size);
    // The value as a path below the data folders: the first that holds it
    // (FileManager::DataFile).
    int getDirectoryValue(const char* key, FileLocation* location);

    void setValue(const char* key, long value);
    void setValue(const char* key, const char* value);
    void setValue(const char* key, const std::string& value);
    void setValue(const std::string& key, const std::string& value);
    void removeValue(const std::string& key);

    // The catalogue entry of an error number; the caller releases it with Delete.
    int getError(long value, errorInfo** info);

    // Writes the updates file when something changed since the load.
    int Save();

    // Reads the store again from a base file (and its updates file), for a
    // base file that was replaced while the program runs. Changes not saved
    // yet are saved first. The new values are read into a store of their own
    // and swapped in under the lock, so readers on other threads see either
    // the old values or the new ones; when the file cannot be loaded the old
    // values stay and the load's code is returned.
    int Reload(const FileLocation& file);

    // The program's settings file, by its name in the data folders.
    static constexpr const char* kDefaultConfigName = "control/base.config.xml";
    static FileLocation getDefaultConfigFileName();
    // A setting that decides where the program connects or what it trusts:
    // addresses (every "-url"), the proxy, the upload origins, and the
    // folders and files it reads (cache, error catalogue, descriptors, pages).
    static bool IsTrustSetting(const std::string& key);

private:
    friend class ConfigFileReader;
    struct Entry {
        bool updated = false;
        std::string value;
    };

    void Init(const FileLocation& file, int* result);
    int Load();
    int LoadFile(FileLocation& file, bool updatesPhase);
    bool Find(const char* key, std::string& value);
    std::string UpdatesText();

    std::map<std::string, Entry> m_entries;
    bool m_modified = false;
    bool m_updatesPhase = false;
    FileLocation m_file;
    FileLocation m_updatesFile;
    std::vector<FileLocation> m_sharedUpdates;
    Mutex m_lock;
};
