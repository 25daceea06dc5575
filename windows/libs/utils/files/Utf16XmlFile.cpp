/*
 * Collects narrow text and saves it as UTF-16 little-endian bytes after an FF FE mark. The bytes
 * go through a FileReplacement, and the save succeeds only when both Write and Commit succeed.
 * Escape replaces only less-than, greater-than and ampersand. IsElementName and IsElementText
 * judge a name or value by having expat parse a one-element document built from it, so the checks
 * follow what expat accepts when reading.
 */
#include "utils/files/Utf16XmlFile.h"
#include "utils/errors/Status.h"

#include "utils/files/FileLocation.h"
#include "utils/files/FileReplacement.h"
#include "utils/files/TextConversion.h"

#include <expat.h>

#include <climits>

namespace {

struct ElementProbe {
    const std::string& name;
    int elements = 0;
    bool named = false;
};

// Whether expat, which reads these files back, takes "<name>content</name>"
// as a document whose single element carries exactly that name. Expat knows
// the XML rules for names and characters; a hand-made table would drift.
bool isWellFormedElement(const std::string& name, const std::string& content) {
    const std::string document = "<" + name + ">" + content + "</" + name + ">";
    // XML_Parse takes an int length, so longer documents are refused before the cast below.
    if (document.size() > INT_MAX)
        return false;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return false;
    ElementProbe probe{name};
    XML_SetUserData(parser, &probe);
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* element, const XML_Char**) {
        auto* seen = static_cast<ElementProbe*>(data);
        ++seen->elements;
        seen->named = seen->name == element;
    });
    const bool parsed =
        XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // A name that adds markup, such as "a><b", fails here through a parse error, a second element
    // or a different name.
    return parsed && probe.elements == 1 && probe.named;
}

} // namespace

int Utf16XmlFile::Save(const FileLocation& file) const {
    const std::u16string wide = NarrowToWide(m_text);
    std::string bytes("\xFF\xFE", 2);
    bytes.reserve(2 + wide.size() * 2);
    for (char16_t unit : wide) {
        // Low byte first: the unit 0x00E9 is written as E9 00.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    FileReplacement replacement(file);
    return replacement.Write(bytes.data(), bytes.size()) && replacement.Commit() ? Status::Success
                                                                                 : Status::SettingsFileUnavailable;
}

std::string Utf16XmlFile::Escape(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool Utf16XmlFile::IsElementName(const std::string& name) {
    return !name.empty() && isWellFormedElement(name, std::string());
}

bool Utf16XmlFile::IsElementText(const std::string& value) {
    // The element name is fixed, so only the escaped value decides the result.
    return isWellFormedElement("value", Escape(value));
}
