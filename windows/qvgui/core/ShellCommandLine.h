#pragma once

#include "CommandLineParser.h"

#include "engine/operations/QVCommandLine.h"

#include <string>
#include <vector>

class CLogger;

// The command line of QV2002: its table of options, and how the parsed
// options become the engine's command-line state. The program parses its
// arguments once, into one of these, and everything that looks at them reads
// that.
class ShellCommandLine {
public:
    ShellCommandLine();
    // The program's arguments (without the program's name), parsed.
    explicit ShellCommandLine(std::vector<std::string> arguments);

    // False on the first error (the parsed part stays in effect).
    bool Parse(const std::vector<std::string>& tokens);
    // Whether the arguments parsed without an error, and the error's text.
    bool Parsed() const { return m_parsed; }
    const std::string& Error() const { return m_parser.Error(); }
    const std::vector<std::string>& Arguments() const { return m_arguments; }
    const CommandLineParser& Parser() const { return m_parser; }

    bool UsageRequested() const { return m_parser.Present("?"); }
    bool VersionRequested() const { return m_parser.Present("v"); }
    bool QuietRequested() const { return m_parser.Present("quiet"); }

    // Writes the parsed options into the command-line state. A file argument
    // that does not fit its field is refused and logged (the field stays
    // empty); so is a chip select past the table.
    void Apply(QVCommandLine& commandLine, CLogger* log) const;

    std::string Usage() const { return m_parser.Usage("QV2002"); }

    // The plug-in set of a "plug" value: 2 USB, 3 All, 4 Start, 6 USB (No
    // Web), 7 All (No Web), 8 Start (No Web); anything else No Plugin.
    static QVCommandLine::PlugInSet PlugInSetFor(int plugValue);

private:
    QVCommandLine::RunMode RunModeOf(bool haveFileName, bool haveBothFileNames) const;
    QVCommandLine::DiagMode DiagModeOf() const;

    CommandLineParser m_parser;
    std::vector<std::string> m_arguments;
    bool m_parsed = true;
};
