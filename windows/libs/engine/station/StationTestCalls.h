#pragma once

#include <cstdint>
#include <span>

class StationDevice;

// The station's own calls that the diagnostics test it with, beyond what the
// rest of the engine needs from the linker: the low-power detection's
// threshold and state, its worst-ever reading, and the host-side sums that
// match the station's range checks. The linker arms the power detection with
// the same calls.
//
// Used on the thread that owns the linker.
class StationTestCalls {
public:
    explicit StationTestCalls(StationDevice& device);

    // A higher threshold is a lower voltage.
    int32_t SetLowPowerThreshold(uint8_t threshold);
    // 1 arms the detection, 0xFF marks it tripped, 0 switches it off.
    int32_t SetLowPowerDetectionState(uint8_t state);
    int32_t ResetWorstEverPower();

    // The sums of range check modes 1 (CRC16) and 2 (byte sum), computed by
    // the device library; they need no station.
    uint16_t Crc16(std::span<const uint8_t> data, uint16_t seed);
    uint16_t ByteSum(std::span<const uint8_t> data, uint16_t seed);

private:
    StationDevice& m_device;
};
