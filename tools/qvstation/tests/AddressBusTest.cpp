// The cartridge check of the address lines: zero bytes written at a walking
// single 1 and a walking single 0 of the address, then the byte sums of every
// 64 KiB page added up. A sound chip gives a sum fixed by its size only;
// faulty address lines make writes land on one another and reads alias, and
// the sum moves.
#include "StationFixture.h"

namespace podlink_test {
namespace {

class AddressBusTest : public StationTest {
protected:
    void Start(const char* model) {
        StartUsb(std::string("<chip cs=\"5\" model=\"") + model + "\" data=\"cs5.bin\"/>");
        m_link = OpenUsb();
        ASSERT_EQ(110, m_link->LinkSetCartPower(1));
        LoadSequences(*m_link, 5);
        ASSERT_EQ(110, m_link->LinkEraseChip());
    }

    void WriteZero(uint32_t address) {
        const uint8_t zero = 0;
        EXPECT_EQ(110, m_link->LinkWrite(address, 1, &zero)) << std::hex << address;
    }

    // Zero at 0 and at the last byte, at every power of two below half the
    // size, then at the last address with bit 0, 1, 2, ... cleared until it
    // is no longer above half the size.
    void WalkZeroes(uint32_t size) {
        WriteZero(0);
        WriteZero(size - 1);
        for (uint32_t address = 1; address < size / 2; address <<= 1) {
            WriteZero(address);
        }
        for (uint32_t bit = 0;; ++bit) {
            const uint32_t address = (size - 1) & ~(1u << bit);
            WriteZero(address);
            if (address <= size / 2) {
                break;
            }
        }
    }

    uint16_t PageSumTotal(uint32_t size) {
        uint16_t total = 0;
        for (uint32_t page = 0; page < size; page += 0x10000) {
            uint16_t sum = 0x1234; // the station starts byte sums at 0 whatever it is given
            EXPECT_EQ(110, m_link->LinkRangeCheck(page, 0x10000, podlink::kRangeCheckByteSum, &sum));
            total = static_cast<uint16_t>(total + sum);
        }
        return total;
    }

    std::unique_ptr<CPodLinkB> m_link;
};

struct SoundChip {
    const char* model;
    uint32_t size;
    uint16_t sum;
};

class SoundAddressBusTest : public AddressBusTest, public ::testing::WithParamInterface<SoundChip> {};

TEST_P(SoundAddressBusTest, PageSumsAddUpToTheValueOfTheSize) {
    Start(GetParam().model);
    WalkZeroes(GetParam().size);
    EXPECT_EQ(GetParam().sum, PageSumTotal(GetParam().size));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SoundAddressBusTest,
                         ::testing::Values(SoundChip{"AM29F040", 0x80000, 55591},
                                           SoundChip{"AM29F016", 0x200000, 54571},
                                           SoundChip{"AM29F032B", 0x400000, 54061}),
                         [](const auto& testCase) { return std::string(testCase.param.model); });

class FaultyAddressBusTest : public AddressBusTest, public ::testing::WithParamInterface<const char*> {};

// Lines above the chip's unlock decoding (A10) leave its commands working:
// every write succeeds, only the sum tells.
TEST_P(FaultyAddressBusTest, MovesTheSum) {
    Start("AM29F040");
    ASSERT_EQ(std::string("ok ") + GetParam(), m_station.Control(GetParam()));
    WalkZeroes(0x80000);
    EXPECT_NE(55591, PageSumTotal(0x80000));
}

INSTANTIATE_TEST_SUITE_P(Lines, FaultyAddressBusTest,
                         ::testing::Values("fault address-stuck 5 12 0", "fault address-stuck 5 15 1",
                                           "fault address-short 5 11 14"));

} // namespace
} // namespace podlink_test
