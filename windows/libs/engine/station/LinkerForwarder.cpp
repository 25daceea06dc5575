/*
 * Computes the two sums through the held device when there is one; otherwise it uses the podlink
 * helpers on the same data, length and seed.
 */
#include "engine/station/LinkerForwarder.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

LinkerForwarder::LinkerForwarder() = default;

LinkerForwarder::~LinkerForwarder() = default;

uint16_t LinkerForwarder::LinkCalcChecksum(const uint8_t* data, uint32_t length, uint16_t seed) {
    return m_device ? m_device->LinkCalcChecksum(data, length, seed) : podlink::ByteSum16(data, length, seed);
}

uint16_t LinkerForwarder::LinkCalcCRC16(const uint8_t* data, uint32_t length, uint16_t seed) {
    return m_device ? m_device->LinkCalcCRC16(data, length, seed) : podlink::Crc16(data, length, seed);
}
