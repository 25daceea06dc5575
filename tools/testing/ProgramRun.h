#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qvtest {

// How a program run ended and what it printed.
struct ProgramResult {
    int exitCode = -1; // -1: it could not start, was killed or ran past the time-out
    std::string out;
    std::string err;
};

// Runs a program with the arguments and an empty standard input, to its end,
// and collects standard output and standard error. A program still running
// after the time-out is killed.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace qvtest
