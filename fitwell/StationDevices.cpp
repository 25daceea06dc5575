/*
 * Scan lists the entries of sysfs's USB device folder in name order, keeps those whose idVendor
 * and idProduct both parse as hexadecimal ids, and stores each with its resolved path. PresentWith
 * then filters that stored list by one hardwareId from the fixed HardwareIds table. The list is
 * never updated after Scan, so a device plugged in later is only seen by a new Scan.
 */
#include "StationDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <optional>

namespace fitwell {

namespace {

// Reads a sysfs attribute holding a four-digit hexadecimal id ("5a1d\n").
std::optional<std::uint16_t> ReadHexId(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char text[16];
    const ssize_t length = read(file, text, sizeof text);
    close(file);
    if (length <= 0)
        return std::nullopt;
    const char* end = text + length;
    // Trailing newlines and spaces are trimmed first, so "5a1d\n" parses to 0x5A1D.
    while (end > text && (end[-1] == '\n' || end[-1] == ' '))
        --end;
    std::uint16_t value = 0;
    auto [parsedTo, error] = std::from_chars(text, end, value, 16);
    // Leftover characters, an empty text, or a value above 0xFFFF (out of range) make the id
    // unreadable; for example "5a1dz" and "10000" both give nullopt.
    if (error != std::errc() || parsedTo != end || parsedTo == text)
        return std::nullopt;
    return value;
}

// The device's own folder, so that udev is told the path it knows.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    // When the path cannot be resolved, the unresolved sysfs path is kept rather than dropping the
    // device.
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

} // namespace

const std::array<hardwareId, 4>& CStationDevices::HardwareIds() {
    static const std::array<hardwareId, 4> identifiers = {{
        {"USB\\VID_5A1D&PID_0001", 0x5A1D, 0x0001},
        {"USB\\VID_5A1D&PID_0002", 0x5A1D, 0x0002},
        {"USB\\VID_1D5A&PID_0100", 0x1D5A, 0x0100},
        {"USB\\VID_1D5A&PID_0200", 0x1D5A, 0x0200},
    }};
    return identifiers;
}

CStationDevices CStationDevices::Scan(const std::string& sysfsRoot) {
    CStationDevices result;
    const std::string folder = sysfsRoot + "/bus/usb/devices";
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return result;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    closedir(listing);
    // Sorting here is what lets PresentWith return paths in name order, whatever order readdir
    // gave.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string device = folder + "/" + name;
        // Interfaces ("1-1:1.0") and hubs' ports carry no ids and are skipped.
        const std::optional<std::uint16_t> vendor = ReadHexId(device + "/idVendor");
        const std::optional<std::uint16_t> product = ReadHexId(device + "/idProduct");
        if (vendor && product)
            result.m_devices.push_back({RealPath(device), *vendor, *product});
    }
    return result;
}

std::vector<std::string> CStationDevices::PresentWith(const hardwareId& identifier) const {
    std::vector<std::string> paths;
    for (const usbDevice& device : m_devices)
        if (device.vendor == identifier.vendor && device.product == identifier.product)
            paths.push_back(device.path);
    return paths;
}

} // namespace fitwell
