#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>
#include <map>
#include <string>

// What the maker's server says in one server message: web addresses by type
// ("zpk" the content, "success" a page or the upload address, "error" a
// page, "log" where to report a result), the number of cartridge bytes the
// content needs ("cartsize" of a url), and a status keyword (msg).
//
// Filled by ServerMessageParser on the download thread; read by the session
// once the message is complete.
class QV_ENGINE_API ServerMessage {
public:
    // The namespace of every element and attribute of a server message.
    static constexpr const char* kNamespace = "http://schemas.tollwick.example/qv/2002/08/";
    // The size of a type without a "cartsize".
    static constexpr int32_t kNoSize = -1;

    void clear();

    // The absolute address of the type; empty when the message names none.
    std::string url(const std::string& type) const;
    // Its "cartsize" in bytes, or kNoSize.
    int32_t size(const std::string& type) const;
    // The status keyword; empty when the message has none.
    const std::string& msg() const { return m_msg; }

    void setUrl(const std::string& type, const std::string& address) { m_urls[type] = address; }
    void setSize(const std::string& type, int32_t size) { m_sizes[type] = size; }
    void setMsg(const std::string& text) { m_msg = text; }

private:
    std::map<std::string, std::string> m_urls;
    std::map<std::string, int32_t> m_sizes;
    std::string m_msg;
};
