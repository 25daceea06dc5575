#include "utils/http/OpenURLInBrowser.h"
#include "utils/errors/Status.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileLocation.h"
#include "utils/http/InetChecker.h"
#include "utils/http/WebAddress.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// xdg-open first; when it is missing or fails, $BROWSER (a command line,
// possibly with arguments). The address is an argument of the script, never
// part of it, so no address can add commands. The opener runs in the
// background: the shell that starts it ends at once, and the opener, adopted
// by init, is never waited for.
const char* const kOpenScript =
    "( xdg-open \"$1\" || { [ -n \"$BROWSER\" ] && exec $BROWSER \"$1\"; } )"
    " </dev/null >/dev/null 2>&1 &";

void startOpener(const std::string& address) {
    const char* argv[] = {"/bin/sh", "-c", kOpenScript, "qv-open", address.c_str(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: closing the terminal the program was started
    // from does not take the browser with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t shell = 0;
    if (posix_spawn(&shell, argv[0], nullptr, &attributes, const_cast<char* const*>(argv), environ) == 0) {
        int status = 0;
        while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawnattr_destroy(&attributes);
}

// xdg-open somewhere on the PATH, or a $BROWSER command.
bool openerFound() {
    const char* browser = std::getenv("BROWSER");
    if (browser && *browser)
        return true;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/xdg-open").c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool OpenURLInBrowser(const char* address) {
    if (!address || !*address)
        return false;
    std::string target = address;
    // Addresses come from server messages, scripts and settings: nothing but
    // a web page is handed to the opener, never a file or another scheme.
    if (!WebAddress::IsWeb(target) || !openerFound())
        return false;
    if (!InetChecker::HasInternetConnection(address)) {
        FileLocation localPage;
        if (config::main().getDirectoryValue("inet-connection-local404", &localPage) == Status::Success)
            target = localPage.Path();
    }
    startOpener(target);
    return true;
}
