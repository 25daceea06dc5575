#include "utils/files/XmlFileReader.h"
#include "utils/errors/Status.h"

#include "utils/files/FileLocation.h"
#include "utils/files/RegularFile.h"

#include <expat.h>
#include <cstdio>

struct XmlFileReader::Parser {
    XML_Parser handle = nullptr;
    bool failed = false;
    uint64_t received = 0; // bytes of the document so far
    uint64_t fed = 0;      // of those, given to the parser
    uint64_t held = 0;     // the unfinished token at the end of what was fed
    std::string pending;   // received, not yet fed
};

namespace {

XmlFileReader* readerOf(void* userData) {
    return static_cast<XmlFileReader*>(userData);
}

} // namespace

// expat calls these through C function pointers; they forward to the
// reader's virtual handlers.
struct XmlFileReaderCallbacks {
    static void start(void* user, const XML_Char* name, const XML_Char** attributes) {
        readerOf(user)->StartElement(name, attributes);
    }
    static void end(void* user, const XML_Char* name) { readerOf(user)->EndElement(name); }
    static void text(void* user, const XML_Char* s, int length) { readerOf(user)->CharacterData(s, length); }
    static void entityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
        readerOf(user)->Fail("entity declarations are not accepted");
    }
};

XmlFileReader::XmlFileReader(Namespaces namespaces) : m_parser(new Parser) {
    m_parser->handle =
        namespaces == Namespaces::On ? XML_ParserCreateNS(nullptr, kNamespaceSeparator) : XML_ParserCreate(nullptr);
    XML_SetUserData(m_parser->handle, this);
    XML_SetElementHandler(m_parser->handle, &XmlFileReaderCallbacks::start, &XmlFileReaderCallbacks::end);
    XML_SetCharacterDataHandler(m_parser->handle, &XmlFileReaderCallbacks::text);
    XML_SetEntityDeclHandler(m_parser->handle, &XmlFileReaderCallbacks::entityDeclaration);
}

XmlFileReader::~XmlFileReader() {
    XML_ParserFree(m_parser->handle);
    delete m_parser;
}

void XmlFileReader::StartElement(const char*, const char**) {}
void XmlFileReader::EndElement(const char*) {}
void XmlFileReader::CharacterData(const char*, int) {}

void XmlFileReader::Fail(const std::string& reason) {
    if (m_parser->failed)
        return;
    m_parser->failed = true;
    m_errorText = reason;
    m_errorLine = static_cast<int>(XML_GetCurrentLineNumber(m_parser->handle));
    XML_StopParser(m_parser->handle, XML_FALSE);
}

bool XmlFileReader::Failed() const {
    return m_parser->failed;
}

int XmlFileReader::ParseChunk(const char* data, size_t size, bool isFinal) {
    Parser& p = *m_parser;
    if (p.failed)
        return Status::FileWriteShortOrXmlMalformed;
    p.received += size;
    if (p.received > m_sizeLimit) {
        Fail("the document is longer than " + std::to_string(m_sizeLimit) + " bytes");
        return Status::FileWriteShortOrXmlMalformed;
    }
    // The parser would scan its unfinished token again for a short piece:
    // waiting until the new bytes are as many keeps the total work linear.
    if (!isFinal && p.pending.size() + size < p.held) {
        p.pending.append(data, size);
        return Status::Success;
    }
    if (p.pending.empty())
        return Feed(data, size, isFinal);
    p.pending.append(data, size);
    const int result = Feed(p.pending.data(), p.pending.size(), isFinal);
    p.pending.clear();
    return result;
}

int XmlFileReader::Feed(const char* data, size_t size, bool isFinal) {
    Parser& p = *m_parser;
    const XML_Status status = XML_Parse(p.handle, data, static_cast<int>(size), isFinal ? XML_TRUE : XML_FALSE);
    p.fed += size;
    // Outside a handler the current byte index is where the unfinished
    // token starts; when the parser does not say, all of it counts.
    const XML_Index next = XML_GetCurrentByteIndex(p.handle);
    p.held = next >= 0 && static_cast<uint64_t>(next) <= p.fed ? p.fed - static_cast<uint64_t>(next) : p.fed;
    if (status == XML_STATUS_OK)
        return Status::Success;
    if (!p.failed) {
        p.failed = true;
        m_errorText = XML_ErrorString(XML_GetErrorCode(p.handle));
        m_errorLine = static_cast<int>(XML_GetCurrentLineNumber(p.handle));
    }
    return Status::FileWriteShortOrXmlMalformed;
}

int XmlFileReader::ParseFile(const FileLocation& file) {
    RegularFile opened(file);
    return ParseFile(opened);
}

int XmlFileReader::ParseFile(RegularFile& file) {
    return ParseStream(file.Stream());
}

int XmlFileReader::ParseStream(FILE* stream) {
    if (!stream)
        return Status::SettingsFileUnavailable;
    char block[4096];
    int result = Status::Success;
    for (;;) {
        size_t n = std::fread(block, 1, sizeof block, stream);
        const bool last = n < sizeof block;
        result = ParseChunk(block, n, last);
        if (result != Status::Success || last)
            break;
    }
    return result;
}
