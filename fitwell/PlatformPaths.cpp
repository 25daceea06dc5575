/*
 * Each getter returns its environment variable's value when that value is set and not empty, and
 * the built-in default otherwise; nothing is cached, so every call reads the environment again.
 */
#include "PlatformPaths.h"

#include <cstdlib>

namespace fitwell {

namespace {

std::string EnvironmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

} // namespace

std::string CPlatformPaths::SysfsRoot() {
    return EnvironmentOr("QV_SYSFS_ROOT", "/sys");
}
std::string CPlatformPaths::UdevRulesDir() {
    return EnvironmentOr("QV_UDEV_RULES_DIR", "/etc/udev/rules.d");
}
std::string CPlatformPaths::Udevadm() {
    return EnvironmentOr("QV_UDEVADM", "udevadm");
}
std::string CPlatformPaths::CommonAppData() {
    return EnvironmentOr("QV_COMMON_APPDATA", "/var/lib");
}

} // namespace fitwell
