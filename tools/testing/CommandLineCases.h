#pragma once

#include <string>
#include <vector>

namespace qvtest {

// One command line of a tool and what the tool must answer.
struct CommandLineCase {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out; // a part of standard output; "" when nothing may be printed there
    std::string err; // the same for standard error
};

// Runs the program once per case, in order, and checks its exit code and
// what it printed where. A refusal (exit code 2) must end with the hint
// "Try '<program name> --help'.".
void ExpectCommandLines(const std::string& program, const std::vector<CommandLineCase>& cases);

// --version prints "<program name> <major>.<minor>.<patch>.<tweak>" and ends
// with 0.
void ExpectVersion(const std::string& program);

} // namespace qvtest
