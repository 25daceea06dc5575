#pragma once

#include "podlink/LinkerTypes.h"
#include "podlink/PodLinkDevice.h"

// The device library of the second-generation station, on a serial line or on
// USB (the socket of QV_USB_STATION, or the default path).
class QV_PODLINK_API CPodLinkB : public PodLinkDevice {
public:
    enum Kind : uint8_t {
        kSerial = podlink::kKindSerialSecond,
        kUsb = podlink::kKindUsb,
    };

    CPodLinkB(CLogger* logger, uint8_t kind);
};
