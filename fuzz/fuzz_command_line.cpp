// Feeds arbitrary text to QV2002's command line: split into tokens, parsed
// and mapped onto the engine's command-line state. Any text must end in a
// state or an error text, never a crash or a write past the chip-select table.
#include "CommandLineParser.h"
#include "ShellCommandLine.h"

#include "engine/operations/QVCommandLine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ShellCommandLine commandLine;
    commandLine.Parse(CommandLineParser::SplitCommandLine(text));
    QVCommandLine state;
    commandLine.Apply(state, nullptr);
    (void)commandLine.Usage();
    (void)CommandLineParser::JoinArguments(CommandLineParser::SplitCommandLine(text));
    return 0;
}
