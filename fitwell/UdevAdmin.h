#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace fitwell {

enum class rulesTakeEffect { now, afterRestart };

// Asks udev, through its administration tool, to load changed rules and apply
// them to devices that are already connected.
class CUdevAdmin {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

    // command: the tool (a path, or a name looked up in PATH); timeout: the
    // longest each of its runs may take.
    explicit CUdevAdmin(std::string command, std::chrono::milliseconds timeout = kDefaultTimeout);

    // Reloads the rules, then sends a "change" event for each device (sysfs
    // paths) so that the new rules apply to it. Any step that cannot be run or
    // fails leaves the rules to take effect after a restart (or a replug).
    rulesTakeEffect ApplyRules(const std::vector<std::string>& devicePaths) const;

private:
    bool RunTool(std::vector<std::string> arguments) const;

    std::string m_command;
    std::chrono::milliseconds m_timeout;
};

} // namespace fitwell
