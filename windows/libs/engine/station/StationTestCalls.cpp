/*
 * Forwards the low-power detection calls to the held device through StationDevice::Call and
 * computes the two range-check sums. The sums use the device's own routines when a device is held
 * and podlink's host functions otherwise, so they can be computed with no station.
 */
#include "engine/station/StationTestCalls.h"

#include "engine/station/StationDevice.h"

#include "podlink/LinkerDLLBase.h"
#include "podlink/LinkerTypes.h"

StationTestCalls::StationTestCalls(StationDevice& device) : m_device(device) {}

int32_t StationTestCalls::SetLowPowerThreshold(uint8_t threshold) {
    return m_device.Call(&LinkerDLLBase::LinkSetLowPowerDetectionThreshold, threshold);
}

int32_t StationTestCalls::SetLowPowerDetectionState(uint8_t state) {
    return m_device.Call(&LinkerDLLBase::LinkSetLowPowerDetectionThresholdDetectionState, state);
}

int32_t StationTestCalls::ResetWorstEverPower() {
    return m_device.Call(&LinkerDLLBase::LinkResetWorstEverPowerDetectionValue);
}

uint16_t StationTestCalls::Crc16(std::span<const uint8_t> data, uint16_t seed) {
    // The span's size is narrowed to 32 bits for the linker's length parameter.
    const auto length = static_cast<uint32_t>(data.size());
    return m_device.Holds() ? m_device.Device().LinkCalcCRC16(data.data(), length, seed)
                            : podlink::Crc16(data.data(), length, seed);
}

uint16_t StationTestCalls::ByteSum(std::span<const uint8_t> data, uint16_t seed) {
    const auto length = static_cast<uint32_t>(data.size());
    return m_device.Holds() ? m_device.Device().LinkCalcChecksum(data.data(), length, seed)
                            : podlink::ByteSum16(data.data(), length, seed);
}
