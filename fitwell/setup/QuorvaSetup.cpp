#include "QuorvaSetup.h"

#include "Fitwell.h"
#include "ToolCommandLine.h"

#include "utils/files/FileManager.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

const char kTool[] = "quorva-setup";
const char kUsage[] =
    "usage: quorva-setup [--shared] [--udev-rules]\n"
    "       quorva-setup -h|--help | --version\n"
    "\n"
    "--shared      make the one shared data folder of Quorva (Tollwick/Quorva in\n"
    "              /var/lib, or in the folder named by QV_COMMON_APPDATA): the group\n"
    "              users may add files to it, and with its sticky bit nobody may\n"
    "              rename, remove or change another's files. Without it every user\n"
    "              keeps settings, cache and log in folders of their own.\n"
    "--udev-rules  install the station's udev rules into the machine's rules\n"
    "              folder and apply them\n";

// Group users may add files (and, with the group kept for what is made in
// it, read them); the sticky bit keeps each file its owner's.
constexpr mode_t kSharedMode = S_ISVTX | S_ISGID | 0775;
const char* const kSharedSubfolders[] = {"control", "flash", "pages"};

// The station's rules: beside libFitwell in a build tree, in
// <prefix>/lib/udev/rules.d of an installation.
FileLocation installedRules() {
    const FileLocation libraries = FileManager::ApplicationLibrariesDirectory();
    const FileLocation beside = libraries.Child(QuorvaSetup::kRulesName);
    return beside.Exists() ? beside : libraries.Parent().Child("udev/rules.d").Child(QuorvaSetup::kRulesName);
}

// A folder below parent, made when missing and opened without following a
// link; -1 (errno set) when it cannot be, or is a link or no folder.
int openFolder(int parent, const std::string& name, mode_t mode) {
    if (mkdirat(parent, name.c_str(), mode) != 0 && errno != EEXIST)
        return -1;
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// An earlier version let the group change every file made in the folder
// through its default access list: it goes, so new files are their owner's
// alone. The list is reached by name only, through /proc for the open folder.
bool dropDefaultAcl(int folder) {
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    return acl_delete_def_file(path.c_str()) == 0 || errno == ENOTSUP;
}

} // namespace

int QuorvaSetup::Run(const std::vector<std::string>& arguments) {
    bool shared = false;
    bool rules = false;
    ToolCommandLine commandLine(kTool, kUsage, m_out, m_err);
    commandLine.AddFlag("shared", 0, [&shared] { shared = true; });
    commandLine.AddFlag("udev-rules", 0, [&rules] { rules = true; });
    if (std::optional<int> ended = commandLine.Parse(arguments))
        return *ended;
    if (std::optional<int> refused = commandLine.RefuseOperands())
        return *refused;
    if (!shared && !rules)
        return commandLine.Refuse("nothing to do: name --shared, --udev-rules or both");
    const bool folderReady = !shared || MakeSharedFolder();
    const bool rulesReady = !rules || InstallRules();
    return folderReady && rulesReady ? kReady : kFailed;
}

bool QuorvaSetup::MakeSharedFolder() {
    const FileLocation common = FileManager::CommonApplicationDataFolder();
    const FileLocation folder = common.Child("Tollwick").Child("Quorva");
    const struct group* users = getgrnam("users");
    if (!users) {
        m_err << kTool << ": this system has no group users to share " << folder.Path() << " with\n";
        return false;
    }
    mkdir(common.Path().c_str(), 0755);
    const int top = open(common.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int tollwick = top < 0 ? -1 : openFolder(top, "Tollwick", 0755);
    // Only its owner may change "Tollwick": nobody can swap the folder below.
    bool ready = tollwick >= 0 && fchmod(tollwick, 0755) == 0;
    if (!ready)
        m_err << kTool << ": cannot make " << common.Child("Tollwick").Path() << " (" << std::strerror(errno)
              << "; a link or a file in its place is refused)\n";
    const int quorva = ready ? ShareFolder(tollwick, "Quorva", folder.Path(), users->gr_gid) : -1;
    ready = quorva >= 0;
    for (const char* subfolder : kSharedSubfolders) {
        const int shared = ShareFolder(quorva, subfolder, folder.Child(subfolder).Path(), users->gr_gid);
        ready = shared >= 0 && ready;
        if (shared >= 0)
            close(shared);
    }
    if (quorva >= 0)
        close(quorva);
    if (top >= 0)
        close(top);
    if (tollwick >= 0)
        close(tollwick);
    if (ready)
        m_out << kTool << ": " << folder.Path()
              << ": shared with the group users; nobody may rename, remove or change another's files\n";
    return ready;
}

// The folder below parent, shared; its open descriptor, or -1.
int QuorvaSetup::ShareFolder(int parent, const std::string& name, const std::string& path, unsigned group) {
    const int folder = parent < 0 ? -1 : openFolder(parent, name, 0755);
    if (folder >= 0 && fchown(folder, static_cast<uid_t>(-1), group) == 0 && fchmod(folder, kSharedMode) == 0 &&
        dropDefaultAcl(folder))
        return folder;
    m_err << kTool << ": cannot share " << path << " (" << std::strerror(errno)
          << "; a link or a file in its place is refused)\n";
    if (folder >= 0)
        close(folder);
    return -1;
}

bool QuorvaSetup::InstallRules() {
    const FileLocation rules = installedRules();
    // libFitwell says on standard error what went wrong.
    switch (InstallDriver(rules.Path().c_str())) {
    case 0:
        m_out << kTool << ": the station's udev rules are installed and applied\n";
        return true;
    case -42:
        m_out << kTool << ": the station's udev rules are installed; they apply when the station is plugged in again\n";
        return true;
    default:
        m_err << kTool << ": cannot install the station's udev rules " << rules.Path() << "\n";
        return false;
    }
}
