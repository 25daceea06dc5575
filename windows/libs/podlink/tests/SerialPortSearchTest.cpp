// Which serial ports the search opens, what it leaves behind on a port that
// is not the station, and what it says about a port the user may not open.
#include "FilePermissions.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include "podlink/CPodLinkB.h"
#include "podlink/LinkerTypes.h"
#include "podlink/StationAdapters.h"

#include "utils/errors/StatusSubject.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;

// A sysfs tree with serial ports below USB devices and a built-in port.
class FakeSysfs {
public:
    // A tty whose device folder sits below a USB device with the ids
    // (vendor 0: a port without a USB device above it).
    void AddPort(const std::string& name, const std::string& vendor, const std::string& product) {
        const std::string usbDevice = root.File("devices/pci0000:00/usb1/" + name + "-dev");
        const std::string portDevice = vendor.empty() ? root.File("devices/pnp0/" + name) : usbDevice + "/1-1:1.0";
        fs::create_directories(portDevice);
        if (!vendor.empty()) {
            qvtest::writeWholeFile(usbDevice + "/idVendor", vendor + "\n");
            qvtest::writeWholeFile(usbDevice + "/idProduct", product + "\n");
        }
        fs::create_directories(root.File("class/tty/" + name));
        fs::create_directory_symlink(portDevice, root.File("class/tty/" + name + "/device"));
    }

    qvtest::TemporaryFolder root;
};

TEST(SerialPortSearch, OnlyTheStationsAdaptersLookLikeItsPorts) {
    FakeSysfs sysfs;
    sysfs.AddPort("ttyUSB0", "5a1d", "0001");
    sysfs.AddPort("ttyACM0", "1d5a", "0200");
    sysfs.AddPort("ttyUSB1", "0403", "6001"); // someone else's adapter
    sysfs.AddPort("ttyS0", "", "");           // a built-in port
    struct Case {
        const char* port;
        bool station;
    } cases[] = {
        {"/dev/ttyUSB0", true}, {"/dev/ttyACM0", true},  {"/dev/ttyUSB1", false},
        {"/dev/ttyS0", false},  {"/dev/ttyUSB9", false}, // not in sysfs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(podlink::IsStationAdapter(c.port, sysfs.root.Path()), c.station);
    }
}

// The rules file gives the adapters' ports to the people who use the station;
// it must name the same identifiers the search looks for.
TEST(SerialPortSearch, TheUdevRulesNameTheAdaptersTheSearchLooksFor) {
    const std::string rules = qvtest::readWholeFile(QV_SOURCE_DIR "/fitwell/70-quorva-station.rules");
    ASSERT_FALSE(rules.empty());
    for (const podlink::UsbIdentifier& identifier : podlink::kStationUsbIdentifiers) {
        char ids[64];
        std::snprintf(ids, sizeof ids, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\"", identifier.vendor,
                      identifier.product);
        EXPECT_NE(rules.find(ids), std::string::npos) << ids;
    }
}

// A pseudo-terminal standing in for another device's serial port.
class OtherDevicePort : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&m_master, &m_slave, nullptr, nullptr, nullptr), 0);
        m_path = ttyname(m_slave);
        m_ports.set(m_path.c_str());
    }
    void TearDown() override {
        close(m_slave);
        close(m_master);
    }

    int32_t Search() {
        CPodLinkB link(nullptr, CPodLinkB::kSerial);
        int32_t port = 0;
        uint32_t baud = 0;
        return link.DiscoverComPort(&port, &baud);
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    qvtest::ScopedEnvironment m_ports{"QV_SERIAL_PORTS"};
};

TEST_F(OtherDevicePort, KeepsItsLineSettings) {
    termios settings{};
    ASSERT_EQ(tcgetattr(m_slave, &settings), 0);
    settings.c_lflag |= ICANON | ECHO;
    settings.c_cflag |= CRTSCTS;
    cfsetspeed(&settings, B9600);
    ASSERT_EQ(tcsetattr(m_slave, TCSANOW, &settings), 0);

    EXPECT_EQ(Search(), podlink::kStatusNoStation);
    termios after{};
    ASSERT_EQ(tcgetattr(m_slave, &after), 0);
    EXPECT_EQ(after.c_iflag, settings.c_iflag);
    EXPECT_EQ(after.c_oflag, settings.c_oflag);
    EXPECT_EQ(after.c_cflag, settings.c_cflag);
    EXPECT_EQ(after.c_lflag, settings.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), B9600);
}

// The port exists but its permissions keep the user out: the search says so,
// with the group that owns the port and what to do, instead of "no station".
TEST_F(OtherDevicePort, APortTheUserMayNotOpenIsNamedWithWhatToDo) {
    const struct group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    ASSERT_EQ(chown(m_path.c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
    ASSERT_EQ(chmod(m_path.c_str(), 0), 0);
    int32_t status = 0;
    {
        qvtest::FilePermissionsEnforced permissions;
        status = Search();
    }
    EXPECT_EQ(status, podlink::kStatusPortNotPermitted);
    const std::string subject = StatusSubject::Of(podlink::kStatusPortNotPermitted);
    const std::string user = getpwuid(getuid())->pw_name;
    EXPECT_EQ(subject, m_path + " (group dialout) may not be opened: join the group dialout (sudo adduser " + user +
                           " dialout) and log in again, or install the station's udev rule from the Quorva package");
}

} // namespace
