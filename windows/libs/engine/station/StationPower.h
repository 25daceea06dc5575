#pragma once

#include <cstdint>

class StationDevice;
class StationTestCalls;

// Whether the slot holds a cartridge, as the station answered.
struct CartridgePresence {
    int32_t status;
    // False only when the station said the slot is empty: a query that fails
    // without saying so leaves it true.
    bool present = true;
};

// The cartridge supply as the station measures it: a higher value is a lower
// voltage.
struct PowerReading {
    int32_t status;
    uint8_t current = 0;
    uint8_t worstEver = 0;
    uint8_t threshold = 0;
    // 1 armed, 0xFF tripped, 0 off.
    uint8_t detectionState = 0;

    // The supply is low when it is not below the threshold or the detection
    // tripped.
    bool Low() const { return current >= threshold || detectionState == 0xFF; }
};

// The linker's power and presence calls: the cartridge's supply switch, the
// presence query, the power measurement and arming the low-power detection.
//
// Used on the thread that owns the linker.
class StationPower {
public:
    enum class CartridgePower { Off, On };
    // How many attempts a query gets: the usual ones, or a single one (a
    // station that does not answer at once is as good as gone).
    enum class Attempts { Usual, One };
    // The steps of arming the detection, in order; which one failed.
    enum class Step { None, ResetWorstEver, Threshold, DetectionReset, DetectionArmed };

    static constexpr uint8_t kDefaultThreshold = 0xE5;

    StationPower(StationDevice& device, StationTestCalls& calls);

    int32_t SetCartridgePower(CartridgePower power);
    CartridgePresence Presence(Attempts attempts);
    PowerReading Measure(Attempts attempts);
    // Resets the worst-ever value, sets the threshold and arms the
    // detection; on failure, failedStep names the step.
    int32_t ArmDetection(Step& failedStep);

    // "PowerThreshold", or 0xE5 when it is absent or 0.
    static uint8_t Threshold();

private:
    // Runs a query with a single attempt when asked, then restores the
    // usual count.
    template <typename Query>
    auto WithAttempts(Attempts attempts, Query query);

    StationDevice& m_device;
    StationTestCalls& m_calls;
};
