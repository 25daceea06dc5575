/*
 * A key/value store read from one XML settings file plus its updates files, with changes written
 * back to a per-user updates file. Init works out the file names. Load reads the base file, then
 * the shared updates files in the data folders, then the user's own updates file. Lookups and
 * changes take the store's mutex. Only entries set while the user's updates file is read, or
 * changed after a successful load, are marked updated, and Save writes just those. Reload builds a
 * fresh store from the files and swaps its entries in.
 */
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"

#include "utils/config/ConfigFileReader.h"
#include "utils/errors/errorInfo.h"
#include "utils/files/FileManager.h"
#include "utils/files/RegularFile.h"
#include "utils/files/Utf16XmlFile.h"
#include "utils/log/CLogger.h"
#include "utils/log/CLoggerMgr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

const char kUpdatesSuffix[] = ".updates.xml";

// Problems with a configuration file go to the program's shared log, when there is one.
CLogger* mainLog() {
    return CLoggerMgr::FindLog("QV2002.twx");
}

} // namespace

configEngine::configEngine(int* result) {
    Init(getDefaultConfigFileName(), result);
}

configEngine::configEngine(const FileLocation& file, int* result) {
    Init(file, result);
}

configEngine::~configEngine() = default;

configEngine::configEngine(const configEngine& other) {
    *this = other;
}

configEngine& configEngine::operator=(const configEngine& other) {
    if (this == &other)
        return *this;
    // The const_cast is needed because locking the source's mutex changes it. With both locks
    // held, neither store can change during the copy.
    configEngine& source = const_cast<configEngine&>(other);
    MutexLock sourceGuard(source.m_lock);
    MutexLock guard(m_lock);
    m_entries = other.m_entries;
    m_modified = other.m_modified;
    m_updatesPhase = other.m_updatesPhase;
    m_file = other.m_file;
    m_updatesFile = other.m_updatesFile;
    m_sharedUpdates = other.m_sharedUpdates;
    return *this;
}

FileLocation configEngine::getDefaultConfigFileName() {
    return FileManager::DataFile(kDefaultConfigName);
}

bool configEngine::IsTrustSetting(const std::string& key) {
    static const char* const kKeys[] = {
        "http-proxy", "upload-allowed-origins", "acp-diag-connection",     "cache-location", "errors-file",
        "flash-dir",  "diag-final-write",       "inet-connection-local404"};
    // Any key longer than four characters that ends in "-url" counts, for example "help-url".
    // "-url" on its own does not.
    const bool address = key.size() > 4 && key.compare(key.size() - 4, 4, "-url") == 0;
    return address || std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

// A data file's changes live in the user's settings folder, whichever data
// folder holds the file itself; another file's changes lie beside it.
void configEngine::Init(const FileLocation& file, int* result) {
    m_file = file;
    const std::string name = FileManager::DataName(file);
    // When the file is not a data file (the name is empty), its updates file lies beside it, named
    // with the suffix added.
    m_updatesFile = name.empty() ? file.ExtendFileName(kUpdatesSuffix)
                                 : FileManager::SettingsDirectory().Child(name + kUpdatesSuffix);
    m_sharedUpdates.clear();
    if (!name.empty()) {
        // Changes an administrator keeps beside a file of the shared data
        // folder (or of the defaults) are read as part of the base.
        const std::vector<FileLocation> folders = FileManager::DataDirectories();
        // The folders are walked in reverse order and later loads overwrite earlier values. So an
        // updates file in a folder near the start of the list is read later and wins. The user's
        // own updates file is skipped here because Load reads it last.
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            const FileLocation updates = folder->Child(name + kUpdatesSuffix);
            if (updates != m_updatesFile && updates.Exists())
                m_sharedUpdates.push_back(updates);
        }
    }
    // A constructor cannot return a code, so the load result is passed back through the optional
    // pointer.
    int loaded = Load();
    if (result)
        *result = loaded;
}

int configEngine::Load() {
    // The entries are cleared first so that keys removed from the files do not linger. m_modified
    // is reset because loaded values are not unsaved changes.
    m_entries.clear();
    m_modified = false;
    int result = LoadFile(m_file, false);
    // If the base file does not load, no updates file is read and its code is returned.
    if (result != Status::Success)
        return result;
    for (FileLocation& shared : m_sharedUpdates)
        LoadFile(shared, false);
    result = LoadFile(m_updatesFile, true);
    // A missing user updates file is normal before the first save, so it counts as success.
    return (result == Status::Success || result == Status::SettingsFileUnavailable) ? Status::Success : result;
}

int configEngine::LoadFile(FileLocation& file, bool updatesPhase) {
    // setValue reads this flag while the reader's callbacks store values. It is left true after a
    // successful Load, so later changes count as updates.
    m_updatesPhase = updatesPhase;
    // Anyone's settings file is read (a shared data folder holds other
    // users' files), but what decides where the program connects or what it
    // trusts is taken only from root's or the user's own.
    RegularFile opened(file, RegularFile::Source::SharedData);
    // The file's path is passed only for a file that opened and belongs to someone else. Otherwise
    // an empty name lets every key through.
    ConfigFileReader reader(*this, opened.IsOpen() && !opened.OwnedByRootOrUser() ? file.Path() : std::string());
    int result = reader.ParseFile(opened);
    CLogger* log = mainLog();
    if (result == Status::FileWriteShortOrXmlMalformed && log)
        log->Message("Error parsing config file [%s] %s at line %d", file.FileName().c_str(),
                     reader.ErrorText().c_str(), reader.ErrorLine());
    return result;
}

