// Running udevadm: its exit, a program that is not there, and one that hangs,
// which must not hang the installation.
#include "ChildProcess.h"
#include "FakeMachine.h"
#include "TemporaryFolder.h"
#include "UdevAdmin.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace fitwell::testsupport {
namespace {

using namespace std::chrono_literals;

// Each case runs with a 200ms limit. Death by a signal is reported as exited with 128 plus the
// signal number, so SIGTERM (15) gives 143. A program that cannot start gives couldNotStart,
// ENOENT and exit code 0.
TEST(ChildProcessTest, ReportsHowTheProgramEnded) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        childOutcome outcome;
        int exitCode;
        int error;
    } cases[] = {
        {"success, found in PATH", {"true"}, childOutcome::exited, 0, 0},
        {"exit status", {"/bin/sh", "-c", "exit 3"}, childOutcome::exited, 3, 0},
        {"killed by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, childOutcome::exited, 128 + 15, 0},
        {"no such program", {"/nonexistent/udevadm"}, childOutcome::couldNotStart, 0, ENOENT},
        {"hangs", {"/bin/sh", "-c", "sleep 600"}, childOutcome::timedOut, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The "hangs" case sleeps 600 seconds, so passing at all shows that Run stops waiting at
        // the limit.
        const childResult result = CChildProcess::Run(test.arguments, 200ms);
        EXPECT_EQ(result.outcome, test.outcome);
        EXPECT_EQ(result.exitCode, test.exitCode);
        EXPECT_EQ(result.error, test.error);
    }
}

TEST(UdevAdminTest, AHangingToolLeavesTheRulesForTheRestart) {
    qvtest::TemporaryFolder folder;
    const std::string tool = folder.Path() + "/udevadm";
    qvtest::writeWholeFile(tool, "#!/bin/sh\nsleep 600\n");
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    // The script never exits. With a 100ms limit, ApplyRules must give up and return afterRestart.
    EXPECT_EQ(CUdevAdmin(tool, 100ms).ApplyRules({"/sys/devices/usb1/1-1"}), rulesTakeEffect::afterRestart);
}

TEST(UdevAdminTest, AFailedReloadTriggersNothing) {
    qvtest::TemporaryFolder folder;
    const std::string tool = folder.Path() + "/udevadm";
    const std::string log = folder.Path() + "/log";
    // The script logs its first argument and exits 0 only for "trigger", so the reload fails. A
    // log holding only "control" shows that ApplyRules stops after the failed reload.
    qvtest::writeWholeFile(tool, "#!/bin/sh\necho \"$1\" >> '" + log + "'\n[ \"$1\" = trigger ]\n");
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    EXPECT_EQ(CUdevAdmin(tool).ApplyRules({"/sys/devices/usb1/1-1"}), rulesTakeEffect::afterRestart);
    EXPECT_EQ(qvtest::readWholeFile(log), "control\n");
}

} // namespace
} // namespace fitwell::testsupport
