/*
 * Declares a gmock mock of LinkerDLLBase that overrides the device calls as MOCK_METHODs, so tests
 * can script the linker without a station. The constructor installs ON_CALL defaults for presence,
 * power measurement and range checks; other int32_t calls return gmock's default, which
 * SucceedByDefault turns into 110 while it lives. NiceDevice wraps the mock in NiceMock so
 * unscripted calls are not reported as uninteresting.
 */
#pragma once

#include "podlink/LinkerDLLBase.h"

#include <gmock/gmock.h>

namespace cartridgetest {

// A scripted device for the linker. Every status slot answers 110 unless a
// test says otherwise (see SucceedByDefault); the presence query finds a
// cartridge, the power measurement finds a healthy supply, and range checks
// are not supported (129).
class MockLinkerDevice : public LinkerDLLBase {
public:
    // The defaults write presence 1, and current 0x80, worst-ever 0x80, threshold 0xE5 and state 1
    // for a measurement, all returning 110; PowerReading::Low is false for that reading since 0x80
    // is below 0xE5 and the state is not 0xFF.
    MockLinkerDevice();

    // Makes 110 the default answer of every status slot of every mock, for the
    // life of the object.
    class SucceedByDefault {
    public:
        // Sets gmock's default for every int32_t result, so it reaches mocks made before and after
        // it; ON_CALL defaults still take precedence.
        SucceedByDefault();
        // Clearing restores gmock's built-in default of 0 for later tests.
        ~SucceedByDefault();
    };

    MOCK_METHOD(int32_t, APIOpen, (), (override));
    MOCK_METHOD(int32_t, APIClose, (), (override));
    MOCK_METHOD(int32_t, APIVersion, (char*, uint32_t*, uint32_t*, uint32_t*), (override));
    MOCK_METHOD(int32_t, LinkGetInfo, (uint32_t*, uint32_t*, uint32_t*, uint32_t*), (override));
    // The argument order matches StationPower::Measure: an index byte, then current, worst-ever,
    // threshold and detection state.
    MOCK_METHOD(int32_t, LinkMeasurePower, (uint8_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*), (override));
    MOCK_METHOD(int32_t, LinkGetPresence, (uint8_t*), (override));
    MOCK_METHOD(int32_t, LinkReadSpecial, (uint32_t, uint32_t, uint8_t*), (override));
    MOCK_METHOD(int32_t, LinkWriteSpecial, (uint32_t, uint32_t, const uint8_t*), (override));
    MOCK_METHOD(int32_t, LinkSetMode, (uint8_t), (override));
    MOCK_METHOD(int32_t, LinkGetVersion, (uint8_t*, uint8_t*, char*, uint32_t*), (override));
    MOCK_METHOD(int32_t, LinkGetError, (int32_t*), (override));
    // Unless a test fills the output buffer, EchoTest's received bytes stay zero and differ from
    // the sent first byte 0x12, so a 110 answer still ends in EchoMismatch.
    MOCK_METHOD(int32_t, LinkEcho, (uint32_t, const uint8_t*, uint8_t*), (override));
    MOCK_METHOD(int32_t, LinkNop, (), (override));
    MOCK_METHOD(int32_t, LinkSetCartPower, (uint8_t), (override));
    MOCK_METHOD(int32_t, LinkSendCommandSeq, (uint8_t, const CMD_ADDR_SEQUENCE_INFO*, uint16_t), (override));
    MOCK_METHOD(int32_t, LinkExecGetID, (uint32_t, uint32_t, uint8_t*, uint8_t*), (override));
    MOCK_METHOD(int32_t, LinkReset, (), (override));
    MOCK_METHOD(int32_t, LinkClearSequences, (), (override));
    MOCK_METHOD(int32_t, LinkRead, (uint32_t, uint32_t, uint8_t*), (override));
    MOCK_METHOD(int32_t, LinkWrite, (uint32_t, uint32_t, const uint8_t*), (override));
    MOCK_METHOD(int32_t, LinkRangeCheck, (uint32_t, uint32_t, uint8_t, uint16_t*), (override));
    MOCK_METHOD(int32_t, LinkEraseChip, (), (override));
    MOCK_METHOD(int32_t, LinkEraseSector, (uint32_t), (override));
    MOCK_METHOD(int32_t, LinkSetLowPowerDetectionThreshold, (uint8_t), (override));
    MOCK_METHOD(int32_t, LinkSetLowPowerDetectionThresholdDetectionState, (uint8_t), (override));
    MOCK_METHOD(int32_t, LinkResetWorstEverPowerDetectionValue, (), (override));
    MOCK_METHOD(int32_t, LinkSetBaud, (uint32_t), (override));
    MOCK_METHOD(int32_t, LinkSetRxTimeout, (uint32_t), (override));
    MOCK_METHOD(int32_t, LinkSetTxTimeout, (uint32_t), (override));
    MOCK_METHOD(int32_t, LinkCommDelay, (uint32_t), (override));
    MOCK_METHOD(int32_t, LinkSetPower, (uint8_t), (override));
    // The two uint16_t sums are outside SucceedByDefault and return 0 unless scripted.
    MOCK_METHOD(uint16_t, LinkCalcChecksum, (const uint8_t*, uint32_t, uint16_t), (override));
    MOCK_METHOD(uint16_t, LinkCalcCRC16, (const uint8_t*, uint32_t, uint16_t), (override));
    MOCK_METHOD(int32_t, CommOpen, (int32_t, uint32_t), (override));
    MOCK_METHOD(int32_t, CommClose, (), (override));
    MOCK_METHOD(int32_t, CommSetBaud, (uint32_t), (override));
    MOCK_METHOD(int32_t, CommSetFlowControl, (uint8_t), (override));
    MOCK_METHOD(int32_t, CommSetQuoting, (uint8_t), (override));
    MOCK_METHOD(int32_t, CommLinkCheck, (), (override));
    MOCK_METHOD(int32_t, CommSetRxTimeout, (uint32_t), (override));
    MOCK_METHOD(int32_t, CommSetTxTimeout, (uint32_t), (override));
    MOCK_METHOD(int32_t, CommSetTxRetryCount, (uint32_t), (override));
    // By default the pointees are left alone, so SerialSetUp's port and baud keep their setting
    // values.
    MOCK_METHOD(int32_t, DiscoverComPort, (int32_t*, uint32_t*), (override));
    MOCK_METHOD(int32_t, CommCommand, (uint8_t, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*), (override));
    MOCK_METHOD(int32_t, CommSend, (const uint8_t*, uint32_t), (override));
    MOCK_METHOD(int32_t, CommStreamCommand, (uint8_t, const uint8_t*, uint32_t), (override));
    MOCK_METHOD(int32_t, CommResponse, (uint8_t*, uint32_t, uint32_t*), (override));
    MOCK_METHOD(int32_t, CommSendBreak, (uint32_t), (override));
    MOCK_METHOD(int32_t, CommSetRTS, (uint8_t), (override));
    // Left unscripted, the baud stays 0 and StoreSerialSettings saves 0 under the baud key.
    MOCK_METHOD(int32_t, GetCommPortStatus, (uint32_t*), (override));
};

using NiceDevice = ::testing::NiceMock<MockLinkerDevice>;

} // namespace cartridgetest
