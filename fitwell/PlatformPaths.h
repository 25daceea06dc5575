#pragma once

#include <string>

namespace fitwell {

// Where the installer finds the machine: each place can be moved by an
// environment variable, so that tests and installs into a prefix never touch
// the real system. An empty variable counts as unset.
class CPlatformPaths {
public:
    // QV_SYSFS_ROOT, default "/sys".
    static std::string SysfsRoot();
    // QV_UDEV_RULES_DIR, default "/etc/udev/rules.d".
    static std::string UdevRulesDir();
    // QV_UDEVADM, default "udevadm" (looked up in PATH).
    static std::string Udevadm();
    // QV_COMMON_APPDATA, default "/var/lib": the shared (all-users) data folder.
    static std::string CommonAppData();
};

} // namespace fitwell
