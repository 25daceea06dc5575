#include "utils/files/XmlFileReader.h"
#include "utils/errors/Status.h"

#include "utils/files/FileLocation.h"

#include <expat.h>
#include <cstdio>

struct XmlFileReader::Parser {
    XML_Parser handle = nullptr;
    bool failed = false;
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

int XmlFileReader::ParseChunk(const char* data, size_t size, bool isFinal) {
    if (m_parser->failed)
        return Status::FileWriteShortOrXmlMalformed;
    if (XML_Parse(m_parser->handle, data, static_cast<int>(size), isFinal ? XML_TRUE : XML_FALSE) == XML_STATUS_OK)
        return Status::Success;
    if (!m_parser->failed) {
        m_parser->failed = true;
        m_errorText = XML_ErrorString(XML_GetErrorCode(m_parser->handle));
        m_errorLine = static_cast<int>(XML_GetCurrentLineNumber(m_parser->handle));
    }
    return Status::FileWriteShortOrXmlMalformed;
}

int XmlFileReader::ParseFile(const FileLocation& file) {
    FILE* stream = file.Open("rb");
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
    std::fclose(stream);
    return result;
}
