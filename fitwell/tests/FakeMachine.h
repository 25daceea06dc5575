#pragma once

// A machine for the installer in a temporary folder: a sysfs tree with USB
// devices, a udev rules folder and a stand-in for udevadm that logs its
// arguments. The environment variables point the installer at it while the
// object lives.
#include "TemporaryFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fitwell::testsupport {

class FakeMachine {
public:
    FakeMachine();
    ~FakeMachine();
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    const std::string& Root() const { return m_folder.Path(); }
    const std::string& RulesFolder() const { return m_rulesFolder; }

    // Adds a USB device as sysfs shows it: a folder below devices/ with
    // idVendor and idProduct, linked from bus/usb/devices/<name>. Returns the
    // device's folder.
    std::string AddUsbDevice(const std::string& name, std::uint16_t vendor, std::uint16_t product);
    // Adds a sysfs entry without ids, as interfaces have.
    void AddUsbInterface(const std::string& name);

    // Makes udevadm a script that logs each call's arguments and exits with
    // exitCode.
    void UseUdevadm(int exitCode);
    // Makes udevadm a program that does not exist.
    void UseMissingUdevadm();
    // The logged calls, one line each.
    std::vector<std::string> UdevadmCalls() const;

    // Points the rules folder somewhere else (for folders that cannot be used).
    void UseRulesFolder(const std::string& folder);

    // The names in the rules folder, sorted.
    std::vector<std::string> InstalledRules() const;

private:
    qvtest::TemporaryFolder m_folder;
    std::string m_rulesFolder;
    std::string m_udevadmLog;
};

} // namespace fitwell::testsupport
