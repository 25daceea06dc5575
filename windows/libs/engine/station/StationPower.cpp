/*
 * Wraps the linker's power and presence calls on the held device: switching the cartridge supply,
 * querying presence, measuring the supply and arming the low-power detection. Presence and Measure
 * go through WithAttempts, which can drop the transmit retry count to one for a single call and
 * then sets it back to four. Arming is a fixed sequence of calls through StationTestCalls, and the
 * first refused step is reported through failedStep.
 */
#include "engine/station/StationPower.h"

#include "engine/core/EngineLog.h"
#include "engine/station/StationDevice.h"
#include "engine/station/StationSettings.h"
#include "engine/station/StationTestCalls.h"

#include "podlink/LinkerDLLBase.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <utility>

namespace {

// What the station's requests get once the serial line is set up.
constexpr uint32_t kUsualAttempts = 4;

} // namespace

StationPower::StationPower(StationDevice& device, StationTestCalls& calls) : m_device(device), m_calls(calls) {}

template <typename Query>
auto StationPower::WithAttempts(Attempts attempts, Query query) {
    // The count is written back as kUsualAttempts rather than read and saved first, so whatever
    // count was set before a single-attempt query is replaced by four afterwards.
    if (attempts == Attempts::One) {
        m_device.Call(&LinkerDLLBase::CommSetTxRetryCount, uint32_t{1});
    }
    auto answer = query();
    if (attempts == Attempts::One) {
        m_device.Call(&LinkerDLLBase::CommSetTxRetryCount, kUsualAttempts);
    }
    return answer;
}

int32_t StationPower::SetCartridgePower(CartridgePower power) {
    // On is sent as 1 and Off as 0.
    return m_device.Call(&LinkerDLLBase::LinkSetCartPower, static_cast<uint8_t>(power == CartridgePower::On ? 1 : 0));
}

CartridgePresence StationPower::Presence(Attempts attempts) {
    return WithAttempts(attempts, [this] {
        uint8_t present = 1;
        const int32_t status = m_device.Call(&LinkerDLLBase::LinkGetPresence, &present);
        return CartridgePresence{status, present != 0};
    });
}

PowerReading StationPower::Measure(Attempts attempts) {
    return WithAttempts(attempts, [this] {
        // The Success status is overwritten by the call's own status; the byte fields keep their
        // zero defaults if the call does not write them.
        PowerReading reading{Status::Success};
        reading.status = m_device.Call(&LinkerDLLBase::LinkMeasurePower, uint8_t{0}, &reading.current,
                                       &reading.worstEver, &reading.threshold, &reading.detectionState);
        return reading;
    });
}

uint8_t StationPower::Threshold() {
    const long value = StationSetting("PowerThreshold");
    // Any nonzero value is clamped into 1..255, so 300 gives 255 and -7 gives 1; only 0, which
    // StationSetting also returns for a missing key, falls back to kDefaultThreshold.
    return value == 0 ? kDefaultThreshold : static_cast<uint8_t>(std::clamp(value, 1L, 255L));
}

int32_t StationPower::ArmDetection(Step& failedStep) {
    // Cleared first so that a caller sees None after success.
    failedStep = Step::None;
    int32_t status = m_calls.ResetWorstEverPower();
    if (!StationDevice::Accepted(status)) {
        EngineLog::Message("LinkResetWorstEverPowerDetectionValue() failed!");
        failedStep = Step::ResetWorstEver;
        return status;
    }
    const uint8_t threshold = Threshold();
    EngineLog::Message("Setting power detect threshold to 0x%x", threshold);
    status = m_calls.SetLowPowerThreshold(threshold);
    if (!StationDevice::Accepted(status)) {
        EngineLog::Message("LinkSetLowPowerDetectionThreshold() failed!");
        failedStep = Step::Threshold;
        return status;
    }
    // State 0xFF is written before 1; a refusal of the first is reported as DetectionReset and of
    // the second as DetectionArmed.
    const std::pair<uint8_t, Step> states[] = {{0xFF, Step::DetectionReset}, {1, Step::DetectionArmed}};
    for (const auto& [state, step] : states) {
        status = m_calls.SetLowPowerDetectionState(state);
        if (!StationDevice::Accepted(status)) {
            EngineLog::Message("LinkSetLowPowerDetectionThresholdDetectionState() failed!");
            failedStep = step;
            return status;
        }
    }
    return Status::Success;
}
