// A server message: the small XML document with which the maker's server
// answers a content session or an upload. The client reads only the `msg` and
// `url` elements and their `type` and `cartsize` attributes, all in the message
// namespace; elements and attributes are written namespace-qualified, so that
// a namespace-processing parser finds each of them in that namespace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvserver {

class ServerMessage {
public:
    // The one namespace of server messages (also in the README).
    static constexpr std::string_view kNamespace = "http://schemas.tollwick.example/qv/2002/08/";

    // The status keyword; no `msg` element without one.
    void SetKeyword(std::string keyword) { keyword_ = std::move(keyword); }
    // Sets the address of a url type, replacing an earlier one of that type.
    // The address is written as given: relative and "/"-absolute addresses
    // are the client's to resolve.
    void SetUrl(const std::string& type, std::string address);
    // The `cartsize` attribute of the "zpk" url.
    void SetCartSize(std::int64_t bytes) { cartSize_ = bytes; }

    std::string Text() const;

private:
    struct Url {
        std::string type;
        std::string address;
    };

    std::optional<std::string> keyword_;
    std::vector<Url> urls_;
    std::optional<std::int64_t> cartSize_;
};

} // namespace qvserver
