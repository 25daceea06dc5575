// Reads a server message as a client does, independently of the server's own
// writer: expat with namespace processing ("!" between namespace and name),
// only the `msg` and `url` elements and the `type` and `cartsize` attributes
// of the message namespace, only character data directly inside an element.
#pragma once

#include <map>
#include <optional>
#include <string>

struct ReadMessage {
    std::string msg;
    // type -> address as written (blanks around it removed)
    std::map<std::string, std::string> urls;
    std::map<std::string, long> sizes;
};

class ServerMessageReader {
public:
    // Nothing when the text is not well-formed XML.
    static std::optional<ReadMessage> Read(const std::string& text);
};

// An address of a message resolved against the address the message came
// from: absolute "http://" addresses stay, "/x" keeps the scheme and host,
// anything else is taken relative to the folder of the message's address.
std::string ResolveAddress(const std::string& address, const std::string& base);
