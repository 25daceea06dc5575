/*
 * Constructs the device as first generation, on its serial kind.
 */
#include "podlink/CPodLinkA.h"

#include "podlink/protocol/StationProtocol.h"

CPodLinkA::CPodLinkA(CLogger* logger)
    : PodLinkDevice(logger, podlink::kGenerationFirst, podlink::kKindSerialFirst, "CPodLinkA") {}
