#include "ServerOptions.h"

#include <charconv>

namespace qvserver {
namespace {

bool ParsePort(const std::string& text, int& port) {
    const char* end = text.data() + text.size();
    auto [position, error] = std::from_chars(text.data(), end, port);
    return !text.empty() && error == std::errc() && position == end && port >= 0 && port <= 65535;
}

} // namespace

const char* ServerOptions::Usage() {
    return "usage: qvserver --root DIR [--port N] [--rules FILE] [--journal FILE] [--store DIR]\n"
           "Serves DIR on 127.0.0.1 and prints the port it listens on (a free one without --port or with 0).\n";
}

std::optional<ServerOptions> ServerOptions::Parse(const std::vector<std::string>& arguments, std::string& error) {
    ServerOptions options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& name = arguments[index];
        if (index + 1 >= arguments.size()) {
            error = "missing value after " + name;
            return std::nullopt;
        }
        const std::string& value = arguments[++index];
        if (name == "--root") {
            options.root = value;
        } else if (name == "--port") {
            if (!ParsePort(value, options.port)) {
                error = "not a port number: " + value;
                return std::nullopt;
            }
        } else if (name == "--rules") {
            options.rulesFile = value;
        } else if (name == "--journal") {
            options.journalFile = value;
        } else if (name == "--store") {
            options.storeFolder = value;
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
    }
    if (options.root.empty()) {
        error = "--root is required";
        return std::nullopt;
    }
    if (!std::filesystem::is_directory(options.root)) {
        error = "not a folder: " + options.root.string();
        return std::nullopt;
    }
    if (options.storeFolder.empty())
        options.storeFolder = options.root / "_posted";
    return options;
}

} // namespace qvserver
