/*
 * ApplyRules runs the configured tool twice: first to reload the rules, then to trigger a change
 * event on the given devices. It reports now only when both runs exit with status 0.
 */
#include "UdevAdmin.h"

#include "ChildProcess.h"

#include <utility>

namespace fitwell {

CUdevAdmin::CUdevAdmin(std::string command, std::chrono::milliseconds timeout)
    : m_command(std::move(command)), m_timeout(timeout) {}

rulesTakeEffect CUdevAdmin::ApplyRules(const std::vector<std::string>& devicePaths) const {
    if (!RunTool({"control", "--reload"}))
        return rulesTakeEffect::afterRestart;
    std::vector<std::string> trigger = {"trigger", "--action=change"};
    trigger.insert(trigger.end(), devicePaths.begin(), devicePaths.end());
    return RunTool(std::move(trigger)) ? rulesTakeEffect::now : rulesTakeEffect::afterRestart;
}

bool CUdevAdmin::RunTool(std::vector<std::string> arguments) const {
    // The command goes first, as argument zero, so callers of RunTool pass only the tool's own
    // arguments.
    arguments.insert(arguments.begin(), m_command);
    const childResult result = CChildProcess::Run(arguments, m_timeout);
    return result.outcome == childOutcome::exited && result.exitCode == 0;
}

} // namespace fitwell
