// The frame layer both ends of the station link share: framing, resync after
// noise, and the sums the host and station must agree on.
#include "podlink/LinkerTypes.h"
#include "podlink/protocol/WireFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace podlink {
namespace {

std::vector<uint8_t> Concatenate(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

TEST(WireFrameTest, FrameSurvivesNoiseAndACorruptedNeighbour) {
    const std::vector<uint8_t> payload = {1, 2, 3};
    std::vector<uint8_t> corrupted = EncodeFrame(0x24, 9, payload);
    corrupted[7] ^= 0x10;
    const std::vector<uint8_t> stream =
        Concatenate({{0x00, kSyncFirst, 0x13}, corrupted, EncodeFrame(0x25, 10, payload)});

    FrameDecoder decoder;
    // Byte by byte, as a slow serial line delivers it.
    std::vector<WireFrame> frames;
    for (uint8_t byte : stream) {
        decoder.Feed(std::span(&byte, 1));
        while (auto frame = decoder.Next()) {
            frames.push_back(*frame);
        }
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, 0x25);
    EXPECT_EQ(frames[0].sequence, 10);
    EXPECT_EQ(payload, frames[0].payload);
    EXPECT_GE(decoder.DroppedFrames(), 1u);
    EXPECT_FALSE(decoder.HasPartialFrame());
}

TEST(WireFrameTest, OversizedLengthIsDroppedWithoutWaitingForIt) {
    std::vector<uint8_t> bogus = {kSyncFirst, kSyncSecond, 0x24, 1, 0xFF, 0xFF};
    const auto good = EncodeFrame(0x06, 2, {});
    FrameDecoder decoder;
    decoder.Feed(Concatenate({bogus, good}));
    const auto frame = decoder.Next();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->command, 0x06);
}

TEST(WireFrameTest, ReaderFailsOnShortPayloadAndStaysFailed) {
    const std::vector<uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 0xAA};
    PayloadReader reader(bytes);
    uint32_t value = 0;
    uint16_t tooMuch = 0;
    uint8_t byte = 0;
    EXPECT_TRUE(reader.U32(value));
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_FALSE(reader.U16(tooMuch));
    EXPECT_FALSE(reader.U8(byte));
    EXPECT_FALSE(reader.Ok());
}

TEST(LinkChecksumsTest, KnownValues) {
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The usual check value of this CRC (seed 0xFFFF) and of the byte sum.
    EXPECT_EQ(Crc16(text, sizeof(text), 0xFFFF), 0x29B1);
    EXPECT_EQ(Crc16(text, sizeof(text), 0x0000), 0x31C3);
    EXPECT_EQ(ByteSum16(text, sizeof(text), 0), 477);
    const std::vector<uint8_t> ones(300, 0xFF);
    EXPECT_EQ(static_cast<uint16_t>(300 * 255 + 65000), ByteSum16(ones.data(), ones.size(), 65000));
}

// The CRC takes several bytes a step, and long ranges are folded 16 and 64
// bytes at a time with the rest done by table: every length around those
// edges, from any alignment and with any seed, must give what the plain
// definition gives bit by bit.
TEST(LinkChecksumsTest, CrcAgreesWithTheBitwiseDefinitionAtEveryLengthAndSeed) {
    const auto bitwise = [](const uint8_t* data, size_t length, uint16_t crc) {
        for (size_t index = 0; index < length; ++index) {
            crc = static_cast<uint16_t>(crc ^ (data[index] << 8));
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
        return crc;
    };
    std::vector<uint8_t> data(4096 + 64);
    uint32_t state = 12345;
    for (uint8_t& byte : data) {
        state = state * 1103515245 + 12345;
        byte = static_cast<uint8_t>(state >> 16);
    }
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 300; ++length)
        lengths.push_back(length);
    for (const size_t length : {1023u, 1024u, 1025u, 4095u, 4096u, 4097u})
        lengths.push_back(length);
    for (const uint16_t seed : {0x0000, 0xFFFF, 0x1D0F, 0x8005}) {
        for (const size_t start : {0u, 1u, 7u}) {
            for (const size_t length : lengths) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", start " + std::to_string(start) + ", length " +
                             std::to_string(length));
                ASSERT_EQ(Crc16(data.data() + start, length, seed), bitwise(data.data() + start, length, seed));
            }
        }
    }
}

// A CRC carried on from piece to piece equals the CRC of the whole, whichever
// way the range is cut (the write check continues the sum across blocks).
TEST(LinkChecksumsTest, CrcRunsOnAcrossPieces) {
    std::vector<uint8_t> data(9000);
    for (size_t index = 0; index < data.size(); ++index)
        data[index] = static_cast<uint8_t>(index * 31 + index / 256);
    const uint16_t whole = Crc16(data.data(), data.size(), 0xFFFF);
    for (const size_t cut : {1u, 15u, 16u, 63u, 64u, 65u, 4096u, 8999u}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const uint16_t first = Crc16(data.data(), cut, 0xFFFF);
        EXPECT_EQ(Crc16(data.data() + cut, data.size() - cut, first), whole);
    }
}

} // namespace
} // namespace podlink
