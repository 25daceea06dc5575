/*
 * Checks command-line tools from the outside. Each case runs the program through RunProgram and
 * compares its exit code and printed output, and ExpectVersion checks the version line. Failures
 * name the command line that was run, built from the program's file name and the arguments.
 */
#include "CommandLineCases.h"

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <regex>

namespace qvtest {
namespace {

// The text after the last slash, so "build/zpktool" gives "zpktool"; with no slash, rfind yields
// npos and npos + 1 wraps to 0, giving the whole string.
std::string NameOf(const std::string& program) {
    return program.substr(program.rfind('/') + 1);
}

::testing::AssertionResult Printed(const char* stream, const std::string& printed, const std::string& expected) {
    // An empty expectation demands empty output; any other expectation is looked for as a
    // substring.
    if (expected.empty() ? printed.empty() : printed.find(expected) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << stream << " is \"" << printed << "\", expected "
                                         << (expected.empty() ? "nothing" : "\"" + expected + "\" in it");
}

} // namespace

void ExpectCommandLines(const std::string& program, const std::vector<CommandLineCase>& cases) {
    const std::string name = NameOf(program);
    for (const CommandLineCase& c : cases) {
        std::string line = name;
        for (const std::string& argument : c.arguments)
            line += " " + argument;
        SCOPED_TRACE(line);
        const ProgramResult result = RunProgram(program, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(Printed("standard output", result.out, c.out));
        EXPECT_TRUE(Printed("standard error", result.err, c.err));
        if (c.exitCode == 2) {
            EXPECT_TRUE(result.err.ends_with("\nTry '" + name + " --help'.\n")) << result.err;
        }
    }
}

void ExpectVersion(const std::string& program) {
    const ProgramResult result = RunProgram(program, {"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(std::regex_match(result.out, std::regex(NameOf(program) + " [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << result.out;
    EXPECT_EQ(result.err, "");
}

} // namespace qvtest
