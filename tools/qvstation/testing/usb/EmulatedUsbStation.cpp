/*
 * Presents a Station to the USB testbed as a usbdevfs device inside the test process. Plug adds
 * the device and attaches it, and every chunk of request bytes the device hands over goes through
 * OnRequestBytes into the session's decoder, then the station's Serve, and comes back as queued
 * answers. m_lock guards the station, cartridge, session and hold state, and answers are queued
 * only after it is released. Answers can be held back and later released in order.
 */
#include "EmulatedUsbStation.h"

#include "podlink/LinkerTypes.h"

#include <sys/stat.h>

namespace qvstation {

EmulatedUsbStation::EmulatedUsbStation(UsbTestbed& testbed, UsbStationShape shape)
    : m_testbed(testbed),
      m_shape(std::move(shape)),
      m_station(podlink::kGenerationSecond, podlink::kKindUsb, Timing::Fast, std::chrono::seconds(10)) {}

EmulatedUsbStation::~EmulatedUsbStation() {
    if (m_device) {
        Unplug();
    }
}

bool EmulatedUsbStation::UseChips(const std::string& chips, std::string& error) {
    const std::string file = m_folder.Write("cartridge.xml", "<cartridge>" + chips + "</cartridge>");
    std::lock_guard lock(m_lock);
    if (!m_cartridge.Load(file, error)) {
        return false;
    }
    m_station.SetCartridge(&m_cartridge);
    return true;
}

bool EmulatedUsbStation::Plug(std::string& error) {
    if (m_device) {
        error = "the station is plugged in already";
        return false;
    }
    UsbTestbed::Device plugged;
    if (!m_testbed.Add(m_shape, plugged, error)) {
        return false;
    }
    auto device = std::make_unique<UsbdevfsDevice>(
        m_shape, plugged.address,
        [this](UsbdevfsDevice& from, std::vector<uint8_t> bytes) { OnRequestBytes(from, std::move(bytes)); });
    if (!device->Attach(m_testbed.Get(), plugged.node, error)) {
        // A failed attach takes the device back off the testbed, so nothing half-plugged stays
        // visible.
        m_testbed.Remove(plugged);
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        // Each plug starts with a fresh session, so bytes left from an earlier connection are not
        // decoded.
        m_session = LinkSession{};
    }
    m_plugged = plugged;
    m_device = std::move(device);
    m_testbed.Announce(m_plugged);
    return true;
}

void EmulatedUsbStation::Unplug() {
    if (!m_device) {
        return;
    }
    m_device->Disconnect();
    m_testbed.Remove(m_plugged);
    // The detached device is kept alive rather than destroyed.
    m_unplugged.push_back(std::move(m_device));
}

void EmulatedUsbStation::DenyAccess() {
    // Mode 0 takes every permission off the device node.
    chmod(m_testbed.FileOf(m_plugged.node).c_str(), 0);
}

void EmulatedUsbStation::HoldAnswers(bool hold) {
    std::vector<std::vector<uint8_t>> release;
    {
        std::lock_guard lock(m_lock);
        m_hold = hold;
        if (!hold) {
            m_holdFrom = -1;
            release.swap(m_held);
        }
    }
    // Held answers go out in arrival order, outside the lock; with no device plugged they are
    // dropped.
    for (std::vector<uint8_t>& answer : release) {
        if (m_device) {
            m_device->QueueAnswer(std::move(answer));
        }
    }
}

void EmulatedUsbStation::HoldAnswersFrom(uint8_t command) {
    std::lock_guard lock(m_lock);
    m_holdFrom = command;
}

size_t EmulatedUsbStation::AnswersHeld() const {
    std::lock_guard lock(m_lock);
    return m_held.size();
}

void EmulatedUsbStation::WithStation(const std::function<void(Station&)>& action) {
    std::lock_guard lock(m_lock);
    action(m_station);
}

bool EmulatedUsbStation::KernelDriverBound() const {
    return m_device && m_device->KernelDriverBound();
}

bool EmulatedUsbStation::Claimed() const {
    return m_device && m_device->Claimed();
}

size_t EmulatedUsbStation::InTransfersWaiting() const {
    return m_device ? m_device->InTransfersWaiting() : 0;
}

void EmulatedUsbStation::OnRequestBytes(UsbdevfsDevice& device, std::vector<uint8_t> bytes) {
    std::vector<std::vector<uint8_t>> answers;
    {
        std::lock_guard lock(m_lock);
        m_session.decoder.Feed(bytes);
        while (auto request = m_session.decoder.Next()) {
            // Holding is sticky: once a request carries the m_holdFrom command, its answer and
            // every later one are held until HoldAnswers(false).
            m_hold = m_hold || request->command == m_holdFrom;
            (m_hold ? m_held : answers).push_back(m_station.Serve(*request, m_session));
        }
    }
    for (std::vector<uint8_t>& answer : answers) {
        device.QueueAnswer(std::move(answer));
    }
}

} // namespace qvstation
