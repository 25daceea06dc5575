/*
 * Builds a temporary sysfs tree, a rules folder and a udevadm script under a temporary folder, and
 * points QV_SYSFS_ROOT, QV_UDEV_RULES_DIR and QV_UDEVADM at them. Devices and interfaces are real
 * folders below sys/devices, reached through relative links from sys/bus/usb/devices. Each udevadm
 * call appends its arguments to one log, which UdevadmCalls reads back line by line.
 */
#include "FakeMachine.h"

#include "WholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fitwell::testsupport {

namespace {

// These are all the variables the constructor and UseUdevadm set. The destructor unsets each one
// rather than restoring earlier values.
constexpr const char* kVariables[] = {"QV_SYSFS_ROOT", "QV_UDEV_RULES_DIR", "QV_UDEVADM"};

std::string Hex4(std::uint16_t value) {
    char text[8];
    // Writes four lowercase hex digits and a newline: 0x2a gives "002a\n", which with the
    // terminator is six bytes of the eight-byte buffer.
    std::snprintf(text, sizeof text, "%04x\n", value);
    return text;
}

} // namespace

FakeMachine::FakeMachine() {
    const std::string& root = m_folder.Path();
    std::filesystem::create_directories(root + "/sys/bus/usb/devices");
    std::filesystem::create_directories(root + "/sys/devices/pci0000:00/usb1");
    m_rulesFolder = root + "/rules.d";
    std::filesystem::create_directories(m_rulesFolder);
    m_udevadmLog = root + "/udevadm.log";
    setenv("QV_SYSFS_ROOT", (root + "/sys").c_str(), 1);
    setenv("QV_UDEV_RULES_DIR", m_rulesFolder.c_str(), 1);
    // Must come after m_udevadmLog is set, because the script writes that path into itself.
    UseUdevadm(0);
}

FakeMachine::~FakeMachine() {
    for (const char* variable : kVariables)
        unsetenv(variable);
}

std::string FakeMachine::AddUsbDevice(const std::string& name, std::uint16_t vendor, std::uint16_t product) {
    const std::string device = Root() + "/sys/devices/pci0000:00/usb1/" + name;
    std::filesystem::create_directories(device);
    qvtest::writeWholeFile(device + "/idVendor", Hex4(vendor));
    qvtest::writeWholeFile(device + "/idProduct", Hex4(product));
    // From sys/bus/usb/devices, three steps up reach sys, so the link resolves to
    // sys/devices/pci0000:00/usb1/<name>.
    std::filesystem::create_symlink("../../../devices/pci0000:00/usb1/" + name,
                                    Root() + "/sys/bus/usb/devices/" + name);
    return device;
}

void FakeMachine::AddUsbInterface(const std::string& name) {
    const std::string interface = Root() + "/sys/devices/pci0000:00/usb1/" + name;
    std::filesystem::create_directories(interface);
    // Only a class file is written, with no idVendor or idProduct, so code that reads ids finds
    // none here.
    qvtest::writeWholeFile(interface + "/bInterfaceClass", "ff\n");
    std::filesystem::create_symlink("../../../devices/pci0000:00/usb1/" + name,
                                    Root() + "/sys/bus/usb/devices/" + name);
}

void FakeMachine::UseUdevadm(int exitCode) {
    // Each exit code gets its own script, so switching codes leaves earlier scripts in place; all
    // of them append to the same log.
    const std::string script = Root() + "/udevadm-" + std::to_string(exitCode);
    qvtest::writeWholeFile(script,
                           "#!/bin/sh\necho \"$*\" >> '" + m_udevadmLog + "'\nexit " + std::to_string(exitCode) + "\n");
    chmod(script.c_str(), 0755);
    setenv("QV_UDEVADM", script.c_str(), 1);
}

void FakeMachine::UseMissingUdevadm() {
    setenv("QV_UDEVADM", (Root() + "/no-such-udevadm").c_str(), 1);
}

std::vector<std::string> FakeMachine::UdevadmCalls() const {
    std::vector<std::string> calls;
    std::istringstream log(qvtest::readWholeFile(m_udevadmLog));
    for (std::string line; std::getline(log, line);)
        calls.push_back(line);
    return calls;
}

void FakeMachine::UseRulesFolder(const std::string& folder) {
    // Both the member and the variable change, so InstalledRules lists the folder the installer
    // now writes to.
    m_rulesFolder = folder;
    setenv("QV_UDEV_RULES_DIR", folder.c_str(), 1);
}

std::vector<std::string> FakeMachine::InstalledRules() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder give an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(m_rulesFolder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace fitwell::testsupport
