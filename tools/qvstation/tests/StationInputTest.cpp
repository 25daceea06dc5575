// What the emulator reads from outside: cartridge files, control lines,
// command lines, and repeated request frames.
#include "Cartridge.h"
#include "ControlLine.h"
#include "Station.h"
#include "StationOptions.h"
#include "TemporaryFolder.h"

#include "podlink/LinkerTypes.h"
#include "podlink/protocol/StationProtocol.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qvstation {
namespace {

using qvtest::TemporaryFolder;

// name labels the case, text is the cartridge file, and message is a fragment the error must
// contain.
struct BadCartridge {
    const char* name;
    const char* text;
    const char* message;
};

class BadCartridgeTest : public ::testing::TestWithParam<BadCartridge> {};

TEST_P(BadCartridgeTest, IsRefusedWithAMessage) {
    TemporaryFolder folder;
    Cartridge cartridge;
    std::string error;
    // Load has to fail, and its error has to contain the fragment.
    EXPECT_FALSE(cartridge.Load(folder.Write("c.xml", GetParam().text), error));
    EXPECT_NE(std::string::npos, error.find(GetParam().message)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCartridgeTest,
    ::testing::Values(
        BadCartridge{"UnknownModel", "<cartridge><chip cs='5' model='X' data='a'/></cartridge>", "unknown chip model"},
        BadCartridge{"BadChipSelect", "<cartridge><chip cs='3' model='AM29F040' data='a'/></cartridge>", "cs="},
        BadCartridge{"NoData", "<cartridge><chip cs='5' model='AM29F040'/></cartridge>", "data file"},
        BadCartridge{"TwiceTheSameSelect",
                     "<cartridge><chip cs='0' model='AM29F040' data='a'/><chip cs='0' model='AM29F040' "
                     "data='b'/></cartridge>",
                     "given twice"},
        BadCartridge{"NotXml", "<cartridge><chip", "line 1"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The data files are placed beside the cartridge file. An empty select gives nullptr, and a new
// data file reads erased.
TEST(CartridgeTest, LoadsChipsOnTheirSelectsWithDataBesideTheFile) {
    TemporaryFolder folder;
    Cartridge cartridge;
    std::string error;
    ASSERT_TRUE(cartridge.Load(folder.Write("c.xml",
                                            "<cartridge><chip cs='5' model='SST39SF040' data='five.bin'/>"
                                            "<chip cs='1' model='28F320J3' data='one.bin'/></cartridge>"),
                               error))
        << error;
    ASSERT_NE(nullptr, cartridge.ChipAt(5));
    EXPECT_EQ("SST39SF040", cartridge.ChipAt(5)->Model().name);
    EXPECT_EQ("28F320J3", cartridge.ChipAt(1)->Model().name);
    EXPECT_EQ(nullptr, cartridge.ChipAt(0));
    EXPECT_EQ(0xFF, cartridge.ChipAt(5)->StoredByte(0)) << "created erased";
}

TEST(ControlLineTest, ReadsEveryLineAndRefusesTheRest) {
    struct Case {
        const char* line;
        ControlAction action;
        uint32_t value;
    };
    // Leading spaces and a trailing \r are ignored, and numbers may be decimal or 0x hex. A
    // negative seed, a seed too large, or a missing argument gives Invalid with value 0.
    const Case cases[] = {
        {"pull", ControlAction::Pull, 0},
        {" insert\r", ControlAction::Insert, 0},
        {"power low", ControlAction::PowerLow, 0},
        {"power ok", ControlAction::PowerOk, 0},
        {"unplug", ControlAction::Unplug, 0},
        {"quit", ControlAction::Quit, 0},
        {"timing", ControlAction::Timing, 0},
        {"record stop", ControlAction::RecordStop, 0},
        {"fault seed 42", ControlAction::FaultSeed, 42},
        {"fault lose-writes 3", ControlAction::FaultLoseWrites, 3},
        {"fault flip-reads 0", ControlAction::FaultFlipReads, 0},
        {"fault flip-reads 0x10", ControlAction::FaultFlipReads, 16},
        {"fault none", ControlAction::FaultNone, 0},
        {"fault lose-writes", ControlAction::Invalid, 0},
        {"fault seed -1", ControlAction::Invalid, 0},
        {"fault seed 99999999999", ControlAction::Invalid, 0},
        {"power", ControlAction::Invalid, 0},
        {"record start", ControlAction::Invalid, 0},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.line);
        const ControlCommand command = ParseControlLine(expected.line);
        EXPECT_EQ(expected.action, command.action);
        EXPECT_EQ(expected.value, command.value);
    }
}

TEST(ControlLineTest, ReadsTheArgumentsOfTheBusFaults) {
    // A doubled space between arguments is accepted here, unlike in bus record lines.
    ControlCommand command = ParseControlLine("fault address-short  1 3 21");
    EXPECT_EQ(ControlAction::FaultAddressShort, command.action);
    EXPECT_EQ(1, command.chipSelect);
    EXPECT_EQ(3u, command.line);
    EXPECT_EQ(21u, command.other);

    command = ParseControlLine("fault data-stuck 2 7 1");
    EXPECT_EQ(ControlAction::FaultDataStuck, command.action);
    EXPECT_EQ(7u, command.line);
    EXPECT_EQ(1u, command.other);

    command = ParseControlLine("fault erase-leaves 5 3 0x1FFD1");
    EXPECT_EQ(ControlAction::FaultEraseLeaves, command.action);
    EXPECT_EQ(3u, command.value);
    EXPECT_EQ(0x1FFD1u, command.address);
    // The address of erase-leaves is optional; when absent, places are drawn from the seed.
    EXPECT_FALSE(ParseControlLine("fault erase-leaves 0 1").address);

    command = ParseControlLine("fault status erase-sector 196 2");
    EXPECT_EQ(ControlAction::FaultStatus, command.action);
    // The request is written in lowercase with hyphens and maps to its StationCommand value. It is
    // read even when the status is negative, as with -5.
    EXPECT_EQ(static_cast<uint8_t>(podlink::StationCommand::EraseSector), command.request);
    EXPECT_EQ(196, command.status);
    EXPECT_EQ(2u, command.value);
    EXPECT_EQ(static_cast<uint8_t>(podlink::StationCommand::ExecGetId),
              ParseControlLine("fault status exec-get-id -5").request);

    command = ParseControlLine("fault range-check-lie 0 0x3FFFFF 4");
    EXPECT_EQ(ControlAction::FaultRangeLie, command.action);
    EXPECT_EQ(0, command.chipSelect);
    EXPECT_EQ(0x3FFFFFu, command.address);
    EXPECT_EQ(4u, command.value);
    // With no count, the lie is told until cleared, which reads as 0.
    EXPECT_EQ(0u, ParseControlLine("fault range-check-lie 5 0x10000").value) << "until cleared";

    // The path runs to the end of the line, keeping its inner space and dropping the trailing one.
    command = ParseControlLine("record start /tmp/a b.rec ");
    EXPECT_EQ(ControlAction::RecordStart, command.action);
    EXPECT_EQ("/tmp/a b.rec", command.path);

    for (const char* bad :
         {"fault address-stuck 3 1 0", "fault address-stuck 5 24 0", "fault address-stuck 5 1",
          "fault data-stuck 5 8 0", "fault data-stuck 5 1 2", "fault address-short 5 2 2", "fault erase-leaves 5 0",
          "fault erase-leaves 5 4097", "fault status EraseSector 196", "fault status erase-sector 196 0",
          "fault status erase-sector x", "fault range-check-lie 5", "fault range-check-lie 5 0x400000",
          "fault range-check-lie 5 0 0", "fault range-check-lie 3 0"}) {
        command = ParseControlLine(bad);
        EXPECT_EQ(ControlAction::Invalid, command.action) << bad;
        EXPECT_EQ(0u, command.error.rfind("usage: ", 0)) << bad;
    }
    // An unknown fault kind gives no usage text, only an empty error.
    EXPECT_TRUE(ParseControlLine("fault frobnicate 1").error.empty()) << "an unknown line, not a usage";
}

TEST(StationOptionsTest, RefusesContradictionsAndBadValues) {
    const std::vector<std::vector<std::string>> bad = {
        {"--link", "serial"},
        {"--generation", "1"},
        {"--baud", "12345"},
        {"--timing", "slow"},
        {"--socket"},
        {"--frobnicate", "1"},
        {"--time-scale", "0.01"}, // scales realistic timing only
        {"--timing", "realistic", "--time-scale", "0"},
        {"--timing", "realistic", "--time-scale", "-0.5"},
        {"--timing", "realistic", "--time-scale", "1001"},
        {"--timing", "realistic", "--time-scale", "nan"},
        {"--timing", "realistic", "--time-scale", "0.01x"},
    };
    // Each refusal returns 2 and writes a message to err. A successful parse returns nullopt and
    // fills options.
    for (const auto& arguments : bad) {
        StationOptions options;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(ParseStationOptions(arguments, options, out, err), 2) << arguments[0];
        EXPECT_FALSE(err.str().empty());
    }
    StationOptions options;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(ParseStationOptions({"--link", "serial", "--serial", "/tmp/x", "--generation", "1", "--baud", "9600"},
                                  options, out, err),
              std::nullopt)
        << err.str();
    EXPECT_EQ(1, options.generation);
    EXPECT_EQ(9600u, options.baud);
    // --time-scale is taken only with realistic timing. Above, 0, negatives, 1001, nan and
    // trailing text are refused.
    ASSERT_EQ(
        ParseStationOptions({"--timing", "realistic", "--time-scale", "0.01", "--record", "r"}, options, out, err),
        std::nullopt)
        << err.str();
    EXPECT_EQ(0.01, options.timeScale);
    EXPECT_EQ("r", options.recordPath);
}

TEST(StationServeTest, RepeatedRequestIsAnsweredFromMemoryNotRunAgain) {
    Station station(2, podlink::kKindUsb, Timing::Fast, std::chrono::seconds(10));
    LinkSession session;
    podlink::FrameDecoder decoder;
    // Frames one request with the given sequence number and no payload, decodes it, and serves it
    // on the same session.
    const auto serve = [&](podlink::StationCommand command, uint8_t sequence) {
        decoder.Feed(podlink::EncodeFrame(static_cast<uint8_t>(command), sequence, {}));
        return station.Serve(*decoder.Next(), session);
    };
    serve(podlink::StationCommand::EraseChip, 1); // fails: the slot is empty
    const auto first = serve(podlink::StationCommand::GetError, 2);
    const auto repeated = serve(podlink::StationCommand::GetError, 2);
    const auto next = serve(podlink::StationCommand::GetError, 3);
    // Sequence 2 sent again gets the stored answer. Sequence 3 runs GetError again on an error
    // already cleared.
    EXPECT_EQ(first, repeated);
    EXPECT_NE(first, next) << "reading the error clears it, so a second run would differ";
}

} // namespace
} // namespace qvstation
