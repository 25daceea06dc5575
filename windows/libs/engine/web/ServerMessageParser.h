#pragma once

#include "engine/core/EngineExport.h"
#include "engine/web/ServerMessage.h"

#include "utils/files/XmlFileReader.h"
#include "utils/http/httpDataSink.h"

#include <cstddef>
#include <string>

// Reads a server message while it arrives: the sink of the GET or POST whose
// answer it is. Only the `msg` and `url` elements and the `type` and
// `cartsize` attributes of the message namespace count; everything else is
// passed over. A url's address, its blanks trimmed, is resolved against the
// address the message came from (WebAddress::Resolve); a url without a type,
// or with an empty address, is left out; a "cartsize" that is not a plain
// decimal number up to 2^31 - 1 counts as absent.
//
// A message is small: one longer than kMaximumBytes, or with a text longer
// than kMaximumTextBytes, is refused like a broken one. A refusal is logged
// ("XML Parser error '<reason>' at line <n>"), clears the message and ends
// the transfer.
//
// Used on one thread, the one running the request.
class QV_ENGINE_API ServerMessageParser : public XmlFileReader, public httpDataSink {
public:
    static constexpr size_t kMaximumBytes = 64 * 1024;
    static constexpr size_t kMaximumTextBytes = 8 * 1024;

    // Clears message and fills it from the document fetched from address.
    ServerMessageParser(ServerMessage& message, std::string address);

    // The body as it arrives; false once the message is refused.
    bool write(const char* data, size_t length, bool last) override;
    // A whole document at once (write, then the final call); 110 or 137.
    int parse(const char* data, size_t length);
    // 110 once a complete, well-formed message arrived; 137 otherwise.
    int result() const;

    // The "cartsize" rule: a plain decimal number up to 2^31 - 1, else -1.
    static int32_t cartSize(const std::string& text);

protected:
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* text, int length) override;

private:
    void refuse(const std::string& reason);
    void logRefusal();

    ServerMessage& m_message;
    const std::string m_address;
    std::string m_text;
    std::string m_type;     // of the url element being read
    std::string m_cartSize; // of the url element being read
    size_t m_received = 0;
    bool m_complete = false;
    bool m_refused = false;
};
