#pragma once

#include <string>

namespace fitwell {

// Results of InstallDriver.
enum installResult {
    installDone = 0,
    installNoPath = -1,
    installFailed = -2,
    installNeedsRestart = -42,
};

// Installs the station's udev rules file and applies it to connected stations.
class CDriverInstaller {
public:
    // Works on the machine that CPlatformPaths names.
    CDriverInstaller();
    CDriverInstaller(std::string sysfsRoot, std::string rulesFolder, std::string udevadm);

    // For each station identifier in turn, the connected stations with it get
    // the rules installed and applied (done, or needs-restart when udev cannot
    // be asked to apply them). With no station connected the rules are only
    // installed, ready for when one is plugged in. A null or empty path and a
    // failure to install are shown to the user.
    installResult Install(const char* rulesFile) const;

private:
    std::string m_sysfsRoot;
    std::string m_rulesFolder;
    std::string m_udevadm;
};

} // namespace fitwell
