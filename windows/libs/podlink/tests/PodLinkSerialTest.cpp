// libPodLink against a real emulated serial station on a pseudo-terminal:
// the port search, both generations, baud rates and an unplugged line.
#include "StationFixture.h"

#include <chrono>

namespace podlink_test {
namespace {

using namespace std::chrono_literals;

class SerialStationTest : public StationTest {};

TEST_F(SerialStationTest, SecondGenerationStationIsFoundAndWorks) {
    StartSerial(kAm29F040);
    auto link = OpenSerial<CPodLinkB>(CPodLinkB::kSerial);
    uint32_t baud = 0;
    ASSERT_EQ(110, link->GetCommPortStatus(&baud));
    EXPECT_EQ(115200u, baud);
    uint32_t version = 0, port = 0, device = 0;
    char text[LinkerDLLBase::kLinkTextSize];
    ASSERT_EQ(110, link->APIVersion(text, &version, &port, &device));
    EXPECT_EQ(2u, port);
    EXPECT_EQ(3u, device);

    ASSERT_EQ(110, link->LinkSetCartPower(1));
    uint8_t present = 0;
    ASSERT_EQ(110, link->LinkGetPresence(&present));
    EXPECT_EQ(1, present);
    LoadSequences(*link, 5);
    const std::vector<uint8_t> data = {1, 2, 3, 4};
    std::vector<uint8_t> back(4);
    ASSERT_EQ(110, link->LinkWrite(0x40, 4, data.data()));
    ASSERT_EQ(110, link->LinkRead(0x40, 4, back.data()));
    EXPECT_EQ(data, back);
}

TEST_F(SerialStationTest, FirstGenerationStationCannotReportPresencePowerOrInfo) {
    StartSerial(kAm29F040, {"--generation", "1"});
    auto link = OpenSerial<CPodLinkA>();
    uint8_t present = 0, current = 0, worst = 0, threshold = 0, state = 0;
    uint32_t vendor = 0, product = 0, version = 0, aux = 0;
    EXPECT_EQ(129, link->LinkGetPresence(&present));
    EXPECT_EQ(129, link->LinkMeasurePower(0, &current, &worst, &threshold, &state));
    EXPECT_EQ(129, link->LinkGetInfo(&vendor, &product, &version, &aux));
    EXPECT_EQ(129, link->LinkSetLowPowerDetectionThreshold(0xE5));
    ASSERT_EQ(110, link->LinkSetCartPower(1));
    LoadSequences(*link, 5);
    const uint8_t zero = 0;
    EXPECT_EQ(110, link->LinkWrite(0, 1, &zero));
}

TEST_F(SerialStationTest, LibrariesPassOverStationsOfTheOtherGeneration) {
    StartSerial(kAm29F040);
    CPodLinkA firstGeneration(nullptr);
    ASSERT_EQ(110, firstGeneration.APIOpen());
    int32_t port = 0;
    uint32_t baud = 0;
    EXPECT_EQ(podlink::kStatusNoStation, firstGeneration.DiscoverComPort(&port, &baud));
}

TEST_F(SerialStationTest, StationAnswersOnlyAtItsBaudRate) {
    StartSerial(kAm29F040, {"--baud", "57600"});
    CPodLinkB link(nullptr, CPodLinkB::kSerial);
    ASSERT_EQ(110, link.CommOpen(2, 115200));
    ASSERT_EQ(110, link.CommSetRxTimeout(200));
    EXPECT_EQ(podlink::kStatusLinkTimeout, link.CommLinkCheck());
    ASSERT_EQ(110, link.CommSetBaud(57600));
    EXPECT_EQ(110, link.CommLinkCheck());

    // The search starts from the remembered rate but finds the real one.
    ASSERT_EQ(110, link.CommClose());
    int32_t port = 2;
    uint32_t baud = 115200;
    ASSERT_EQ(110, link.DiscoverComPort(&port, &baud));
    EXPECT_EQ(57600u, baud);
}

TEST_F(SerialStationTest, LinkSetBaudSwitchesStationAndLine) {
    StartSerial(kAm29F040);
    auto link = OpenSerial<CPodLinkB>(CPodLinkB::kSerial);
    ASSERT_EQ(110, link->LinkSetBaud(38400));
    uint32_t baud = 0;
    ASSERT_EQ(110, link->GetCommPortStatus(&baud));
    EXPECT_EQ(38400u, baud);
    EXPECT_EQ(110, link->LinkNop());
    EXPECT_NE(std::string::npos, m_station.Control("status").find("baud=38400"));
    EXPECT_EQ(podlink::kStatusBadRequest, link->LinkSetBaud(12345));
}

TEST_F(SerialStationTest, UnpluggedLineGivesLinkLost) {
    StartSerial(kAm29F040);
    auto link = OpenSerial<CPodLinkB>(CPodLinkB::kSerial);
    ASSERT_EQ("ok unplug", m_station.Control("unplug"));
    ASSERT_EQ(110, link->CommSetRxTimeout(20000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(podlink::kStatusLinkLost, link->LinkNop());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SerialSearchTest, NoPortsWithAStationGivesNoStation) {
    qvtest::TemporaryFolder folder;
    const std::string ports = folder.File("a") + ":" + folder.File("b");
    setenv("QV_SERIAL_PORTS", ports.c_str(), 1);
    CPodLinkB link(nullptr, CPodLinkB::kSerial);
    int32_t port = 1;
    uint32_t baud = 9600;
    EXPECT_EQ(podlink::kStatusNoStation, link.DiscoverComPort(&port, &baud));
    EXPECT_EQ(podlink::kStatusBadRequest, link.CommOpen(3, 9600));
}

} // namespace
} // namespace podlink_test
