#pragma once

#include "utils/UtilsExport.h"

#include <string>

class FileLocation;

// Builds an XML document as narrow text and saves it the way the system
// writes its XML files: UTF-16 little-endian with the byte-order mark FF FE.
// The file is replaced in one step (a FileReplacement: written beside it,
// then renamed over it), so a crash or a full disk never leaves a truncated
// file behind, and nothing planted at its name is written through.
class QV_UTILS_API Utf16XmlFile {
public:
    void Append(const std::string& text) { m_text += text; }
    const std::string& Text() const { return m_text; }

    // 110, or 222 when the file cannot be written (the old file stays as it was).
    int Save(const FileLocation& file) const;

    // Less-than, greater-than and ampersand as entity references; nothing else.
    static std::string Escape(const std::string& value);
    // True for UTF-8 text that XML accepts as an element name.
    static bool IsElementName(const std::string& name);
    // True for UTF-8 text that, escaped with Escape, XML accepts as the text of
    // an element (no control characters other than TAB, LF and CR, no bytes
    // that are not UTF-8).
    static bool IsElementText(const std::string& value);

private:
    std::string m_text;
};
