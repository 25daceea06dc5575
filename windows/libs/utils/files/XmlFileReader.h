#pragma once

#include "utils/UtilsExport.h"

#include <cstddef>
#include <string>

class FileLocation;
struct XmlFileReaderCallbacks;

// The base of every XML reader of the system (configuration, error catalogue,
// cache index, flash descriptors, server messages, version documents): an
// expat parser that hands elements and text to the derived class.
//
// Documents that declare entities are refused: the system's files never need
// them, and refusing them closes the door on expansion attacks. External
// entities are never loaded.
class QV_UTILS_API XmlFileReader {
public:
    enum class Namespaces { Off, On };
    // With namespaces on, element names arrive as "<uri>!<local name>".
    static constexpr char kNamespaceSeparator = '!';

    explicit XmlFileReader(Namespaces namespaces = Namespaces::Off);
    virtual ~XmlFileReader();
    XmlFileReader(const XmlFileReader&) = delete;
    XmlFileReader& operator=(const XmlFileReader&) = delete;

    // Parses a whole file read in blocks of 4096 bytes: 110, 222 when it cannot
    // be opened, 127 when it is not well-formed.
    int ParseFile(const FileLocation& file);
    // Feeds the next piece of a document that arrives in parts: 110 or 127.
    int ParseChunk(const char* data, size_t size, bool isFinal);

    // After a 127: the parser's reason and the line it stopped at.
    const std::string& ErrorText() const { return m_errorText; }
    int ErrorLine() const { return m_errorLine; }

protected:
    virtual void StartElement(const char* name, const char** attributes);
    virtual void EndElement(const char* name);
    virtual void CharacterData(const char* text, int length);
    // Ends the parse with 127 and the given reason.
    void Fail(const std::string& reason);

private:
    friend struct XmlFileReaderCallbacks;
    struct Parser;
    Parser* m_parser;
    std::string m_errorText;
    int m_errorLine = 0;
};
