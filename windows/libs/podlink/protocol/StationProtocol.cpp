/*
 * Names each StationCommand code for logs and traces, and a single name serves both a request and
 * its answer.
 */
#include "podlink/protocol/StationProtocol.h"

namespace podlink {

const char* StationCommandName(uint8_t command) {
    // Clearing kAnswerBit maps an answer's command to its request, so 0xA4, which is Read 0x24
    // with bit 7 set, also gives "Read". A value that matches no enumerator leaves the switch
    // without a return.
    switch (static_cast<StationCommand>(command & ~kAnswerBit)) {
    case StationCommand::Hello:
        return "Hello";
    case StationCommand::GetVersion:
        return "GetVersion";
    case StationCommand::GetInfo:
        return "GetInfo";
    case StationCommand::GetError:
        return "GetError";
    case StationCommand::Echo:
        return "Echo";
    case StationCommand::Nop:
        return "Nop";
    case StationCommand::SetMode:
        return "SetMode";
    case StationCommand::GetPresence:
        return "GetPresence";
    case StationCommand::MeasurePower:
        return "MeasurePower";
    case StationCommand::SetThreshold:
        return "SetThreshold";
    case StationCommand::SetDetectionState:
        return "SetDetectionState";
    case StationCommand::ResetWorstEver:
        return "ResetWorstEver";
    case StationCommand::SetCartPower:
        return "SetCartPower";
    case StationCommand::SetBaud:
        return "SetBaud";
    case StationCommand::SetRxTimeout:
        return "SetRxTimeout";
    case StationCommand::SetTxTimeout:
        return "SetTxTimeout";
    case StationCommand::CommDelay:
        return "CommDelay";
    case StationCommand::SendSequence:
        return "SendSequence";
    case StationCommand::ClearSequences:
        return "ClearSequences";
    case StationCommand::Reset:
        return "Reset";
    case StationCommand::ExecGetId:
        return "ExecGetId";
    case StationCommand::Read:
        return "Read";
    case StationCommand::Write:
        return "Write";
    case StationCommand::RangeCheck:
        return "RangeCheck";
    case StationCommand::EraseChip:
        return "EraseChip";
    case StationCommand::EraseSector:
        return "EraseSector";
    case StationCommand::ReadSpecial:
        return "ReadSpecial";
    case StationCommand::WriteSpecial:
        return "WriteSpecial";
    }
    // Reached for codes outside the enumeration, such as 0x12 or 0x2B, whether or not the answer
    // bit was set.
    return "?";
}

} // namespace podlink
