#include "DriverInstaller.h"

#include "PlatformPaths.h"
#include "RulesFolder.h"
#include "StationDevices.h"
#include "UdevAdmin.h"
#include "UserMessage.h"

#include <utility>

namespace fitwell {

CDriverInstaller::CDriverInstaller()
    : CDriverInstaller(CPlatformPaths::SysfsRoot(), CPlatformPaths::UdevRulesDir(), CPlatformPaths::Udevadm()) {}

CDriverInstaller::CDriverInstaller(std::string sysfsRoot, std::string rulesFolder, std::string udevadm)
    : m_sysfsRoot(std::move(sysfsRoot)), m_rulesFolder(std::move(rulesFolder)), m_udevadm(std::move(udevadm)) {}

installResult CDriverInstaller::Install(const char* rulesFile) const {
    if (rulesFile == nullptr || *rulesFile == '\0') {
        CUserMessage::Warn("path to INF file not specified");
        return installNoPath;
    }
    const CRulesFolder rules(m_rulesFolder);
    const CStationDevices devices = CStationDevices::Scan(m_sysfsRoot);
    for (const hardwareId& identifier : CStationDevices::HardwareIds()) {
        const std::vector<std::string> present = devices.PresentWith(identifier);
        // A failed copy is tried again below, and reported there if it fails
        // again.
        if (present.empty() || rules.Install(rulesFile) != 0)
            continue;
        const CUdevAdmin udev(m_udevadm);
        return udev.ApplyRules(present) == rulesTakeEffect::now ? installDone : installNeedsRestart;
    }

    // No station connected: install the rules so that udev applies them when
    // one is plugged in.
    const int error = rules.Install(rulesFile);
    if (error == 0)
        return installDone;
    CUserMessage::Warn("Setup API error " + std::to_string(error));
    return installFailed;
}

} // namespace fitwell
