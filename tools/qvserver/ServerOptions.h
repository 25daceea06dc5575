// The command line of qvserver:
//   qvserver --root DIR [--port N] [--rules FILE] [--journal FILE] [--store DIR]
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvserver {

struct ServerOptions {
    std::filesystem::path root;
    int port = 0; // 0: any free port
    std::filesystem::path rulesFile;
    std::filesystem::path journalFile;
    std::filesystem::path storeFolder; // default: "_posted" below the root

    // Nothing, with a message in `error`, when the command line is not usable.
    static std::optional<ServerOptions> Parse(const std::vector<std::string>& arguments, std::string& error);
    static const char* Usage();
};

} // namespace qvserver
