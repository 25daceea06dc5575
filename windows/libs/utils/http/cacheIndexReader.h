#pragma once

#include "utils/files/FileLocation.h"
#include "utils/files/XmlFileReader.h"
#include "utils/http/cacheEntry.h"

#include <map>
#include <string>

// Reads the cache index file ("index.xml" in the cache folder). The version
// attribute of the root element says how an entry names its file: "0.2" and
// "0.3" (which adds each body's SHA-256) give a plain name in the cache
// folder, any other value (the older "0.1" form) a full path. An entry whose file would not lie directly in the cache
// folder is dropped, so that nothing read from the index can make the cache touch a file elsewhere.
class cacheIndexReader : public XmlFileReader {
public:
    // The version the cache writes.
    static constexpr char kCurrentVersion[] = "0.3";

    explicit cacheIndexReader(const FileLocation& cacheDirectory);

    // The entries read so far, by URL.
    std::map<std::string, cacheEntry>& entries() { return m_entries; }
    // Whether the index read was of the form the cache writes now (0.3).
    bool currentForm() const { return m_currentForm; }

    // The location of a file name read from an index, or an empty location when
    // the name does not stay in the cache folder.
    static FileLocation fileInCache(const FileLocation& cacheDirectory, const std::string& name);

protected:
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* text, int length) override;

private:
    enum class FileForm { NameInFolder, FullPath };

    void setField(const std::string& element);
    FileLocation resolveFile() const;

    FileLocation m_directory;
    FileForm m_form = FileForm::FullPath;
    bool m_currentForm = false;
    bool m_inEntry = false;
    cacheEntry m_entry;
    std::string m_fileText;
    std::string m_text;
    std::map<std::string, cacheEntry> m_entries;
};
