#include "ServerMessage.h"

#include <map>

namespace qvserver {
namespace {

// Escapes the characters that would end or open markup in text and in
// attribute values between double quotes. The server shares no code with the
// program it stands in for, its XML writer included.
std::string Escaped(std::string_view text) {
    static const std::map<char, std::string_view> kEntities = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        auto entity = kEntities.find(c);
        if (entity == kEntities.end())
            escaped += c;
        else
            escaped += entity->second;
    }
    return escaped;
}

} // namespace

void ServerMessage::SetUrl(const std::string& type, std::string address) {
    for (Url& url : urls_) {
        if (url.type == type) {
            url.address = std::move(address);
            return;
        }
    }
    urls_.push_back({type, std::move(address)});
}

std::string ServerMessage::Text() const {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qv:message xmlns:qv=\"";
    text += kNamespace;
    text += "\">\n";
    if (keyword_)
        text += "  <qv:msg>" + Escaped(*keyword_) + "</qv:msg>\n";
    for (const Url& url : urls_) {
        text += "  <qv:url qv:type=\"" + Escaped(url.type) + "\"";
        if (url.type == "zpk" && cartSize_)
            text += " qv:cartsize=\"" + std::to_string(*cartSize_) + "\"";
        text += ">" + Escaped(url.address) + "</qv:url>\n";
    }
    text += "</qv:message>\n";
    return text;
}

} // namespace qvserver
