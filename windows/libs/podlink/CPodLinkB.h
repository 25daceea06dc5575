#pragma once

#include "podlink/PodLinkDevice.h"

// The device library of the second-generation station: kind 3 on a serial
// line, kind 4 on USB (the socket of QV_USB_STATION, or the default path).
class QV_PODLINK_API CPodLinkB : public PodLinkDevice {
public:
    enum Kind : uint8_t {
        kSerial = 3,
        kUsb = 4,
    };

    CPodLinkB(CLogger* logger, uint8_t kind);
};
