/*
 * Parses the cache index as XML callbacks: a root "cacheIndex" element's version attribute picks
 * how each entry's file name is resolved, a "cache" element starts a fresh entry, and character
 * data is collected only inside an entry. Each child element's end copies the collected text into
 * a field. The entry's end resolves the file and keeps the entry by URL only when that file lies
 * directly in the cache folder; a later entry with the same URL replaces an earlier one.
 */
#include "utils/http/cacheIndexReader.h"

#include "utils/files/FileManager.h"

#include <cstdlib>
#include <cstring>

namespace {

// Text without leading digits gives 0.
uint32_t decimal(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// 64 lower-case hexadecimal digits, as the index writes them.
bool isSha256(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string withoutTrailingSlashes(std::string path) {
    // A lone "/" is kept so the root is never compared as empty: "/cache//" becomes "/cache".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

cacheIndexReader::cacheIndexReader(const FileLocation& cacheDirectory) : m_directory(cacheDirectory) {}

FileLocation cacheIndexReader::fileInCache(const FileLocation& cacheDirectory, const std::string& name) {
    // "..", "." and any name with a slash, such as "../x" or "a/b", give an empty location, which
    // makes EndElement drop the entry.
    if (cacheDirectory.IsEmpty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return FileLocation();
    return cacheDirectory.Child(name);
}

void cacheIndexReader::StartElement(const char* name, const char** attributes) {
    m_text.clear();
    if (std::strcmp(name, "cacheIndex") == 0) {
        // Each root starts as the full-path form; only a version of exactly "0.3" or "0.2"
        // switches to plain names.
        m_form = FileForm::FullPath;
        m_currentForm = false;
        // Attributes come as name/value pairs; the loop stops at the first missing name or value.
        for (const char** attribute = attributes; attribute[0] && attribute[1]; attribute += 2) {
            if (std::strcmp(attribute[0], "version") != 0)
                continue;
            m_currentForm = std::strcmp(attribute[1], kCurrentVersion) == 0;
            if (m_currentForm || std::strcmp(attribute[1], "0.2") == 0)
                m_form = FileForm::NameInFolder;
        }
    } else if (std::strcmp(name, "cache") == 0) {
        m_inEntry = true;
        m_entry = cacheEntry();
        m_fileText.clear();
    }
}

void cacheIndexReader::EndElement(const char* name) {
    // An end tag outside an entry is ignored.
    if (std::strcmp(name, "cache") == 0 && m_inEntry) {
        m_inEntry = false;
        m_entry.file = resolveFile();
        // An entry whose file did not resolve is not stored.
        if (!m_entry.file.IsEmpty())
            m_entries[m_entry.url] = m_entry;
    } else if (m_inEntry) {
        setField(name);
    }
    m_text.clear();
}

void cacheIndexReader::CharacterData(const char* text, int length) {
    if (m_inEntry)
        m_text.append(text, static_cast<size_t>(length));
}

void cacheIndexReader::setField(const std::string& element) {
    if (element == "url")
        m_entry.url = m_text;
    else if (element == "lastModified")
        m_entry.lastModified = m_text;
    else if (element == "etag")
        m_entry.etag = m_text;
    else if (element == "file")
        m_fileText = m_text;
    else if (element == "size")
        m_entry.size = decimal(m_text);
    else if (element == "lastAccessed")
        m_entry.lastAccessed = decimal(m_text);
    else if (element == "sha256")
        m_entry.sha256 = isSha256(m_text) ? m_text : std::string();
}

FileLocation cacheIndexReader::resolveFile() const {
    if (m_form == FileForm::NameInFolder)
        return fileInCache(m_directory, m_fileText);
    // The older form holds a full path; it is kept only when it names a file
    // directly in this cache folder.
    FileLocation full = FileManager::DeserializeReference(m_fileText);
    // "/c/cache/" and "/c/cache" match; the file name then passes fileInCache again.
    if (withoutTrailingSlashes(full.Parent().Path()) != withoutTrailingSlashes(m_directory.Path()))
        return FileLocation();
    return fileInCache(m_directory, full.FileName());
}
