/*
 * Parses a server message with expat's namespace-aware parser into a ReadMessage. The start
 * handler notes a url element's type and records its cartsize, character data gathers in one
 * shared buffer, and the end handler stores that buffer as the msg text or as the url for the
 * noted type. Read creates the parser, attaches the three handlers to one ReadState and returns
 * the message only when the whole text parsed. ResolveAddress joins an address from a message to
 * the address the message came from.
 */
#include "ServerMessageReader.h"

#include "ServerMessage.h"

#include <expat.h>

#include <strings.h>

#include <cstring>

namespace {

// Shared by the three handlers through expat's user data: text holds the character data since the
// last start or end tag, and urlType the type of the url element being read, if it had one.
struct ReadState {
    ReadMessage message;
    std::string text;
    std::optional<std::string> urlType;
};

// Builds the name expat reports for a name in the message namespace, since the parser joins
// namespace and local name with '!'; an attribute written without a namespace prefix is reported
// bare and matches none of these.
std::string Qualified(const char* name) {
    return std::string(qvserver::ServerMessage::kNamespace) + "!" + name;
}

std::string Trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // For "  a b \n" first is 2 and the last non-blank is 4, so substr(2, 3) gives "a b".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& state = *static_cast<ReadState*>(data);
    // Each start tag drops the text gathered so far, so for <msg>a<b/>c</msg> only "c" is kept.
    state.text.clear();
    state.urlType.reset();
    if (Qualified("url") != name)
        return;
    // A cartsize is stored only together with a type; strtol yields 0 for text that is not a
    // number.
    std::optional<long> size;
    for (const XML_Char** attribute = attributes; *attribute; attribute += 2) {
        if (Qualified("type") == attribute[0])
            state.urlType = attribute[1];
        else if (Qualified("cartsize") == attribute[0])
            size = std::strtol(attribute[1], nullptr, 10);
    }
    if (state.urlType && size)
        state.message.sizes[*state.urlType] = *size;
}

void XMLCALL EndElement(void* data, const XML_Char* name) {
    auto& state = *static_cast<ReadState*>(data);
    // urlType is still set at a url's end tag only if no child element came between, since both
    // handlers reset it.
    if (Qualified("msg") == name)
        state.message.msg = state.text;
    else if (Qualified("url") == name && state.urlType)
        state.message.urls[*state.urlType] = Trimmed(state.text);
    state.text.clear();
    state.urlType.reset();
}

void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
    // expat may hand over the text of one element in several pieces, so each piece is appended.
    static_cast<ReadState*>(data)->text.append(text, static_cast<std::size_t>(length));
}

} // namespace

std::optional<ReadMessage> ServerMessageReader::Read(const std::string& text) {
    // The '!' separator must match the one Qualified uses, or no name would compare equal.
    XML_Parser parser = XML_ParserCreateNS(nullptr, '!');
    ReadState state;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, CharacterData);
    // The whole text is parsed in one final call; on a parse error nothing is returned, even if
    // the handlers already filled part of the message.
    bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!parsed)
        return std::nullopt;
    return state.message;
}

std::string ResolveAddress(const std::string& address, const std::string& base) {
    if (address.size() > 7 && strncasecmp(address.c_str(), "http://", 7) == 0)
        return address;
    if (address.starts_with('/'))
        return base.substr(0, base.find('/', 8)) + address;
    return base.substr(0, base.rfind('/') + 1) + address;
}
