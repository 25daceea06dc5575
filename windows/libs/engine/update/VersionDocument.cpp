/*
 * Reads the version document as the http client delivers it. write counts bytes against kLargest
 * and feeds each piece to the XML parser, whose callbacks collect element text in m_text and fill
 * m_entry. Each closing "version" element lets Complete decide whether that entry becomes the
 * selection. After a parse fault, pieces are still counted but no longer parsed.
 */
#include "engine/update/VersionDocument.h"

#include "engine/update/VersionNumber.h"

#include "utils/errors/Status.h"

#include <cstring>

VersionDocument::VersionDocument(std::string engineVersion) : m_engineVersion(std::move(engineVersion)) {}

bool VersionDocument::write(const char* data, size_t length, bool last) {
    // Written as kLargest - m_received so it cannot wrap: m_received grows only by accepted pieces
    // and never passes kLargest. A refused piece is neither counted nor parsed.
    if (length > kLargest - m_received)
        return false;
    m_received += length;
    // After a fault the rest is passed over: what came before it counts.
    if (!m_malformed && ParseChunk(data, length, last) != Status::Success)
        m_malformed = true;
    return true;
}

void VersionDocument::StartElement(const char* name, const char**) {
    if (std::strcmp(name, "version") == 0)
        m_entry = VersionEntry();
    m_text.clear();
}

void VersionDocument::CharacterData(const char* text, int length) {
    m_text.append(text, static_cast<size_t>(length));
}

void VersionDocument::EndElement(const char* name) {
    if (std::strcmp(name, "number") == 0)
        m_entry.number = m_text;
    else if (std::strcmp(name, "interval") == 0)
        m_entry.interval = m_text;
    else if (std::strcmp(name, "manifest") == 0)
        m_entry.manifest = m_text;
    else if (std::strcmp(name, "version") == 0)
        Complete();
    m_text.clear();
}

void VersionDocument::Complete() {
    if (m_entry.number == m_engineVersion)
        m_selected = m_entry;
    else if (!HasSelection() && VersionNumber::IsLower(m_entry.number, m_engineVersion))
        m_selected = m_entry;
}
