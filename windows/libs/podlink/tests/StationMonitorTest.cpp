// The station monitor on a umockdev testbed: stations already there, plugged
// in and pulled out, told by libusb's hot-plug callbacks or by looking every
// interval; and the emulator's socket coming and going.
#include "EmulatedUsbStation.h"
#include "UsbTestbed.h"

#include "Eventually.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include "podlink/StationMonitor.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the monitor told, as its thread told it.
class Heard {
public:
    // The listener captures this, so a Heard must outlive the monitor it is given to; each test
    // declares it first, so it is destroyed after the monitor. The lock is needed because the
    // monitor calls the listener from its own thread.
    StationMonitor::Listener Listener() {
        return [this](const StationPresence& presence) {
            std::lock_guard lock(m_lock);
            m_heard.push_back(presence);
        };
    }
    // qvtest::Eventually polls until a presence equal to expected appears anywhere in the list, in
    // any order, among any number of messages.
    bool Eventually(const StationPresence& expected) {
        return qvtest::Eventually([&] {
            std::lock_guard lock(m_lock);
            return std::find(m_heard.begin(), m_heard.end(), expected) != m_heard.end();
        });
    }
    size_t Count() {
        std::lock_guard lock(m_lock);
        return m_heard.size();
    }

private:
    std::mutex m_lock;
    std::vector<StationPresence> m_heard;
};

// Each case gives a watch mode and whether UsesHotplug must report hot-plug callbacks for it.
struct WatchCase {
    const char* name;
    StationMonitor::Watch watch;
    bool hotplug;
};

void PrintTo(const WatchCase& watch, std::ostream* out) {
    *out << watch.name;
}

class StationMonitorTest : public ::testing::TestWithParam<WatchCase> {
protected:
    // Clearing QV_USB_STATION makes the monitor watch USB devices; when the variable is set, it
    // watches the socket instead, as the socket test shows.
    qvtest::ScopedEnvironment m_noSocket{"QV_USB_STATION", nullptr};
    qvstation::UsbTestbed m_testbed;
};

TEST_P(StationMonitorTest, TellsOfStationsThereArrivingAndLeaving) {
    std::string error;
    qvstation::EmulatedUsbStation first(m_testbed, {.vendor = 0x1D5A, .product = 0x0100});
    qvstation::EmulatedUsbStation second(m_testbed, {.vendor = 0x5A1D, .product = 0x0002});
    // stranger shares the vendor id 0x1D5A but not the product id, so it is never reported.
    qvstation::EmulatedUsbStation stranger(m_testbed, {.vendor = 0x1D5A, .product = 0x0300});
    ASSERT_TRUE(first.Plug(error)) << error;

    Heard heard;
    // The 20 ms interval sets how often the polling mode looks.
    StationMonitor monitor(heard.Listener(), {GetParam().watch, 20ms});
    ASSERT_EQ(monitor.Start(), 110);
    EXPECT_EQ(monitor.UsesHotplug(), GetParam().hotplug);
    EXPECT_TRUE(heard.Eventually({true, 0x1D5A, 0x0100, first.DevicePath()}));

    ASSERT_TRUE(second.Plug(error)) << error;
    ASSERT_TRUE(stranger.Plug(error)) << error;
    EXPECT_TRUE(heard.Eventually({true, 0x5A1D, 0x0002, second.DevicePath()}));
    // The path is taken before Unplug, so the leaving message can be matched against it.
    const std::string firstPath = first.DevicePath();
    first.Unplug();
    EXPECT_TRUE(heard.Eventually({false, 0x1D5A, 0x0100, firstPath}));

    monitor.Stop();
    const size_t told = heard.Count();
    // Three messages: first arriving, second arriving, first leaving.
    EXPECT_EQ(told, 3u) << "a device without the station's identifiers is not told of";
    second.Unplug();
    // 50 ms covers more than two 20 ms intervals, long enough for a running monitor to have
    // reported the unplug.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(heard.Count(), told) << "nothing is told after Stop";
}

INSTANTIATE_TEST_SUITE_P(EveryWatch, StationMonitorTest,
                         ::testing::Values(WatchCase{"HotplugCallbacks", StationMonitor::Watch::Automatic, true},
                                           WatchCase{"Looking", StationMonitor::Watch::Polling, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// With QV_USB_STATION set the monitor watches the emulator's socket.
TEST(StationMonitorSocketTest, TellsOfTheEmulatorsSocket) {
    qvtest::TemporaryFolder folder;
    const std::string path = folder.File("usb.sock");
    qvtest::ScopedEnvironment socketVariable("QV_USB_STATION", path.c_str());
    Heard heard;
    StationMonitor monitor(heard.Listener(), {StationMonitor::Watch::Automatic, 20ms});
    ASSERT_EQ(monitor.Start(), 110);
    // When the socket variable is set, Automatic does not use hot-plug callbacks.
    EXPECT_FALSE(monitor.UsesHotplug());

    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // Binding creates the socket file, which the monitor reports with vendor and product 0.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_TRUE(heard.Eventually({true, 0, 0, path}));
    close(listener);
    // Closing does not remove a bound socket's file; only unlink makes it disappear, and with it
    // the leaving message.
    unlink(path.c_str());
    EXPECT_TRUE(heard.Eventually({false, 0, 0, path}));
}

} // namespace
