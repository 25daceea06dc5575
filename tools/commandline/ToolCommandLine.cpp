/*
 * Implements ToolCommandLine on top of getopt_long. AddValue and AddFlag keep options in
 * registration order in m_options. Parse builds the getopt tables from them, walks the arguments
 * and calls each option's apply in command-line order, stopping at help, at version or at the
 * first refusal. A long option answers with kFirstOption plus its index, so OptionOf and NameOf
 * can map a code back to its entry. A short option answers with its own character. Refusal texts
 * come from Mistake and UnknownLongOption and are printed by Refuse, which returns kWrongUsage.
 */
#include "ToolCommandLine.h"

#include "utils/files/SystemInfo.h"

#include <algorithm>

namespace {

// getopt_long answers a long option with the number given in its table, a
// short one with its own character. The numbers lie above every character,
// so that the two are told apart and the name the user typed can be shown.
constexpr int kHelp = 0x100;
constexpr int kVersion = 0x101;
// The first registered option answers 0x102, the second 0x103, and so on.
constexpr int kFirstOption = 0x102;

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

} // namespace

ToolCommandLine::ToolCommandLine(std::string tool, std::string usage, std::ostream& out, std::ostream& err)
    : m_tool(std::move(tool)), m_usage(std::move(usage)), m_out(out), m_err(err) {}

void ToolCommandLine::AddValue(const std::string& longName, char shortName, std::string expects, ApplyValue apply) {
    m_options.push_back(Option{longName, shortName, true, std::move(expects), std::move(apply)});
}

void ToolCommandLine::AddFlag(const std::string& longName, char shortName, ApplyFlag apply) {
    // The flag is wrapped into the ApplyValue shape so every option is stored alike; it ignores
    // its empty value and never refuses.
    m_options.push_back(Option{longName, shortName, false, {}, [apply = std::move(apply)](const std::string&) {
                                   apply();
                                   return true;
                               }});
}

std::optional<int> ToolCommandLine::Parse(const std::vector<std::string>& arguments) {
    m_operands.clear();
    // getopt_long skips argv[0], so the tool name goes first. The argv pointers point into
    // `words`, which must stay alive and unchanged until parsing ends; argv ends with a null
    // pointer.
    std::vector<std::string> words{m_tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // longOptions hold c_str() pointers into m_options' names, so m_options must not change while
    // Parse runs.
    const GetoptTables tables = Tables();

    opterr = 0; // the messages below name the argument themselves
    optind = 0; // starts afresh, also after an earlier command line
    const int argc = static_cast<int>(words.size());
    for (;;) {
        const int code =
            getopt_long(argc, argv.data(), tables.shortOptions.c_str(), tables.longOptions.data(), nullptr);
        if (code == -1)
            break;
        // 'h' comes from the short table and kHelp from "--help"; both print the usage and end
        // with 0.
        if (code == 'h' || code == kHelp) {
            m_out << m_usage;
            return 0;
        }
        if (code == kVersion) {
            m_out << m_tool << ' ' << GetFileVersionString(nullptr) << '\n';
            return 0;
        }
        if (code == ':' || code == '?')
            return Refuse(Mistake(code, argv[optind - 1]));
        // Only registered codes get here, because anything else is answered with ':' or '?'.
        const Option& entry = OptionOf(code);
        // For a flag, optarg is null, and its apply receives an empty string.
        const std::string value = optarg != nullptr ? optarg : "";
        if (!entry.apply(value))
            return Refuse(Quoted(NameOf(code)) + " expects " + entry.expects + ", not " + Quoted(value));
    }
    // The operands are the words from optind up to, but not including, the terminating null
    // pointer.
    m_operands.assign(argv.begin() + optind, argv.end() - 1);
    return std::nullopt;
}

ToolCommandLine::GetoptTables ToolCommandLine::Tables() const {
    // ':' first: a missing value is answered with ':', not '?'.
    GetoptTables tables{":h", {{"help", no_argument, nullptr, kHelp}, {"version", no_argument, nullptr, kVersion}}};
    for (std::size_t index = 0; index < m_options.size(); ++index) {
        const Option& entry = m_options[index];
        tables.longOptions.push_back({entry.longName.c_str(), entry.takesValue ? required_argument : no_argument,
                                      nullptr, kFirstOption + static_cast<int>(index)});
        if (entry.shortName != 0)
            tables.shortOptions += entry.takesValue ? std::string{entry.shortName, ':'} : std::string{entry.shortName};
    }
    // getopt_long needs an all-zero entry to find the end of the long table.
    tables.longOptions.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

const ToolCommandLine::Option& ToolCommandLine::OptionOf(int code) const {
    // A code at or above kFirstOption is an index into m_options.
    if (code >= kFirstOption)
        return m_options[static_cast<std::size_t>(code - kFirstOption)];
    // The search assumes a match; it holds for registered short letters, and 'h' is answered
    // before this point.
    return *std::find_if(m_options.begin(), m_options.end(),
                         [code](const Option& entry) { return entry.shortName == code; });
}

std::string ToolCommandLine::NameOf(int code) const {
    if (code == kHelp)
        return "--help";
    if (code == kVersion)
        return "--version";
    if (code >= kFirstOption)
        return "--" + OptionOf(code).longName;
    // Any other code is a short option's character, so 'k' gives "-k".
    return std::string{'-', static_cast<char>(code)};
}

// getopt_long answers ':' for a missing value and '?' for anything else it
// refuses, with optopt naming the option it found (0 for a long option it
// did not find: the argument names that one itself).
std::string ToolCommandLine::Mistake(int code, const std::string& argument) const {
    // optopt holds the option that lacks its value; for a long option that is its table code,
    // which NameOf turns into "--name".
    if (code == ':')
        return "option " + Quoted(NameOf(optopt)) + " needs a value";
    if (optopt == 0)
        return UnknownLongOption(argument);
    // A code of kHelp or above means a long option was given a value with "=" although it takes
    // none.
    if (optopt >= kHelp)
        return "option " + Quoted(NameOf(optopt)) + " takes no value";
    return "unknown option " + Quoted(NameOf(optopt));
}

std::string ToolCommandLine::UnknownLongOption(const std::string& typed) const {
    // The "=value" part is cut away, so "--por=8" is looked up as "--por".
    const std::string name = typed.substr(0, typed.find('='));
    std::string matches;
    for (const Option& entry : m_options)
        if (name.size() > 2 && ("--" + entry.longName).rfind(name, 0) == 0)
            matches += (matches.empty() ? "" : ", ") + ("--" + entry.longName);
    // A comma means two or more matches; with one match or none, the option is reported as
    // unknown.
    if (matches.find(',') != std::string::npos)
        return "option " + Quoted(name) + " is ambiguous: " + matches;
    return "unknown option " + Quoted(name);
}

int ToolCommandLine::Refuse(const std::string& message) const {
    m_err << m_tool << ": " << message << "\nTry '" << m_tool << " --help'.\n";
    return kWrongUsage;
}

std::optional<int> ToolCommandLine::RefuseOperands() const {
    if (m_operands.empty())
        return std::nullopt;
    return Refuse("unexpected argument " + Quoted(m_operands.front()));
}
