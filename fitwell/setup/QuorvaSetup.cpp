#include "QuorvaSetup.h"

#include "Fitwell.h"
#include "ToolCommandLine.h"

#include "utils/files/DataFolderSeed.h"
#include "utils/files/FileManager.h"

namespace {

const char kTool[] = "quorva-setup";
const char kUsage[] =
    "usage: quorva-setup [--defaults FOLDER] [--udev-rules]\n"
    "       quorva-setup -h|--help | --version\n"
    "\n"
    "Makes the shared data folder of Quorva (Tollwick/Quorva in /var/lib, or in\n"
    "the folder named by QV_COMMON_APPDATA), lets the group users read and change\n"
    "the files in it, and copies the default data into it: files that are missing,\n"
    "and newer defaults of files nobody changed. Changed files are kept.\n"
    "\n"
    "--defaults FOLDER  the default data to copy (normally the installation's\n"
    "                   share/quorva/data)\n"
    "--udev-rules       also install the station's udev rules into the machine's\n"
    "                   rules folder and apply them\n";

// The station's rules: beside libFitwell in a build tree, in
// <prefix>/lib/udev/rules.d of an installation.
FileLocation installedRules() {
    const FileLocation libraries = FileManager::ApplicationLibrariesDirectory();
    const FileLocation beside = libraries.Child(QuorvaSetup::kRulesName);
    return beside.Exists() ? beside : libraries.Parent().Child("udev/rules.d").Child(QuorvaSetup::kRulesName);
}

} // namespace

int QuorvaSetup::Run(const std::vector<std::string>& arguments) {
    std::string defaults;
    const FileLocation installed = FileManager::InstalledShareDirectory();
    if (!installed.IsEmpty())
        defaults = installed.Child("data").Path();
    bool rules = false;
    ToolCommandLine commandLine(kTool, kUsage, m_out, m_err);
    commandLine.AddValue("defaults", 0, "a folder", [&defaults](const std::string& value) {
        defaults = value;
        return !value.empty();
    });
    commandLine.AddFlag("udev-rules", 0, [&rules] { rules = true; });
    if (std::optional<int> ended = commandLine.Parse(arguments))
        return *ended;
    if (std::optional<int> refused = commandLine.RefuseOperands())
        return *refused;
    if (defaults.empty())
        return commandLine.Refuse("no installed default data here; name it with --defaults");
    const bool folderReady = SetUpDataFolder(defaults);
    const bool rulesReady = !rules || InstallRules();
    return folderReady && rulesReady ? kReady : kFailed;
}

bool QuorvaSetup::SetUpDataFolder(const std::string& defaults) {
    const FileLocation folder = FileManager::CommonApplicationDataFolder().Child("Tollwick").Child("Quorva");
    const int access = UpdateTollwickAcl();
    if (access == -1) {
        m_err << kTool << ": cannot make the shared data folder " << folder.Path() << "\n";
        return false;
    }
    if (access != 0)
        m_err << kTool << ": cannot let the group users change files in " << folder.Path()
              << " (it is no real folder, or its file system keeps no access lists)\n";
    // The copies inherit the folder's access list.
    const DataFolderSeed::Result seed = DataFolderSeed::Seed(FileManager::makeLocation(defaults), folder);
    if (!seed.complete)
        m_err << kTool << ": cannot fill " << folder.Path() << ": " << seed.failure << "\n";
    m_out << kTool << ": " << folder.Path() << ": " << seed.copied << " files copied, " << seed.refreshed
          << " renewed, " << seed.kept << " kept as they were changed\n";
    return access == 0 && seed.complete;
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
