#include "podlink/CPodLinkB.h"

#include "podlink/protocol/StationProtocol.h"

// Any kind but USB is taken as the serial kind.
CPodLinkB::CPodLinkB(CLogger* logger, uint8_t kind)
    : PodLinkDevice(logger, podlink::kGenerationSecond, kind == kUsb ? podlink::kKindUsb : podlink::kKindSerialSecond,
                    "CPodLinkB") {}
