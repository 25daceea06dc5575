#pragma once

#include "podlink/LinkerTypes.h"
#include "podlink/PodLinkDevice.h"

// The device library of the second-generation station, on a serial line or on
// USB: a station plugged into a USB port (libusb), or the emulator's socket
// when QV_USB_STATION names one.
class QV_PODLINK_API CPodLinkB : public PodLinkDevice {
public:
    enum Kind : uint8_t {
        kSerial = podlink::kKindSerialSecond,
        kUsb = podlink::kKindUsb,
    };

    CPodLinkB(CLogger* logger, uint8_t kind);
};
