/*
 * Gives the USB and serial tests a running station and a library connected to it. StationTest
 * writes the chip elements into a cartridge file in a temporary folder and starts an emulator
 * process on a socket or a serial line. It points the library at that process through environment
 * variables that stay set for the fixture's lifetime. The Start functions must run before the Open
 * functions, because the library finds the station only through those variables. MakeSequence and
 * AmdSequences build command sequences, and LoadSequences clears a link's slots, loads four of
 * them for one chip select and then resets the link.
 */
#pragma once

#include "EmulatedStation.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include "podlink/CPodLinkA.h"
#include "podlink/CPodLinkB.h"
#include "podlink/LinkerTypes.h"
#include "podlink/protocol/StationProtocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A real emulator with a cartridge in a temporary folder, and the device
// library talking to it.
namespace podlink_test {

using Strobe = std::pair<uint32_t, uint8_t>;
constexpr uint32_t kRelative = podlink::kRelativeAddress;

// memset fills the whole structure with fill, including unused address and data entries; the
// strobes then overwrite the first entries in order. Example: MakeSequence({{0, 0xF0}}) gives
// strobeCount 1, addresses[0] 0 and data[0] 0xF0, with every other byte 0x00.
inline CMD_ADDR_SEQUENCE_INFO MakeSequence(std::initializer_list<Strobe> strobes, uint8_t fill = 0x00,
                                           uint32_t verify = 0) {
    CMD_ADDR_SEQUENCE_INFO sequence;
    std::memset(&sequence, fill, sizeof(sequence));
    sequence.strobeCount = 0;
    for (const Strobe& strobe : strobes) {
        sequence.addresses[sequence.strobeCount] = strobe.first;
        sequence.data[sequence.strobeCount] = strobe.second;
        ++sequence.strobeCount;
    }
    // These two fields are set after the memset, so the fill byte never reaches them.
    sequence.verifyFlag = verify;
    sequence.readWriteFlag = 0;
    return sequence;
}

// The command sequences of the AMD-style chips, as a descriptor gives them.
struct AmdSequences {
    // Default member initializers make AmdSequences{} a complete set; a test copies it and
    // replaces only the sequences it wants to break, as the wrong-sequences test does.
    CMD_ADDR_SEQUENCE_INFO readArray = MakeSequence({{0, 0xF0}});
    CMD_ADDR_SEQUENCE_INFO program = MakeSequence({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}}, 0xFF, 1);
    CMD_ADDR_SEQUENCE_INFO eraseSector =
        MakeSequence({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}, {kRelative, 0x30}});
    CMD_ADDR_SEQUENCE_INFO eraseChip =
        MakeSequence({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x10}}, 0xFF);
    CMD_ADDR_SEQUENCE_INFO getId = MakeSequence({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x90}}, 0xFF);
};

// Loads the sequences for a chip select and activates them.
inline void LoadSequences(LinkerDLLBase& link, uint16_t chipSelect, const AmdSequences& sequences = {}) {
    ASSERT_EQ(link.LinkClearSequences(), 110);
    ASSERT_EQ(link.LinkSendCommandSeq(podlink::kSlotReadArray, &sequences.readArray, chipSelect), 110);
    ASSERT_EQ(link.LinkSendCommandSeq(podlink::kSlotEraseSector, &sequences.eraseSector, chipSelect), 110);
    ASSERT_EQ(link.LinkSendCommandSeq(podlink::kSlotEraseChip, &sequences.eraseChip, chipSelect), 110);
    ASSERT_EQ(link.LinkSendCommandSeq(podlink::kSlotProgramByte, &sequences.program, chipSelect), 110);
    ASSERT_EQ(link.LinkReset(), 110);
}

class StationTest : public ::testing::Test {
protected:
    // Starts a USB station with the chips (chip elements of a cartridge file).
    void StartUsb(const std::string& chips, std::vector<std::string> extra = {}) {
        // The socket lives in the temporary folder, and QV_USB_STATION names it until the fixture
        // is destroyed.
        m_socket = m_folder.File("usb.sock");
        m_usbStation.set(m_socket.c_str());
        Start({"--socket", m_socket}, chips, std::move(extra));
    }

    // Starts a serial station linked at the folder's "line"; QV_SERIAL_PORTS
    // lists a missing port first, so the station is port 2.
    void StartSerial(const std::string& chips, std::vector<std::string> extra = {}) {
        m_line = m_folder.File("line");
        // With a folder of, say, /tmp/x, the list is "/tmp/x/no-such-port:/tmp/x/line", so the
        // station's line is entry 2; OpenSerial checks for that number.
        const std::string ports = m_folder.File("no-such-port") + ":" + m_line;
        m_serialPorts.set(ports.c_str());
        Start({"--link", "serial", "--serial", m_line}, chips, std::move(extra));
    }

    std::unique_ptr<CPodLinkB> OpenUsb() {
        auto link = std::make_unique<CPodLinkB>(nullptr, CPodLinkB::kUsb);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a value; a failed open still hands back the link.
        EXPECT_EQ(link->APIOpen(), 110);
        return link;
    }

    // A library of the given kind on the serial station, found by the search.
    template <typename Link, typename... Arguments>
    std::unique_ptr<Link> OpenSerial(Arguments... arguments) {
        auto link = std::make_unique<Link>(nullptr, arguments...);
        EXPECT_EQ(link->APIOpen(), 110);
        int32_t port = 0;
        uint32_t baud = 0;
        EXPECT_EQ(link->DiscoverComPort(&port, &baud), 110);
        EXPECT_EQ(port, 2);
        return link;
    }

    // One chip at chip select 5, the select every LoadSequences call in these tests uses.
    static constexpr const char* kAm29F040 = "<chip cs=\"5\" model=\"AM29F040\" data=\"cs5.bin\"/>";

    // Members are destroyed in reverse order, so m_station goes before the environment variables
    // and before the folder that holds its socket and cartridge.
    qvtest::TemporaryFolder m_folder;
    qvtest::ScopedEnvironment m_usbStation{"QV_USB_STATION"};
    qvtest::ScopedEnvironment m_serialPorts{"QV_SERIAL_PORTS"};
    qvstation::StationProcess m_station;
    std::string m_socket;
    std::string m_line;

private:
    void Start(std::vector<std::string> arguments, const std::string& chips, std::vector<std::string> extra) {
        if (!chips.empty()) {
            const std::string cartridge = m_folder.Write("cartridge.xml", "<cartridge>" + chips + "</cartridge>");
            arguments.insert(arguments.end(), {"--cartridge", cartridge});
        }
        // Start always adds "--timing fast" before the caller's extra arguments, so a test that
        // passes its own timing puts it after this one.
        arguments.insert(arguments.end(), {"--timing", "fast"});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(m_station.Start(arguments, error)) << error;
    }
};

} // namespace podlink_test
