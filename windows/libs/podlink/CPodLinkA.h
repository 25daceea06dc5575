#pragma once

#include "podlink/PodLinkDevice.h"

// The device library of the first-generation station, on a serial line. Such
// a station cannot report presence, power or device information: those calls
// give 129.
class QV_PODLINK_API CPodLinkA : public PodLinkDevice {
public:
    explicit CPodLinkA(CLogger* logger);
};
