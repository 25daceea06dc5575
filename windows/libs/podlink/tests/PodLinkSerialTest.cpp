// libPodLink against a real emulated serial station on a pseudo-terminal:
// the port search, both generations, baud rates and an unplugged line.
#include "StationFixture.h"

#include <chrono>

namespace podlink_test {
namespace {

using namespace std::chrono_literals;

// Adds nothing to StationTest; it only gives these tests their own group name.
class SerialStationTest : public StationTest {};

// A second-generation station must report 115200 baud, port 2 and device 3, accept cartridge
// power, report the cartridge present, and read back at 0x40 the four bytes written there once the
// sequences are loaded.
TEST_F(SerialStationTest, SecondGenerationStationIsFoundAndWorks) {
    StartSerial(kAm29F040);
    auto link = OpenSerial<CPodLinkB>(CPodLinkB::kSerial);
    uint32_t baud = 0;
    ASSERT_EQ(link->GetCommPortStatus(&baud), 110);
    EXPECT_EQ(baud, 115200u);
    uint32_t version = 0, port = 0, device = 0;
    char text[LinkerDLLBase::kLinkTextSize];
    ASSERT_EQ(link->APIVersion(text, &version, &port, &device), 110);
    EXPECT_EQ(port, 2u);
    EXPECT_EQ(device, 3u);

    ASSERT_EQ(link->LinkSetCartPower(1), 110);
    uint8_t present = 0;
    ASSERT_EQ(link->LinkGetPresence(&present), 110);
    EXPECT_EQ(present, 1);
    LoadSequences(*link, 5);
    const std::vector<uint8_t> data = {1, 2, 3, 4};
    std::vector<uint8_t> back(4);
    ASSERT_EQ(link->LinkWrite(0x40, 4, data.data()), 110);
    ASSERT_EQ(link->LinkRead(0x40, 4, back.data()), 110);
    EXPECT_EQ(data, back);
}

// A first-generation station answers 129 (not supported) to presence, power measurement, info and
// threshold requests, yet it still powers the cartridge and accepts a write.
TEST_F(SerialStationTest, FirstGenerationStationCannotReportPresencePowerOrInfo) {
    StartSerial(kAm29F040, {"--generation", "1"});
    auto link = OpenSerial<CPodLinkA>();
    uint8_t present = 0, current = 0, worst = 0, threshold = 0, state = 0;
    uint32_t vendor = 0, product = 0, version = 0, aux = 0;
    EXPECT_EQ(link->LinkGetPresence(&present), 129);
    EXPECT_EQ(link->LinkMeasurePower(0, &current, &worst, &threshold, &state), 129);
    EXPECT_EQ(link->LinkGetInfo(&vendor, &product, &version, &aux), 129);
    EXPECT_EQ(link->LinkSetLowPowerDetectionThreshold(0xE5), 129);
    ASSERT_EQ(link->LinkSetCartPower(1), 110);
    LoadSequences(*link, 5);
    const uint8_t zero = 0;
    EXPECT_EQ(link->LinkWrite(0, 1, &zero), 110);
}

// While only a second-generation station runs, the first-generation library's search finds nothing
// and returns kStatusNoStation.
TEST_F(SerialStationTest, LibrariesPassOverStationsOfTheOtherGeneration) {
    StartSerial(kAm29F040);
    CPodLinkA firstGeneration(nullptr);
    ASSERT_EQ(firstGeneration.APIOpen(), 110);
    int32_t port = 0;
    uint32_t baud = 0;
    EXPECT_EQ(firstGeneration.DiscoverComPort(&port, &baud), podlink::kStatusNoStation);
}

// The station runs at 57600. With a 200 ms receive time-out, a line opened at 115200 times out,
// and switching the line to 57600 lets the link check pass.
TEST_F(SerialStationTest, StationAnswersOnlyAtItsBaudRate) {
    StartSerial(kAm29F040, {"--baud", "57600"});
    CPodLinkB link(nullptr, CPodLinkB::kSerial);
    ASSERT_EQ(link.CommOpen(2, 115200), 110);
    ASSERT_EQ(link.CommSetRxTimeout(200), 110);
    EXPECT_EQ(link.CommLinkCheck(), podlink::kStatusLinkTimeout);
    ASSERT_EQ(link.CommSetBaud(57600), 110);
    EXPECT_EQ(link.CommLinkCheck(), 110);

    // The search starts from the remembered rate but finds the real one.
    ASSERT_EQ(link.CommClose(), 110);
    int32_t port = 2;
    uint32_t baud = 115200;
    // Port 2 and 115200 go in as the starting point, and the search writes the rate it found back
    // into baud.
    ASSERT_EQ(link.DiscoverComPort(&port, &baud), 110);
    EXPECT_EQ(baud, 57600u);
}

TEST_F(SerialStationTest, LinkSetBaudSwitchesStationAndLine) {
    StartSerial(kAm29F040);
    auto link = OpenSerial<CPodLinkB>(CPodLinkB::kSerial);
    // After the switch, the line status, a Nop, and the emulator's own status must all agree on
    // 38400.
    ASSERT_EQ(link->LinkSetBaud(38400), 110);
    uint32_t baud = 0;
    ASSERT_EQ(link->GetCommPortStatus(&baud), 110);
    EXPECT_EQ(baud, 38400u);
    EXPECT_EQ(link->LinkNop(), 110);
    EXPECT_NE(std::string::npos, m_station.Control("status").find("baud=38400"));
    // 12345 is not a standard rate, and the request is refused with kStatusBadRequest.
    EXPECT_EQ(link->LinkSetBaud(12345), podlink::kStatusBadRequest);
}

// The receive time-out is set to 20 s, but LinkNop must report kStatusLinkLost within 5 s, so an
// unplugged line is detected without waiting out the time-out.
TEST_F(SerialStationTest, UnpluggedLineGivesLinkLost) {
    StartSerial(kAm29F040);
    auto link = OpenSerial<CPodLinkB>(CPodLinkB::kSerial);
    ASSERT_EQ(m_station.Control("unplug"), "ok unplug");
    ASSERT_EQ(link->CommSetRxTimeout(20000), 110);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link->LinkNop(), podlink::kStatusLinkLost);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SerialSearchTest, NoPortsWithAStationGivesNoStation) {
    qvtest::TemporaryFolder folder;
    const std::string ports = folder.File("a") + ":" + folder.File("b");
    // Points the port search at two paths in a temporary folder with no station behind them. The
    // overwrite flag 1 replaces any earlier value, and the variable stays set for the rest of the
    // process.
    setenv("QV_SERIAL_PORTS", ports.c_str(), 1);
    CPodLinkB link(nullptr, CPodLinkB::kSerial);
    int32_t port = 1;
    uint32_t baud = 9600;
    EXPECT_EQ(link.DiscoverComPort(&port, &baud), podlink::kStatusNoStation);
    // With only two ports listed, opening port 3 gives kStatusBadRequest.
    EXPECT_EQ(link.CommOpen(3, 9600), podlink::kStatusBadRequest);
}

} // namespace
} // namespace podlink_test
