/*
 * Turns qvserver's arguments into ServerOptions through ToolCommandLine, then checks that the root
 * is an existing folder and fills in the default body store below it.
 */
#include "ServerOptions.h"

#include "ToolCommandLine.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace qvserver {
namespace {

bool ParsePort(const std::string& text, int& port) {
    const char* end = text.data() + text.size();
    auto [position, error] = std::from_chars(text.data(), end, port);
    // The whole text must be a number from 0 to 65535: "8080x" stops short of the end and "-1"
    // falls below 0, so both are refused.
    return !text.empty() && error == std::errc() && position == end && port >= 0 && port <= 65535;
}

ToolCommandLine::ApplyValue Path(std::filesystem::path& target) {
    // The setter keeps a reference to the field, so the options object must outlive the parse that
    // calls it.
    return [&target](const std::string& value) {
        target = value;
        return true;
    };
}

// Why the root cannot be served; empty when it can.
std::string RootProblem(const std::filesystem::path& root) {
    if (root.empty())
        return "--root is required";
    struct stat info {};
    // stat follows links, so a link to a folder is served; the message carries the system's
    // reason, such as a missing path.
    if (stat(root.c_str(), &info) != 0)
        return "cannot serve '" + root.string() + "': " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "cannot serve '" + root.string() + "': " + std::strerror(ENOTDIR);
    return {};
}

} // namespace

const char* ServerOptions::Usage() {
    return "usage: qvserver -r|--root DIR [-p|--port N] [--rules FILE] [--journal FILE] [--store DIR]\n"
           "       qvserver -h|--help | --version\n"
           "Serves DIR on 127.0.0.1 and prints the port it listens on (a free one without --port or with 0).\n";
}

std::optional<int> ServerOptions::Parse(const std::vector<std::string>& arguments, ServerOptions& options,
                                        std::ostream& out, std::ostream& err) {
    ToolCommandLine commandLine("qvserver", Usage(), out, err);
    commandLine.AddValue("root", 'r', "a folder", Path(options.root));
    commandLine.AddValue("port", 'p', "a number from 0 to 65535",
                         [&options](const std::string& value) { return ParsePort(value, options.port); });
    commandLine.AddValue("rules", 0, "a file", Path(options.rulesFile));
    commandLine.AddValue("journal", 0, "a file", Path(options.journalFile));
    commandLine.AddValue("store", 0, "a folder", Path(options.storeFolder));
    // A result from Parse means help, version or a bad argument was already handled, and that
    // result is the exit code.
    if (const std::optional<int> done = commandLine.Parse(arguments))
        return done;
    if (const std::optional<int> refused = commandLine.RefuseOperands())
        return refused;
    // The root is checked only after all arguments are read, so --root may appear anywhere on the
    // line.
    if (const std::string problem = RootProblem(options.root); !problem.empty())
        return commandLine.Refuse(problem);
    if (options.storeFolder.empty())
        options.storeFolder = options.root / "_posted";
    return std::nullopt;
}

} // namespace qvserver
