/*
 * Matches command-line tokens against the option table in m_options, marking options present and
 * storing their parameters, then checks that each option is satisfied. Parse calls TakeToken once
 * per token. TakeToken resolves each token through optionName to a named option, or to the first
 * positional still empty, and passes parameters to TakeParameter, which checks integers with
 * ParseInteger. Every failure goes through Fail, which keeps the message in m_error and returns
 * Stop so the loops end at once. Afterwards Present, IntegerValue, TextValue and Usage read the
 * table, while SplitCommandLine and JoinArguments convert between one text and tokens.
 */
#include "CommandLineParser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The option name a token carries, or nothing when the token is a value.
// On this system absolute paths begin with "/", so a "/" token whose rest
// holds a "/" or a "." is a file name, never an option; "--name" is taken
// like "-name", as Linux users type it.
std::optional<std::string> optionName(const std::string& token) {
    // A one-character token such as "-" or "/", or one starting with any other character, is a
    // value.
    if (token.size() < 2 || (token[0] != '/' && token[0] != '-'))
        return std::nullopt;
    std::string name = token.substr(1);
    // For example "/tmp/game.zpk" and "/game.zpk" are values, while "/quiet" names the option
    // quiet.
    if (token[0] == '/' && name.find_first_of("/.") != std::string::npos)
        return std::nullopt;
    // Only one extra dash is removed: "--quiet" gives "quiet", but "---quiet" gives "-quiet".
    if (token[0] == '-' && name[0] == '-')
        name.erase(0, 1);
    return name;
}

} // namespace

CommandLineParser::CommandLineParser(std::vector<CommandLineOption> options) : m_options(std::move(options)) {}

bool CommandLineParser::Parse(const std::vector<std::string>& tokens) {
    m_error.clear();
    for (size_t index = 0; index < tokens.size(); ++index) {
        // A Stop leaves the later tokens unread; TakeToken may move index past a parameter it
        // consumed.
        if (TakeToken(tokens, index) == Step::Stop)
            return false;
    }
    for (const CommandLineOption& option : m_options) {
        if (!option.Satisfied()) {
            Fail("Expected argument '" + option.name + "'.");
            return false;
        }
    }
    return true;
}

CommandLineParser::Step CommandLineParser::TakeToken(const std::vector<std::string>& tokens, size_t& index) {
    const std::string& token = tokens[index];
    const std::optional<std::string> name = optionName(token);
    // A name is looked up among named options only; a value fills positionals in table order, so
    // "a b" puts "a" in the first positional and "b" in the second.
    CommandLineOption* option = name ? FindNamed(*name) : FirstEmptyPositional();
    if (!option)
        return Fail("Unrecognized argument '" + token + "'.");

    if (option->TakesParameter()) {
        if (!name) {
            if (TakeParameter(*option, token) == Step::Stop)
                return Step::Stop;
        } else {
            // A named option with a parameter consumes the next token whatever it looks like, so
            // "/debug -1" stores -1 rather than reading an option.
            if (index + 1 >= tokens.size())
                return Fail("Argument '" + option->name + "' expects a parameter.");
            if (TakeParameter(*option, tokens[++index]) == Step::Stop)
                return Step::Stop;
        }
    } else if (option->present) {
        // A flag given twice is an error; an option with a parameter given twice fails in
        // TakeParameter instead.
        return Fail("Argument '" + option->name + "' already present.");
    }
    option->present = true;
    return Step::Next;
}

CommandLineParser::Step CommandLineParser::TakeParameter(CommandLineOption& option, const std::string& parameter) {
    if (option.hasParameter)
        return Fail("Argument '" + option.name + "' cannot accept another parameter: '" + parameter + "'.");
    int number = 0;
    // Text parameters are stored unchecked; an integer is checked here and parsed again by
    // IntegerValue when read.
    if (option.parameter == CommandLineOption::Parameter::Integer && !ParseInteger(parameter, number))
        return Fail("Argument '" + option.name + "' cannot accept parameter: '" + parameter + "'.");
    option.value = parameter;
    option.hasParameter = true;
    return Step::Next;
}

