#include "engine/update/Manifest.h"

#include "utils/http/WebAddress.h"

#include <cstring>

Manifest::Manifest(std::string manifestUrl) : m_manifestUrl(std::move(manifestUrl)) {}

int Manifest::Parse(const std::string& text) {
    return ParseChunk(text.data(), text.size(), true);
}

void Manifest::StartElement(const char* name, const char**) {
    if (std::strcmp(name, "file") == 0)
        m_file = ManifestFile();
    m_text.clear();
}

void Manifest::CharacterData(const char* text, int length) {
    m_text.append(text, static_cast<size_t>(length));
}

void Manifest::EndElement(const char* name) {
    if (std::strcmp(name, "url") == 0)
        m_file.url = WebAddress::Resolve(m_text, m_manifestUrl);
    else if (std::strcmp(name, "local") == 0)
        m_file.local = m_text;
    else if (std::strcmp(name, "sha256") == 0)
        m_file.sha256 = m_text;
    else if (std::strcmp(name, "size") == 0)
        m_file.size = m_text;
    else if (std::strcmp(name, "file") == 0)
        m_files.push_back(m_file);
    m_text.clear();
}
