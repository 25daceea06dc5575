#pragma once

#include <getopt.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The command line of one of the project's tools, read with getopt_long so
// that every tool answers alike: -h and --help print the usage on standard
// output and --version "<tool> <version>" (the version the build stamps into
// the program), both ending with 0; an unknown option, a missing or bad value
// and any other refusal are named on standard error, followed by
// "Try '<tool> --help'.", and end with 2. Long options may be abbreviated as
// far as they stay unambiguous, and take their value as the next argument or
// after "=".
//
// getopt_long keeps its state in globals: read one command line at a time.
class ToolCommandLine {
public:
    static constexpr int kWrongUsage = 2;

    // Takes an option's value; false when the value is not acceptable.
    using ApplyValue = std::function<bool(const std::string& value)>;
    using ApplyFlag = std::function<void()>;

    ToolCommandLine(std::string tool, std::string usage, std::ostream& out, std::ostream& err);

    // An option with a value, "--name VALUE" or "-s VALUE" (shortName 0: no
    // short form). `expects` says what the option takes, for the refusal of a
    // bad value: "'--port' expects a number from 0 to 65535, not 'abc'".
    void AddValue(const std::string& longName, char shortName, std::string expects, ApplyValue apply);
    // An option without a value.
    void AddFlag(const std::string& longName, char shortName, ApplyFlag apply);

    // Reads the arguments (without the program name), applying the options
    // in their order. Nothing when the tool goes on, with the arguments that
    // are not options in Operands(); otherwise the exit code, with the usage,
    // the version or the refusal already printed.
    std::optional<int> Parse(const std::vector<std::string>& arguments);
    const std::vector<std::string>& Operands() const { return m_operands; }

    // Refuses the command line for a reason found after reading it: prints
    // "<tool>: <message>" and the hint on standard error; returns 2.
    int Refuse(const std::string& message) const;
    // Refuses the first operand when there is any ("unexpected argument 'x'");
    // nothing otherwise.
    std::optional<int> RefuseOperands() const;

private:
    struct Option {
        std::string longName;
        char shortName = 0;
        bool takesValue = false;
        std::string expects;
        ApplyValue apply;
    };

    // The option strings getopt_long reads.
    struct GetoptTables {
        std::string shortOptions;
        std::vector<option> longOptions;
    };

    GetoptTables Tables() const;
    // The option getopt_long answered with `code`, and its name.
    const Option& OptionOf(int code) const;
    std::string NameOf(int code) const;
    std::string Mistake(int code, const std::string& argument) const;
    std::string UnknownLongOption(const std::string& typed) const;

    std::string m_tool;
    std::string m_usage;
    std::ostream& m_out;
    std::ostream& m_err;
    std::vector<Option> m_options;
    std::vector<std::string> m_operands;
};
