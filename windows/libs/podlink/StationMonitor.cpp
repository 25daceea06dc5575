/*
 * Reports stations arriving and leaving to a listener from a Watcher that owns one background
 * thread. Start picks the source. With the environment variable set, it looks at that socket.
 * Otherwise it uses a libusb context, with hot-plug callbacks when the options ask for them and
 * libusb has them, or else periodic scans whose successive lists are compared. Stop sets the flag
 * under the lock, wakes the waiting thread, interrupts libusb's event handling when hot-plug is in
 * use, and then joins. The StationMonitor methods only forward to the Watcher.
 */
#include "podlink/StationMonitor.h"

#include "UsbContext.h"
#include "UsbStationList.h"
#include "podlink/LinkerTypes.h"
#include "podlink/StationAdapters.h"

#include <libusb.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// libusb's event wait ends at least this often even without an interrupt.
constexpr timeval kEventWait{1, 0};

// An unset variable gives an empty string, which makes Start watch USB instead of a socket.
std::string EmulatorSocket() {
    const char* socket = std::getenv("QV_USB_STATION");
    return socket != nullptr ? socket : "";
}

std::vector<StationPresence> StationsOnUsb(libusb_context* context) {
    std::vector<StationPresence> stations;
    for (const podlink::UsbStationIdentity& identity : podlink::ListUsbStations(context)) {
        stations.push_back({true, identity.vendor, identity.product, identity.DevicePath()});
    }
    return stations;
}

std::vector<StationPresence> StationsOnSocket(const std::string& path) {
    struct stat status {};
    // A missing path or a file that is not a socket yields no station, so the socket going away is
    // reported as a station leaving.
    if (stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return {};
    }
    return {{true, 0, 0, path}};
}

} // namespace

// The monitor's thread and what it shares with the caller of Start and Stop.
class StationMonitor::Watcher {
public:
    Watcher(Listener listener, Options options) : m_listener(std::move(listener)), m_options(options) {}
    ~Watcher() { Stop(); }

    int32_t Start() {
        if (m_thread.joinable()) {
            return podlink::kStatusSuccess;
        }
        m_socket = EmulatorSocket();
        if (m_socket.empty()) {
            m_context = podlink::UsbContext::Create();
            if (!m_context) {
                return podlink::kStatusNoStation;
            }
            // This is decided before the thread starts. WatchHotplug may still clear it when
            // registration fails; it is atomic because UsesHotplug reads it from other threads.
            m_hotplug = m_options.watch == Watch::Automatic && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
        }
        m_stop = false;
        m_thread = std::thread([this] { m_hotplug ? WatchHotplug() : WatchByLooking(); });
        return podlink::kStatusSuccess;
    }

    void Stop() {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        // Makes the event handling return now instead of at the end of its kEventWait. The context
        // exists here, since hot-plug is only chosen after it was created.
        if (m_hotplug) {
            libusb_interrupt_event_handler(m_context->Get());
        }
        m_thread.join();
        // Released only after the join, because the thread uses the context until it ends.
        m_context.reset();
    }

    bool UsesHotplug() const { return m_thread.joinable() && m_hotplug; }

private:
    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                     void* watcher) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS &&
            podlink::IsStationUsbIdentifier(descriptor.idVendor, descriptor.idProduct)) {
            const podlink::UsbStationIdentity identity{descriptor.idVendor, descriptor.idProduct, descriptor.bcdDevice,
                                                       libusb_get_bus_number(device),
                                                       libusb_get_device_address(device)};
            // A device whose descriptor cannot be read, or that is not a station, produces no
            // call.
            static_cast<Watcher*>(watcher)->m_listener({event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, identity.vendor,
                                                        identity.product, identity.DevicePath()});
        }
        return 0; // stay registered
    }

    // The callbacks run on this thread: inside the registration for the
    // stations already there, then inside the event handling.
    void WatchHotplug() {
        libusb_hotplug_callback_handle handle = 0;
        // LIBUSB_HOTPLUG_ENUMERATE makes libusb call OnHotplug for stations already plugged in,
        // during this registration.
        const int registered = libusb_hotplug_register_callback(
            m_context->Get(), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
            LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            &OnHotplug, this, &handle);
        if (registered != LIBUSB_SUCCESS) {
            m_hotplug = false;
            WatchByLooking();
            return;
        }
        // Each round of event handling ends within kEventWait, so the stop flag is seen even if
        // the interrupt is missed.
        while (!Stopping()) {
            timeval wait = kEventWait;
            libusb_handle_events_timeout_completed(m_context->Get(), &wait, nullptr);
        }
        libusb_hotplug_deregister_callback(m_context->Get(), handle);
    }

    void WatchByLooking() {
        std::vector<StationPresence> known;
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            // The lock is dropped during the scan and the listener calls, so Stop can set the flag
            // meanwhile.
            lock.unlock();
            const std::vector<StationPresence> now =
                m_socket.empty() ? StationsOnUsb(m_context->Get()) : StationsOnSocket(m_socket);
            // Stations that left are reported first, then arrivals. For example, with known {A,B}
            // and now {B,C}, A leaves and C arrives. In the first round known is empty, so every
            // station present arrives.
            Report(known, now, false);
            Report(now, known, true);
            known = now;
            lock.lock();
            // Returns after the interval, or at once when Stop has set the flag and notified.
            m_wake.wait_for(lock, m_options.interval, [this] { return m_stop; });
        }
    }

    // Tells about each station of from that is not in to.
    void Report(const std::vector<StationPresence>& from, const std::vector<StationPresence>& to, bool present) {
        for (StationPresence station : from) {
            // Equality compares every field, present included; both lists only hold present
            // stations. The loop copies each station, so present can be changed before the call.
            if (std::find(to.begin(), to.end(), station) == to.end()) {
                station.present = present;
                m_listener(station);
            }
        }
    }

    bool Stopping() {
        std::lock_guard lock(m_lock);
        return m_stop;
    }

    const Listener m_listener;
    const Options m_options;
    std::string m_socket;
    std::unique_ptr<podlink::UsbContext> m_context;
    std::atomic<bool> m_hotplug = false;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
};

StationMonitor::StationMonitor(Listener listener, Options options)
    : m_watcher(std::make_unique<Watcher>(std::move(listener), options)) {}

StationMonitor::StationMonitor(Listener listener) : StationMonitor(std::move(listener), Options{}) {}

// Destroying the Watcher calls its Stop, so the watch ends with the monitor.
StationMonitor::~StationMonitor() = default;

int32_t StationMonitor::Start() {
    return m_watcher->Start();
}

void StationMonitor::Stop() {
    m_watcher->Stop();
}

bool StationMonitor::UsesHotplug() const {
    return m_watcher->UsesHotplug();
}