CommandLineParser::Step CommandLineParser::Fail(std::string error) {
    m_error = std::move(error);
    return Step::Stop;
}

CommandLineOption* CommandLineParser::FindNamed(const std::string& name) {
    for (CommandLineOption& option : m_options) {
        if (option.placement == CommandLineOption::Placement::Named && option.Matches(name))
            return &option;
    }
    return nullptr;
}

CommandLineOption* CommandLineParser::FirstEmptyPositional() {
    for (CommandLineOption& option : m_options) {
        if (option.placement == CommandLineOption::Placement::Positional && option.TakesParameter() &&
            !option.hasParameter)
            return &option;
    }
    return nullptr;
}

// Compares the primary name only, not aliases, and finds options of either placement.
const CommandLineOption* CommandLineParser::Find(const std::string& name) const {
    for (const CommandLineOption& option : m_options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

bool CommandLineParser::Present(const std::string& name) const {
    const CommandLineOption* option = Find(name);
    return option && option->present;
}

int CommandLineParser::IntegerValue(const std::string& name) const {
    const CommandLineOption* option = Find(name);
    int value = 0;
    // An unknown name and a non-numeric value both give 0, which cannot be told from a parsed 0.
    if (!option || !ParseInteger(option->Value(), value))
        return 0;
    return value;
}

std::string CommandLineParser::TextValue(const std::string& name) const {
    const CommandLineOption* option = Find(name);
    return option ? option->Value() : std::string();
}

std::string CommandLineParser::Usage(const std::string& programName) const {
    std::string named, positional;
    for (const CommandLineOption& option : m_options) {
        if (option.placement == CommandLineOption::Placement::Positional) {
            positional += " [" + option.name + "]";
            continue;
        }
        std::string names = "/" + option.name;
        for (const std::string& alias : option.aliases)
            names += ", /" + alias;
        if (option.TakesParameter())
            names += " value";
        // Pads the names column to 18 characters, so "/v, /version" (12) gets six blanks; longer
        // names push the description right.
        if (names.size() < 18)
            names.resize(18, ' ');
        std::string line = "  " + names + "  " + option.description;
        if (option.TakesParameter())
            line += " (default " + option.defaultValue + ")";
        named += line + "\n";
    }
    std::string usage = "Usage: " + programName + " [options]" + positional +
                        "\n\nOptions (\"/\" or \"-\" before each name):\n" + named;
    for (const CommandLineOption& option : m_options) {
        if (option.placement == CommandLineOption::Placement::Positional)
            usage += "  " + option.name + std::string(option.name.size() < 18 ? 18 - option.name.size() : 0, ' ') +
                     "  " + option.description + "\n";
    }
    return usage;
}

std::vector<std::string> CommandLineParser::SplitCommandLine(const std::string& text) {
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        // Quotes open and close inside a token: a"b c"d gives the single token ab cd, and an
        // unclosed quote runs to the end.
        if (c == '"') {
            quoted = !quoted;
        } else if (isSeparator(c) && !quoted) {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

std::string CommandLineParser::JoinArguments(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty())
            text += ' ';
        bool needsQuotes = argument.empty();
        for (char c : argument)
            needsQuotes = needsQuotes || isSeparator(c);
        text += needsQuotes ? "\"" + argument + "\"" : argument;
    }
    return text;
}

bool CommandLineParser::ParseInteger(const std::string& text, int& value) {
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // Rejects an empty text, a lone sign and more than ten digits before strtoll, so the
    // conversion cannot overflow long long.
    if (start >= text.size() || text.size() - start > 10)
        return false;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    errno = 0;
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    // Ten digits can still exceed int: "2147483648" passes the digit checks and is refused here,
    // while "-2147483648" fits.
    if (errno != 0 || number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}
