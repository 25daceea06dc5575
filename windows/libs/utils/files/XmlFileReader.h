#pragma once

#include "utils/UtilsExport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class FileLocation;
class RegularFile;
struct XmlFileReaderCallbacks;

// The base of every XML reader of the system (configuration, error catalogue,
// cache index, flash descriptors, server messages, version documents): an
// expat parser that hands elements and text to the derived class.
//
// Documents that declare entities are refused: the system's files never need
// them, and refusing them closes the door on expansion attacks. External
// entities are never loaded.
//
// Parsing takes time in proportion to the document's size, however it is cut
// into pieces: the XML parser scans an unfinished token (a start tag with a
// long attribute, a long comment) again from its start with every piece it
// is given, so pieces are held back until they are at least as long as what
// it would scan again.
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
    // be opened (or is refused as a data file: RegularFile), 127 when it is
    // not well-formed.
    int ParseFile(const FileLocation& file);
    // The same for a file the caller opened, or a stream from its position.
    int ParseFile(RegularFile& file);
    int ParseStream(FILE* stream);
    // Feeds the next piece of a document that arrives in parts: 110 or 127.
    // A piece may be held back until more arrive; the final one parses all.
    int ParseChunk(const char* data, size_t size, bool isFinal);
    // Documents longer than this are refused with 127 (no limit at first).
    void SetSizeLimit(uint64_t bytes) { m_sizeLimit = bytes; }
    bool Failed() const;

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
    int Feed(const char* data, size_t size, bool isFinal);

    Parser* m_parser;
    uint64_t m_sizeLimit = UINT64_MAX;
    std::string m_errorText;
    int m_errorLine = 0;
};
