#pragma once

#include <ostream>
#include <string>
#include <vector>

// quorva-setup: what an administrator runs (as root) to set a machine up.
// With --shared it makes the one shared data folder (Tollwick/Quorva in
// /var/lib, or in $QV_COMMON_APPDATA) with "control", "flash" and "pages" in
// it: group users, writable by the group with the sticky bit (nobody may
// rename or remove another's files) and no inherited access list, so that a
// file one member puts there cannot be changed by another. Quorva reads it
// between each user's own settings and the installed defaults. With
// --udev-rules it installs the station's udev rules into the machine's rules
// folder and applies them (the package keeps them in the system's own rules
// folder instead).
class QuorvaSetup {
public:
    static constexpr int kReady = 0;
    static constexpr int kFailed = 1;
    static constexpr const char* kRulesName = "70-quorva-station.rules";

    QuorvaSetup(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    // The arguments without the program name; the exit code.
    int Run(const std::vector<std::string>& arguments);

private:
    bool MakeSharedFolder();
    int ShareFolder(int parent, const std::string& name, const std::string& path, unsigned group);
    bool InstallRules();

    std::ostream& m_out;
    std::ostream& m_err;
};