bool configEngine::Find(const char* key, std::string& value) {
    MutexLock guard(m_lock);
    // A null key is looked up as the empty string.
    auto found = m_entries.find(key ? key : "");
    if (found == m_entries.end())
        return false;
    value = found->second.value;
    return true;
}

int configEngine::getValue(const char* key, long& value) {
    std::string text;
    if (!Find(key, text))
        return Status::SettingMissing;
    // strtol gives 0 for text that is not a number, and the lookup still reports success.
    value = std::strtol(text.c_str(), nullptr, 10);
    return Status::Success;
}

int configEngine::getValue(const char* key, std::string& value) {
    return Find(key, value) ? Status::Success : Status::SettingMissing;
}

int configEngine::getValue(const char* key, char* buffer, unsigned long* size) {
    std::string text;
    if (!Find(key, text))
        return Status::SettingMissing;
    // The size must also hold the terminator. For "abc", a size of 3 fails and sets *size to 4.
    if (text.size() >= *size) {
        *size = static_cast<unsigned long>(text.size() + 1);
        return Status::BufferTooSmall;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return Status::Success;
}

int configEngine::getDirectoryValue(const char* key, FileLocation* location) {
    std::string text;
    if (!Find(key, text))
        return Status::SettingMissing;
    *location = FileManager::DataFile(text);
    return Status::Success;
}

void configEngine::setValue(const char* key, long value) {
    setValue(std::string(key ? key : ""), std::to_string(value));
}

void configEngine::setValue(const char* key, const char* value) {
    setValue(std::string(key ? key : ""), std::string(value ? value : ""));
}

void configEngine::setValue(const char* key, const std::string& value) {
    setValue(std::string(key ? key : ""), value);
}

void configEngine::setValue(const std::string& key, const std::string& value) {
    MutexLock guard(m_lock);
    // Values from the base and shared files are neither marked modified nor updated, so Save never
    // copies them into the user's file.
    if (m_updatesPhase)
        m_modified = true;
    // operator[] creates a missing entry. An entry already marked updated stays marked even when
    // set outside the updates phase.
    Entry& entry = m_entries[key];
    if (m_updatesPhase)
        entry.updated = true;
    entry.value = value;
}

void configEngine::removeValue(const std::string& key) {
    MutexLock guard(m_lock);
    // Marking the store modified makes the next Save rewrite the updates file without the removed
    // key.
    m_entries.erase(key);
    m_modified = true;
}

int configEngine::getError(long value, errorInfo** info) {
    const std::string key = std::to_string(value);
    MutexLock guard(m_lock);
    if (m_entries.find(key) == m_entries.end())
        return Status::SettingMissing;
    *info = new errorInfo(key, *this);
    return Status::Success;
}

// The updates file's text: every updated entry, one line each. A key that is
// not an XML element name, or a value XML cannot carry, would make the file
// unreadable, so the entry is left out (and logged) rather than written.
std::string configEngine::UpdatesText() {
    // The declared encoding matches the UTF-16 bytes that Utf16XmlFile::Save writes.
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<configuration version='0.2'>\r\n";
    for (const auto& [key, entry] : m_entries) {
        if (!entry.updated)
            continue;
        if (!Utf16XmlFile::IsElementName(key)) {
            if (CLogger* log = mainLog())
                log->Message("Config key [%s] not saved: it is not a valid XML name", key.c_str());
            continue;
        }
        if (!Utf16XmlFile::IsElementText(entry.value)) {
            if (CLogger* log = mainLog())
                log->Message("Config key [%s] not saved: its value holds characters XML cannot carry", key.c_str());
            continue;
        }
        // Each entry becomes one nvPair line holding one element, with its value escaped.
        text += "\t<nvPair><" + key + ">" + Utf16XmlFile::Escape(entry.value) + "</" + key + "></nvPair>\r\n";
    }
    text += "</configuration>";
    return text;
}

int configEngine::Save() {
    MutexLock guard(m_lock);
    // With no changes, no file is touched.
    if (!m_modified)
        return Status::Success;
    Utf16XmlFile file;
    file.Append(UpdatesText());
    // The settings folder starts empty: "control" is made at the first save.
    const std::string name = FileManager::DataName(m_updatesFile);
    // A data file's folder below the settings folder may not exist yet. A non-data file's updates
    // file sits beside the file, in a folder that already exists.
    if (!name.empty())
        FileManager::MakeFoldersBelow(FileManager::SettingsDirectory(), name);
    const int saved = file.Save(m_updatesFile);
    if (saved != Status::Success) {
        if (CLogger* log = mainLog())
            log->Message("Settings not saved: '%s' cannot be written", m_updatesFile.Path().c_str());
    }
    return saved;
}

int configEngine::Reload(const FileLocation& file) {
    // Pending changes are saved first so that the fresh load picks them up from the updates file
    // rather than losing them.
    Save();
    int result = Status::Success;
    // The fresh store loads without this store's lock held. If it fails, this store keeps its
    // current values.
    configEngine fresh(file, &result);
    if (result != Status::Success)
        return result;
    MutexLock guard(m_lock);
    // The swap happens under the lock, so a reader sees either the old set or the new one. The old
    // entries are destroyed along with fresh.
    m_entries.swap(fresh.m_entries);
    m_modified = fresh.m_modified;
    m_updatesPhase = fresh.m_updatesPhase;
    m_file = file;
    m_updatesFile = fresh.m_updatesFile;
    m_sharedUpdates = fresh.m_sharedUpdates;
    return Status::Success;
}
