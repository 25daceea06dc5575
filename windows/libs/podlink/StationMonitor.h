#pragma once

#include "podlink/PodLinkExport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A station arriving on the machine or leaving it.
struct StationPresence {
    bool present = false; // arrived (true) or left
    uint16_t vendor = 0;  // the USB identifiers; 0 for the emulator's socket
    uint16_t product = 0;
    std::string where; // the device file (/dev/bus/usb/BBB/DDD) or the socket
    bool operator==(const StationPresence&) const = default;
};

// Watches for stations on the machine's USB ports, for the screens that wait
// for one to be plugged in: libusb's hot-plug callbacks where libusb has
// them, otherwise a look every interval (a second). With QV_USB_STATION set it
// watches the emulator's socket instead, by looking every interval.
//
// The listener is called on the monitor's own thread, one call at a time:
// first with an arrival for each station already there, then as stations come
// and go. Every wait of that thread ends at the interval or at Stop.
class QV_PODLINK_API StationMonitor {
public:
    using Listener = std::function<void(const StationPresence&)>;
    enum class Watch {
        Automatic, // hot-plug callbacks where libusb has them
        Polling,   // always look every interval
    };
    struct Options {
        Watch watch = Watch::Automatic;
        std::chrono::milliseconds interval{1000};
    };

    StationMonitor(Listener listener, Options options);
    explicit StationMonitor(Listener listener);
    // Stops the watch.
    ~StationMonitor();
    StationMonitor(const StationMonitor&) = delete;
    StationMonitor& operator=(const StationMonitor&) = delete;

    // Starts the watch: 110, or 215 when USB cannot be used on this machine
    // at all. Any thread but the listener's.
    int32_t Start();
    // Ends the watch. When it returns, no listener call runs and none comes.
    // Any thread but the listener's; a second call does nothing.
    void Stop();
    // True while libusb's hot-plug callbacks tell about stations (no looking
    // every interval).
    bool UsesHotplug() const;

private:
    class Watcher;
    std::unique_ptr<Watcher> m_watcher;
};
