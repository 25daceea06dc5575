/*
 * Decides whether a serial port belongs to the station from sysfs alone, without opening the port.
 * The port path is resolved to its tty name, and that tty's device folder is walked upward until a
 * folder holds both idVendor and idProduct. That first pair is compared with the station's
 * identifiers. The sysfs root can be moved with QV_SYSFS_ROOT.
 */
#include "podlink/StationAdapters.h"

#include <fcntl.h>
#include <unistd.h>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <optional>

namespace podlink {
namespace {

// A USB device is a few folders above its tty (the interface, then the
// device); the walk never goes further than this.
constexpr int kLevelsToTheDevice = 6;

// An empty string stands for a path that cannot be resolved, such as a missing file or a dangling
// link. Callers treat it as failure.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// A sysfs attribute holding a hexadecimal id ("5a1d\n").
std::optional<uint16_t> readHexId(const std::string& path) {
    // At most 16 bytes are read and trailing newlines and spaces are trimmed. Everything left must
    // be hexadecimal that fits 16 bits: "5a1d\n" gives 0x5A1D, while "", "5a1dx" or "12345" give
    // nothing.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    char text[16];
    const ssize_t length = read(file, text, sizeof text);
    close(file);
    const char* end = text + (length > 0 ? length : 0);
    while (end > text && (end[-1] == '\n' || end[-1] == ' ')) {
        --end;
    }
    uint16_t value = 0;
    const auto [parsedTo, error] = std::from_chars(text, end, value, 16);
    if (error != std::errc() || parsedTo != end || parsedTo == text) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool IsStationUsbIdentifier(uint16_t vendor, uint16_t product) {
    for (const UsbIdentifier& identifier : kStationUsbIdentifiers) {
        if (identifier.vendor == vendor && identifier.product == product) {
            return true;
        }
    }
    return false;
}

std::string SysfsRoot() {
    const char* root = std::getenv("QV_SYSFS_ROOT");
    // An empty variable counts as unset.
    return root != nullptr && *root ? root : "/sys";
}

bool IsStationAdapter(const std::string& port, const std::string& sysfsRoot) {
    const std::string device = realPath(port);
    // The name is the last component of the resolved path, or of the path as given when it cannot
    // be resolved. A link that leads to /dev/ttyUSB0 therefore gives "ttyUSB0".
    const std::string name = (device.empty() ? port : device).substr((device.empty() ? port : device).rfind('/') + 1);
    const std::string root = realPath(sysfsRoot);
    std::string folder = realPath(sysfsRoot + "/class/tty/" + name + "/device");
    if (root.empty() || name.empty() || folder.empty()) {
        return false;
    }
    // The walk stops after the set number of levels, or once the folder is no longer longer than
    // the resolved root, so it stays inside sysfs.
    for (int level = 0; level < kLevelsToTheDevice && folder.size() > root.size(); ++level) {
        const std::optional<uint16_t> vendor = readHexId(folder + "/idVendor");
        const std::optional<uint16_t> product = readHexId(folder + "/idProduct");
        if (vendor && product) {
            // The nearest folder with both ids decides. A USB device that is not the station's
            // gives false without looking further up.
            return IsStationUsbIdentifier(*vendor, *product);
        }
        // Cutting the last component moves to the parent folder.
        folder.erase(folder.rfind('/'));
    }
    return false;
}

} // namespace podlink
