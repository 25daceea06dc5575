#include "utils/OpenURLInBrowser.h"

#include "utils/FileLocation.h"
#include "utils/InetChecker.h"
#include "utils/config.h"
#include "utils/configEngine.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// xdg-open first; when it is missing or fails, $BROWSER (a command line,
// possibly with arguments). The address is a separate argument, never part
// of the script, so no address can add shell commands.
const char* const kOpenScript =
    "xdg-open \"$1\" || { [ -n \"$BROWSER\" ] && exec $BROWSER \"$1\"; }";

// Starts the opener in a grandchild that init adopts, so the caller neither
// waits for the browser nor leaves a child behind to reap. Only calls that are
// safe between fork and exec run in the children.
void startOpener(const std::string& address)
{
    const char* argv[] = {"/bin/sh", "-c", kOpenScript, "qv-open", address.c_str(), nullptr};
    const pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            const int nothing = open("/dev/null", O_RDWR);
            if (nothing >= 0) {
                dup2(nothing, STDIN_FILENO);
                dup2(nothing, STDOUT_FILENO);
                dup2(nothing, STDERR_FILENO);
            }
            execv(argv[0], const_cast<char* const*>(argv));
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void OpenURLInBrowser(const char* address)
{
    if (!address || !*address)
        return;
    std::string target = address;
    if (!InetChecker::HasInternetConnection(address)) {
        FileLocation localPage;
        if (config::main().getDirectoryValue("inet-connection-local404", &localPage) == configEngine::kOk)
            target = localPage.Path();
    }
    startOpener(target);
}
