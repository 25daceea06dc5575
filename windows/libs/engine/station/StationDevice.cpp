/*
 * Holds the linker's device and tracks the open connection and the last mode sent, where -1 means
 * unknown so that the next SetMode request goes out.
 */
#include "engine/station/StationDevice.h"

#include "engine/core/LinkerType.h"

#include "podlink/LinkerDLLBase.h"

StationDevice::StationDevice() = default;

StationDevice::~StationDevice() = default;

void StationDevice::Hold(std::unique_ptr<LinkerDLLBase> device) {
    m_device = std::move(device);
}

void StationDevice::Release() {
    // Closing comes before the device is dropped, because CommClose reaches the device through
    // Call.
    if (m_open) {
        CommClose();
    }
    if (m_device) {
        m_device.reset();
        LinkerType::Set(LinkerType::kNotSelected);
    }
    m_modeSent = -1;
}

int32_t StationDevice::SetMode(podlink::StationMode mode) {
    // The swap stores the new mode and returns the old one in one atomic step.
    if (m_modeSent.exchange(mode) == mode) {
        return Status::Success;
    }
    const int32_t status = Call(&LinkerDLLBase::LinkSetMode, static_cast<uint8_t>(mode));
    if (status != Status::Success) {
        m_modeSent = -1;
    }
    return status;
}

int32_t StationDevice::Reset() {
    m_modeSent = -1;
    return Call(&LinkerDLLBase::LinkReset);
}

int32_t StationDevice::CommClose() {
    m_open = false;
    m_modeSent = -1;
    return Call(&LinkerDLLBase::CommClose);
}
