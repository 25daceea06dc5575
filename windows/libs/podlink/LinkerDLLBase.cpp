/*
 * Builds the device library for a station kind: the first-generation serial kind gets CPodLinkA,
 * both second-generation kinds get CPodLinkB with its serial or USB transport, and any other
 * number gives null.
 */
#include "podlink/LinkerDLLBase.h"

#include "podlink/CPodLinkA.h"
#include "podlink/CPodLinkB.h"
#include "podlink/LinkerTypes.h"

std::unique_ptr<LinkerDLLBase> LinkerDLLBase::Create(int kind, CLogger* logger) {
    switch (kind) {
    case podlink::kKindSerialFirst:
        return std::make_unique<CPodLinkA>(logger);
    case podlink::kKindSerialSecond:
        return std::make_unique<CPodLinkB>(logger, CPodLinkB::kSerial);
    case podlink::kKindUsb:
        return std::make_unique<CPodLinkB>(logger, CPodLinkB::kUsb);
    default:
        return nullptr;
    }
}

LinkerDLLBase::~LinkerDLLBase() = default;

void LinkerDLLBase::AbandonWaitsOn(CMREvent*) {}
