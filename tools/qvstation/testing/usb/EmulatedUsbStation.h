#pragma once

#include "Cartridge.h"
#include "Station.h"
#include "UsbStationShape.h"
#include "UsbTestbed.h"
#include "UsbdevfsDevice.h"

#include "TemporaryFolder.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The emulator's station behind an emulated USB device: the host finds it in
// the testbed by its identifiers, opens it through libusb, and the frames of
// its bulk transfers go to the station (fast timing) and the station's
// answers come back as IN transfers. The station runs in this process, on the
// testbed's thread; tests reach it between requests through WithStation.
namespace qvstation {

class EmulatedUsbStation {
public:
    EmulatedUsbStation(UsbTestbed& testbed, UsbStationShape shape);
    ~EmulatedUsbStation();
    EmulatedUsbStation(const EmulatedUsbStation&) = delete;
    EmulatedUsbStation& operator=(const EmulatedUsbStation&) = delete;

    // The cartridge in the slot: chip elements of a cartridge file
    // (<chip cs=... model=... data=.../>), their data in a folder of the
    // station's own. Without it the slot is empty. False with error set.
    bool UseChips(const std::string& chips, std::string& error);
    // Plugs the station in (at a new address each time) and announces it.
    bool Plug(std::string& error);
    // Pulls it out, with whatever the host has in flight.
    void Unplug();
    // The device file may no longer be opened by anybody (mode 0000).
    void DenyAccess();
    // While held, the station's answers wait (the host's transfers time
    // out); letting go sends them.
    void HoldAnswers(bool hold);
    // Holds the answers from the first request of that command
    // (podlink::StationCommand) on, that request's own answer included.
    void HoldAnswersFrom(uint8_t command);
    // Answers that wait.
    size_t AnswersHeld() const;
    // Runs action with the station between two requests.
    void WithStation(const std::function<void(Station&)>& action);

    // A file in the station's folder (a chip's data file).
    std::string File(const std::string& name) const { return m_folder.File(name); }
    const std::string& DevicePath() const { return m_plugged.node; }
    const UsbStationShape& Shape() const { return m_shape; }
    bool KernelDriverBound() const;
    bool Claimed() const;
    size_t InTransfersWaiting() const;

private:
    void OnRequestBytes(UsbdevfsDevice& device, std::vector<uint8_t> bytes);

    UsbTestbed& m_testbed;
    const UsbStationShape m_shape;
    qvtest::TemporaryFolder m_folder;
    Cartridge m_cartridge;
    UsbTestbed::Device m_plugged;
    std::unique_ptr<UsbdevfsDevice> m_device;
    // Devices pulled out; a host may still hold their files open.
    std::vector<std::unique_ptr<UsbdevfsDevice>> m_unplugged;

    mutable std::mutex m_lock;
    Station m_station;
    LinkSession m_session;
    bool m_hold = false;
    int m_holdFrom = -1; // a command, or none
    std::vector<std::vector<uint8_t>> m_held;
};

} // namespace qvstation
