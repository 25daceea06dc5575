// The command line of qvserver:
//   qvserver -r|--root DIR [-p|--port N] [--rules FILE] [--journal FILE] [--store DIR]
//   qvserver -h|--help | --version
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qvserver {

struct ServerOptions {
    std::filesystem::path root;
    int port = 0; // 0: any free port
    std::filesystem::path rulesFile;
    std::filesystem::path journalFile;
    std::filesystem::path storeFolder; // default: "_posted" below the root

    // Reads the arguments (without the program name) into `options`. Nothing
    // when the server is to run; otherwise the exit code: 0 after the usage
    // or the version on out, 2 after a message on err that names the bad
    // argument (ToolCommandLine).
    static std::optional<int> Parse(const std::vector<std::string>& arguments, ServerOptions& options,
                                    std::ostream& out, std::ostream& err);
    static const char* Usage();
};

} // namespace qvserver
