#pragma once

#include "CommandLineOption.h"

#include <string>
#include <vector>

// Parses command-line tokens against a table of options. An option name is
// a token of two or more characters that begins with "/" or "-" (or "--");
// every other token fills the first positional option still empty. The
// first error ends the parsing; what was parsed before it stays.
class CommandLineParser {
public:
    explicit CommandLineParser(std::vector<CommandLineOption> options);

    // False on the first error (see Error).
    bool Parse(const std::vector<std::string>& tokens);
    // The text of the first error; empty when there was none.
    const std::string& Error() const { return m_error; }

    // The option of that primary name; null when the table has none.
    const CommandLineOption* Find(const std::string& name) const;
    bool Present(const std::string& name) const;
    // The option's value (or default) as a number; 0 when it is not one.
    int IntegerValue(const std::string& name) const;
    std::string TextValue(const std::string& name) const;
    const std::vector<CommandLineOption>& Options() const { return m_options; }

    // Every option with its names, parameter and description, one a line.
    std::string Usage(const std::string& programName) const;

    // Splits a command line given as one text (a launcher's, a test's) into
    // tokens at blanks, tabs, carriage returns and line feeds outside double
    // quotes; a double quote toggles quoting and is dropped; empty tokens are
    // dropped.
    static std::vector<std::string> SplitCommandLine(const std::string& text);
    // The command-line text of separate arguments, for the log: joined with
    // blanks, an argument that holds white space (or nothing) enclosed in
    // double quotes, so that SplitCommandLine gives back any arguments
    // without double quotes of their own.
    static std::string JoinArguments(const std::vector<std::string>& arguments);
    // A decimal integer that fits 32 bits, with an optional sign.
    static bool ParseInteger(const std::string& text, int& value);

private:
    enum class Step { Next, Stop };

    Step TakeToken(const std::vector<std::string>& tokens, size_t& index);
    Step TakeParameter(CommandLineOption& option, const std::string& parameter);
    CommandLineOption* FindNamed(const std::string& name);
    CommandLineOption* FirstEmptyPositional();
    Step Fail(std::string error);

    std::vector<CommandLineOption> m_options;
    std::string m_error;
};
