/*
 * Element and attribute names arrive qualified with their namespace, so comparing them with the
 * kUrl-style strings matches only the message namespace. write counts the bytes and passes them to
 * ParseChunk. StartElement resets the text and, for url, collects type and cartsize; CharacterData
 * gathers the text, and EndElement stores it in the ServerMessage. Once a message is refused, it
 * is cleared and every later write returns false.
 */
#include "engine/web/ServerMessageParser.h"

#include "engine/core/EngineLog.h"

#include "utils/errors/Status.h"
#include "utils/http/WebAddress.h"

#include <cstring>

namespace {

const std::string kNamespace = ServerMessage::kNamespace;
// Names are built as namespace, separator and local name, the form the reader uses with namespaces
// on.
const std::string kUrl = kNamespace + XmlFileReader::kNamespaceSeparator + "url";
const std::string kMsg = kNamespace + XmlFileReader::kNamespaceSeparator + "msg";
const std::string kType = kNamespace + XmlFileReader::kNamespaceSeparator + "type";
const std::string kCartSize = kNamespace + XmlFileReader::kNamespaceSeparator + "cartsize";
const char kBlanks[] = " \t\r\n";

// Example: " ab \n" becomes "ab"; text made only of blanks becomes empty.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace

ServerMessageParser::ServerMessageParser(ServerMessage& message, std::string address)
    : XmlFileReader(Namespaces::On), m_message(message), m_address(std::move(address)) {
    m_message.clear();
}

int32_t ServerMessageParser::cartSize(const std::string& text) {
    constexpr int64_t kLargest = 0x7FFFFFFF;
    // Signs, blanks and more than 10 digits are rejected before stoll, so it cannot overflow.
    // "2147483648" passes this check but exceeds kLargest and so still yields kNoSize.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return ServerMessage::kNoSize;
    const int64_t value = std::stoll(text);
    return value > kLargest ? ServerMessage::kNoSize : static_cast<int32_t>(value);
}

bool ServerMessageParser::write(const char* data, size_t length, bool last) {
    if (m_refused)
        return false;
    m_received += length;
    // Bytes are counted before parsing, so the chunk that crosses the limit is refused whole.
    if (m_received > kMaximumBytes) {
        refuse("the message is longer than " + std::to_string(kMaximumBytes) + " bytes");
    } else if (ParseChunk(data, length, last) != Status::Success) {
        // An answer without a body (an error status) is no message to complain about.
        if (!m_refused && m_received > 0)
            logRefusal();
        m_refused = true;
    } else if (last) {
        m_complete = true;
    }
    // What a refused message said is not to be acted on.
    if (m_refused)
        m_message.clear();
    return !m_refused;
}

int ServerMessageParser::parse(const char* data, size_t length) {
    if (write(data, length, false))
        write(nullptr, 0, true);
    return result();
}

int ServerMessageParser::result() const {
    return m_complete && !m_refused ? Status::Success : Status::FetchOrFileCreateFailed;
}

void ServerMessageParser::refuse(const std::string& reason) {
    Fail(reason);
    m_refused = true;
    logRefusal();
}

void ServerMessageParser::logRefusal() {
    EngineLog::Message("XML Parser error '%s' at line %d", ErrorText().c_str(), ErrorLine());
}

// Only the text directly inside an element counts: it starts afresh at every
// start tag and after every end tag.
void ServerMessageParser::StartElement(const char* name, const char** attributes) {
    m_text.clear();
    if (name != kUrl)
        return;
    m_type.clear();
    m_cartSize.clear();
    // Attributes come as name/value pairs, ended by a null name.
    for (const char** attribute = attributes; attribute[0] && attribute[1]; attribute += 2) {
        if (attribute[0] == kType)
            m_type = attribute[1];
        else if (attribute[0] == kCartSize)
            m_cartSize = attribute[1];
    }
}

void ServerMessageParser::EndElement(const char* name) {
    if (name == kUrl) {
        const std::string address = trimmed(m_text);
        if (!m_type.empty() && !address.empty()) {
            m_message.setUrl(m_type, WebAddress::Resolve(address, m_address));
            const int32_t size = cartSize(m_cartSize);
            if (size != ServerMessage::kNoSize)
                m_message.setSize(m_type, size);
        }
    } else if (name == kMsg) {
        // Unlike a url's address, the msg text is stored untrimmed.
        m_message.setMsg(m_text);
    }
    m_text.clear();
}

void ServerMessageParser::CharacterData(const char* text, int length) {
    // Checked before appending, so the gathered text never exceeds kMaximumTextBytes.
    if (m_text.size() + static_cast<size_t>(length) > kMaximumTextBytes) {
        refuse("a text of the message is longer than " + std::to_string(kMaximumTextBytes) + " bytes");
        return;
    }
    m_text.append(text, static_cast<size_t>(length));
}
