// libPodLink's USB transport through libusb, against the emulator's station
// behind an emulated device in a umockdev testbed: enumeration by the
// station's identifiers, the descriptors, the kernel driver and the claim,
// the frames over the bulk endpoints, and what goes wrong on the way.
#include "EmulatedUsbStation.h"
#include "StationFixture.h"
#include "UsbTestbed.h"

#include "Eventually.h"
#include "FilePermissions.h"
#include "ScopedEnvironment.h"

#include "podlink/CPodLinkB.h"
#include "podlink/LinkerTypes.h"

#include "utils/errors/StatusSubject.h"
#include "utils/threads/CMREvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace podlink_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qvstation::UsbStationShape;

constexpr const char* kChips = "<chip cs=\"5\" model=\"AM29F040\" data=\"cs5.bin\"/>";

// The testbed with one emulated station, and the library looking for a
// station on USB (no emulator socket named).
class UsbDeviceFixture {
protected:
    void PlugStation(const UsbStationShape& shape) {
        m_station = std::make_unique<qvstation::EmulatedUsbStation>(m_testbed, shape);
        std::string error;
        ASSERT_TRUE(m_station->UseChips(kChips, error)) << error;
        ASSERT_TRUE(m_station->Plug(error)) << error;
    }

    qvtest::ScopedEnvironment m_noSocket{"QV_USB_STATION", nullptr};
    qvstation::UsbTestbed m_testbed;
    std::unique_ptr<qvstation::EmulatedUsbStation> m_station;
};

struct IdentifierCase {
    const char* name;
    UsbStationShape shape;
};

// Each identifier with another layout, so that nothing about the endpoints,
// the interface or the packet size can be assumed.
const IdentifierCase kIdentifiers[] = {
    {"Id5a1d_0001", {0x5A1D, 0x0001, 0x0207, 0x02, 0x81, 64, false, ""}},
    {"Id5a1d_0002_HighSpeedSecondInterface", {0x5A1D, 0x0002, 0x0310, 0x01, 0x82, 512, true, ""}},
    {"Id1d5a_0100_HeldByAKernelDriver", {0x1D5A, 0x0100, 0x0100, 0x04, 0x83, 64, false, "usbserial_generic"}},
    {"Id1d5a_0200_HighSpeedHeldByAKernelDriver", {0x1D5A, 0x0200, 0x0205, 0x0B, 0x8C, 512, true, "quorva"}},
};

void PrintTo(const IdentifierCase& identifier, std::ostream* out) {
    *out << identifier.name;
}

class UsbStationIdentifierTest : public UsbDeviceFixture, public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(UsbStationIdentifierTest, IsFoundOpenedAndCarriesTheFrames) {
    const UsbStationShape& shape = GetParam().shape;
    PlugStation(shape);
    CPodLinkB link(nullptr, CPodLinkB::kUsb);
    ASSERT_EQ(link.APIOpen(), 110);
    EXPECT_TRUE(m_station->Claimed());
    EXPECT_FALSE(m_station->KernelDriverBound()) << "the kernel driver lets go while the station is ours";

    // The numbers the engine's device line shows are the device's own.
    uint32_t vendor = 0, product = 0, release = 0, aux = 0;
    ASSERT_EQ(link.LinkGetInfo(&vendor, &product, &release, &aux), 110);
    EXPECT_EQ(vendor, shape.vendor);
    EXPECT_EQ(product, shape.product);
    EXPECT_EQ(release, shape.release);
    EXPECT_EQ(aux, podlink::kKindUsb);
    char text[LinkerDLLBase::kLinkTextSize];
    uint32_t version = 0, port = 99, device = 0;
    ASSERT_EQ(link.APIVersion(text, &version, &port, &device), 110);
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(device, podlink::kKindUsb);

    std::vector<uint8_t> sent(1000), echoed(1000, 0);
    for (size_t index = 0; index < sent.size(); ++index) {
        sent[index] = static_cast<uint8_t>(251 * index % 1000);
    }
    ASSERT_EQ(link.LinkEcho(1000, sent.data(), echoed.data()), 110);
    EXPECT_EQ(sent, echoed);

    // A whole block each way: its answer spans many packets of either size.
    ASSERT_EQ(link.LinkSetCartPower(1), 110);
    LoadSequences(link, 5);
    std::vector<uint8_t> block(4096);
    for (size_t index = 0; index < block.size(); ++index) {
        block[index] = static_cast<uint8_t>(index * 13 + 1);
    }
    ASSERT_EQ(link.LinkWrite(0x3000, 4096, block.data()), 110);
    std::vector<uint8_t> read(4096, 0);
    ASSERT_EQ(link.LinkRead(0x3000, 4096, read.data()), 110);
    EXPECT_EQ(block, read);
    uint16_t crc = 0x1D0F;
    ASSERT_EQ(link.LinkRangeCheck(0x3000, 4096, podlink::kRangeCheckCrc16, &crc), 110);
    EXPECT_EQ(crc, link.LinkCalcCRC16(block.data(), 4096, 0x1D0F));
    EXPECT_EQ(link.LinkRangeCheck(0x3000, 16, 7, &crc), podlink::kStatusBadRequest);

