#pragma once

#include <ostream>
#include <string>
#include <vector>

// quorva-setup: what the package runs (as root) after installing, and what an
// administrator runs after installing from source. Through libFitwell it makes
// the shared data folder (Tollwick/Quorva in /var/lib or $QV_COMMON_APPDATA),
// opened to the group users, and fills it from the installed default data:
// what is missing is copied, untouched files take newer defaults, changed ones
// are kept. With --udev-rules it also installs the station's udev rules into
// the machine's rules folder and applies them (the package keeps them in the
// system's own rules folder instead).
class QuorvaSetup {
public:
    static constexpr int kReady = 0;
    static constexpr int kFailed = 1;
    static constexpr const char* kRulesName = "70-quorva-station.rules";

    QuorvaSetup(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    // The arguments without the program name; the exit code.
    int Run(const std::vector<std::string>& arguments);

private:
    bool SetUpDataFolder(const std::string& defaults);
    bool InstallRules();

    std::ostream& m_out;
    std::ostream& m_err;
};
