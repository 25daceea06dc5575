/*
 * Serializes a CMD_ADDR_SEQUENCE_INFO record through PayloadWriter and reads it back through
 * PayloadReader, in one fixed order: every address, then every data byte, then the strobe count,
 * verify flag and read/write flag.
 */
#include "podlink/protocol/SequenceRecord.h"

namespace podlink {

void EncodeSequence(const CMD_ADDR_SEQUENCE_INFO& sequence, PayloadWriter& writer) {
    for (uint32_t address : sequence.addresses) {
        writer.U32(address);
    }
    for (uint8_t data : sequence.data) {
        writer.U8(data);
    }
    writer.U32(sequence.strobeCount).U32(sequence.verifyFlag).U32(sequence.readWriteFlag);
}

bool DecodeSequence(PayloadReader& reader, CMD_ADDR_SEQUENCE_INFO& sequence) {
    // Decoding into a local record and copying it only after Ok() leaves the caller's record
    // untouched when the payload is short.
    CMD_ADDR_SEQUENCE_INFO decoded{};
    for (uint32_t& address : decoded.addresses) {
        reader.U32(address);
    }
    for (uint8_t& data : decoded.data) {
        reader.U8(data);
    }
    reader.U32(decoded.strobeCount);
    reader.U32(decoded.verifyFlag);
    reader.U32(decoded.readWriteFlag);
    if (!reader.Ok()) {
        return false;
    }
    sequence = decoded;
    return true;
}

} // namespace podlink