    // Closing gives the interface back to the kernel driver that had it.
    ASSERT_EQ(link.CommClose(), 110);
    EXPECT_FALSE(m_station->Claimed());
    EXPECT_EQ(m_station->KernelDriverBound(), !shape.kernelDriver.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryIdentifier, UsbStationIdentifierTest, ::testing::ValuesIn(kIdentifiers),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class UsbStationFailureTest;

// What goes wrong on the way to a station and with a station that was
// opened: the status of the opening; for an opened one, the status of a
// request while something happens to the station (its answers held back),
// that the request ended well before its answer time unless it was told to
// wait less, and the status of the request after it (the answers let go).
struct FailureCase {
    const char* name;
    std::function<void(UsbStationFailureTest&)> arrange; // before the opening
    int32_t opened;
    std::vector<std::string> subjectMentions{}; // in what the program tells the user
    std::function<void(qvstation::EmulatedUsbStation&, CMREvent&)> meanwhile{};
    uint32_t answerTime = 20000; // milliseconds
    int32_t request = 0;
    int32_t after = 0;
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

class UsbStationFailureTest : public UsbDeviceFixture, public ::testing::TestWithParam<FailureCase> {
public:
    void Plug(const UsbStationShape& shape = {}) { PlugStation(shape); }
    qvstation::EmulatedUsbStation& Station() { return *m_station; }
    // Another program that has the station open.
    void OpenElsewhere() {
        m_elsewhere = std::make_unique<CPodLinkB>(nullptr, CPodLinkB::kUsb);
        ASSERT_EQ(m_elsewhere->APIOpen(), 110);
    }

private:
    std::unique_ptr<CPodLinkB> m_elsewhere;
};

const FailureCase kFailures[] = {
    {.name = "NoStation", .arrange = [](UsbStationFailureTest&) {}, .opened = podlink::kStatusNoStation},
    {.name = "OtherDevicesOnly",
     .arrange = [](UsbStationFailureTest& test) { test.Plug({.vendor = 0x1D5A, .product = 0x0300}); },
     .opened = podlink::kStatusNoStation},
    {.name = "NoBulkPairInTheDescriptors",
     .arrange = [](UsbStationFailureTest& test) { test.Plug({.outEndpoint = 0x82, .inEndpoint = 0x81}); },
     .opened = podlink::kStatusNoStation},
    {.name = "InUseByAnotherProgram",
     .arrange =
         [](UsbStationFailureTest& test) {
             test.Plug();
             test.OpenElsewhere();
         },
     .opened = podlink::kStatusStationInUse,
     .subjectMentions = {"/dev/bus/usb/001/002 is in use by another program"}},
    {.name = "NotPermitted",
     .arrange =
         [](UsbStationFailureTest& test) {
             test.Plug();
             test.Station().DenyAccess();
         },
     .opened = podlink::kStatusPortNotPermitted,
     .subjectMentions = {"/dev/bus/usb/001/002 (group ", "may not be opened", "udev rule"}},
    {.name = "UnpluggedMidTransfer",
     .arrange = [](UsbStationFailureTest& test) { test.Plug(); },
     .opened = 110,
     .meanwhile = [](qvstation::EmulatedUsbStation& station, CMREvent&) { station.Unplug(); },
     .request = podlink::kStatusLinkLost,
     .after = podlink::kStatusLinkLost},
    {.name = "AnswerLate",
     .arrange = [](UsbStationFailureTest& test) { test.Plug(); },
     .opened = 110,
     .meanwhile = [](qvstation::EmulatedUsbStation&, CMREvent&) {},
     .answerTime = 150,
     .request = podlink::kStatusLinkTimeout,
     .after = 110},
    {.name = "Abandoned",
     .arrange = [](UsbStationFailureTest& test) { test.Plug(); },
     .opened = 110,
     .meanwhile = [](qvstation::EmulatedUsbStation&, CMREvent& stop) { stop.Signal(); },
     .request = podlink::kStatusAbandoned,
     .after = podlink::kStatusAbandoned},
};

TEST_P(UsbStationFailureTest, EndsWithItsStatusAndNeverHangs) {
    const FailureCase& failure = GetParam();
    qvtest::FilePermissionsEnforced permissions;
    failure.arrange(*this);
    CMREvent stop;
    CPodLinkB link(nullptr, CPodLinkB::kUsb);
    link.AbandonWaitsOn(&stop);
    ASSERT_EQ(link.APIOpen(), failure.opened);
    for (const std::string& mention : failure.subjectMentions) {
        EXPECT_NE(StatusSubject::Of(failure.opened).find(mention), std::string::npos)
            << mention << " in: " << StatusSubject::Of(failure.opened);
    }
    if (!failure.meanwhile) {
        EXPECT_EQ(link.LinkNop(), podlink::kStatusLinkNotOpen);
        return;
    }
    ASSERT_EQ(link.CommSetRxTimeout(failure.answerTime), 110);
    ASSERT_EQ(link.CommSetTxRetryCount(2), 110);
    m_station->HoldAnswers(true);
    std::thread other([&] {
        if (qvtest::Eventually([&] { return m_station->InTransfersWaiting() > 0; })) {
            failure.meanwhile(*m_station, stop);
        }
    });
    const auto start = Clock::now();
    const int32_t status = link.LinkNop();
    const auto took = Clock::now() - start;
    other.join();
    EXPECT_EQ(status, failure.request);
    EXPECT_LT(took, 5s);
    m_station->HoldAnswers(false);
    EXPECT_EQ(link.LinkNop(), failure.after);
}

INSTANTIATE_TEST_SUITE_P(FailurePaths, UsbStationFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace podlink_test
