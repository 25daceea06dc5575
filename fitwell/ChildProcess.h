#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace fitwell {

enum class childOutcome { exited, couldNotStart, timedOut, lost };

struct childResult {
    childOutcome outcome;
    int exitCode; // when exited: the exit status, or 128 + signal
    int error;    // when couldNotStart or lost: the system error number
};

// Runs a helper program to its end, with a time-out so that a helper that hangs
// cannot hang the installation. Standard input and output go to /dev/null;
// standard error stays the caller's, so the helper's own complaints reach the
// person installing.
class CChildProcess {
public:
    // arguments[0] is the program, looked up in PATH when it has no slash. A
    // program still running after timeout is killed with everything it
    // started (timedOut).
    static childResult Run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout);
};

} // namespace fitwell
