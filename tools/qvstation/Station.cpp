/*
 * Emulates the station's side of the host protocol. Serve takes one decoded request frame and
 * replays the cached answer when the host repeats the same command, sequence and CRC. Otherwise it
 * dispatches the command to a handler that reads the payload and writes results, and only a
 * success status carries those results in the answer. Cartridge presence, cart power and the
 * low-supply flag are mirrored onto the BusController by ApplyBus and set the power reading.
 * UpdatePowerDetection rechecks that reading after each change, keeping its worst value and the
 * detection state. Chip and link durations go to the waiter after dispatch.
 */
#include "Station.h"

#include "podlink/LinkerTypes.h"
#include "podlink/protocol/SequenceRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qvstation {

using namespace podlink;

namespace {

// Power readings: a higher value is a lower supply voltage. A healthy
// cartridge reads well below the usual thresholds (0xE5, and 0xD0 in the
// diagnostics' low-threshold test); an unpowered slot reads 0.
constexpr uint8_t kPowerHealthy = 0x9A;
// 0xF0 is at or above the default threshold of 0xE5, so with the default setting a low supply
// trips an armed detection, while 0x9A does not.
constexpr uint8_t kPowerLow = 0xF0;
// The trip test is current >= threshold, so a reading of 0 can trip an armed detection only when
// the threshold is 0.
constexpr uint8_t kPowerNone = 0x00;

// Low-power detection states.
constexpr uint8_t kDetectionArmed = 1;
// Once tripped, UpdatePowerDetection leaves the state alone; only SetDetectionState writes a new
// one, for example 1 to re-arm.
constexpr uint8_t kDetectionTripped = 0xFF;

// The first bytes of the station's settings memory hold its serial number
// and cannot be written.
constexpr uint32_t kSerialNumberSize = 16;
// The constructor copies this into the start of m_special, and WriteSpecial refuses addresses
// below kSerialNumberSize, so it stays intact as long as it fits in those bytes.
constexpr char kSerialNumber[] = "QVS-00001-2002";

// Only the listed rates pass SetBaud; any other value, including 0, is a bad request.
bool IsSupportedBaud(uint32_t baud) {
    static const uint32_t kRates[] = {9600, 19200, 38400, 57600, 115200, 230400};
    return std::find(std::begin(kRates), std::end(kRates), baud) != std::end(kRates);
}

} // namespace

Station::Station(uint8_t generation, uint8_t kind, Timing timing, std::chrono::milliseconds keepAlive)
    : m_generation(generation), m_kind(kind), m_timing(timing), m_keepAlive(keepAlive) {
    // sizeof counts the terminating NUL, so the copied bytes end in a zero; the rest of the
    // 256-byte memory stays zero-initialized.
    std::memcpy(m_special.data(), kSerialNumber, sizeof(kSerialNumber));
}

// Rewires the bus at once, so a swap while powered reaches the BusController without a further
// call.
void Station::SetCartridge(Cartridge* cartridge) {
    m_cartridge = cartridge;
    ApplyBus();
}

void Station::ApplyBus() {
    // The bus gets the cartridge only while it is in the slot, not pulled and powered; otherwise
    // it gets nullptr.
    m_bus.SetCartridge(CartridgePresent() && m_cartPower ? m_cartridge : nullptr);
    m_bus.SetSupplyLow(m_powerLow);
}

uint8_t Station::CurrentPower() const {
    if (!CartridgePresent() || !m_cartPower) {
        return kPowerNone;
    }
    // Example: a present, powered cartridge with the supply marked low reads 0xF0. Pulling it or
    // switching cart power off reads 0 whatever the low flag says.
    return m_powerLow ? kPowerLow : kPowerHealthy;
}

void Station::UpdatePowerDetection() {
    const uint8_t current = CurrentPower();
    // m_worstEver only grows here, since a higher value is worse; only ResetWorstEver can lower
    // it, by restarting it from the current reading.
    m_worstEver = std::max(m_worstEver, current);
    // Only the armed state trips; a state of 0, or any other value the host set, stays as it is.
    if (m_detectionState == kDetectionArmed && current >= m_threshold) {
        m_detectionState = kDetectionTripped;
    }
}

bool Station::Pull() {
    if (!CartridgePresent()) {
        return false;
    }
    // The cartridge model is power-cycled before the bus is detached. m_cartridge stays set, so
    // Insert can put the same cartridge back.
    m_pulled = true;
    m_cartridge->PowerCycle();
    ApplyBus();
    return true;
}

bool Station::Insert() {
    // Insert needs a cartridge that was pulled first; with no cartridge, or one that was never
    // pulled, it fails.
    if (m_cartridge == nullptr || !m_pulled) {
        return false;
    }
    m_pulled = false;
    ApplyBus();
    // Re-inserting raises the reading from 0 back to healthy or low, so detection is rechecked.
    UpdatePowerDetection();
    return true;
}

void Station::SetPowerLow(bool low) {
    // The flag is kept even with no powered cartridge; it shows in the reading only once a
    // cartridge is present and powered.
    m_powerLow = low;
    ApplyBus();
    UpdatePowerDetection();
}

void Station::CheckKeepAlive(Clock::time_point now) {
    // Idle never expires. Any other mode drops to idle once more than m_keepAlive has passed since
    // the last handled request; replayed answers return before m_lastRequest is updated, so they
    // don't count.
    if (m_mode != kModeIdle && now - m_lastRequest > m_keepAlive) {
        m_mode = kModeIdle;
    }
}

std::optional<uint32_t> Station::TakeBaudChange() {
    // Each pending rate is handed out once: clearing it means the transport applies a change a
    // single time.
    auto change = m_pendingBaud;
    m_pendingBaud.reset();
    return change;
}

std::string Station::Describe() const {
    // The active chip select is printed as -1 when the bus has none.
    const auto active = m_bus.ActiveChipSelect();
    // snprintf truncates to these 320 bytes rather than overrunning if the line grows.
    char line[320];
    std::snprintf(line, sizeof(line),
                  "status present=%d power=%s supply=%s mode=%u current=0x%02x worst=0x%02x threshold=0x%02x "
                  "detection=0x%02x active-cs=%d baud=%u lost-writes=%u flips=%u",
                  CartridgePresent() ? 1 : 0, m_cartPower ? "on" : "off", m_powerLow ? "low" : "ok", m_mode,
                  CurrentPower(), m_worstEver, m_threshold, m_detectionState, active ? *active : -1, m_baud,
                  m_faults.LostWritesLeft(), m_faults.FlipsLeft());
    return line;
}

void Station::WaitFor(std::chrono::microseconds time, BusyKind kind) {
    // Zero or negative durations and an unset waiter are skipped, so a station without a waiter
    // answers at once.
    if (time.count() > 0 && m_waiter) {
        m_waiter(time, kind);
    }
}

std::vector<uint8_t> Station::Serve(const WireFrame& request, LinkSession& session) {
    const uint8_t command = request.command;
    if (command == static_cast<uint8_t>(StationCommand::Hello)) {
        session.hasLastAnswer = false; // a new conversation: nothing to repeat
    }
    // A retransmission matches the previous request on command, sequence number and CRC. The
    // cached answer goes back without running the command again, so a repeated Write or erase is
    // not applied twice.
    if (session.hasLastAnswer && session.lastCommand == command && session.lastSequence == request.sequence &&
        session.lastCrc == request.crc) {
        return session.lastAnswer;
    }
    // Set only for requests that are actually handled, which is what the keep-alive check
    // measures.
    m_lastRequest = Clock::now();
    Reader reader(request.payload);
    Writer results;
    // A request told to fail answers its status without touching anything.
    const std::optional<int32_t> forced = m_faults.TakeStatus(command);
    const int32_t status = forced ? *forced : Dispatch(command, reader, results);
    // Flush runs after every handled request, forced failures included.
    m_recorder.Flush();
    // Not-supported is not remembered, so probing for optional commands keeps the last real error
    // for GetError.
    if (status != kStatusSuccess && status != kStatusNotSupported) {
        m_lastError = status;
    }
    Writer answer;
    answer.I32(status);
    // A failure answer carries only the status; results a handler wrote anyway, such as the data
    // of a failed Read, are dropped.
    if (status == kStatusSuccess) {
        answer.Bytes(results.Data());
    }
    // The bus busy time is reported first and then the host-set comm delay, both before the answer
    // is encoded.
    WaitFor(m_bus.TakeBusyTime(), BusyKind::Chip);
    WaitFor(m_commDelay, BusyKind::Link);
    // The answer repeats the request's sequence number and sets kAnswerBit on the command byte;
    // the session caches it for retransmissions.
    session.lastAnswer = EncodeFrame(static_cast<uint8_t>(command | kAnswerBit), request.sequence, answer.Data());
    session.hasLastAnswer = true;
    session.lastCommand = command;
    session.lastSequence = request.sequence;
    session.lastCrc = request.crc;
    return session.lastAnswer;
}

int32_t Station::Dispatch(uint8_t command, Reader& request, Writer& results) {
    switch (static_cast<StationCommand>(command)) {
    case StationCommand::Hello:
        return HandleHello(results);
    case StationCommand::GetVersion:
        return HandleVersion(results);
    case StationCommand::GetInfo:
        return HandleInfo(results);
    // GetError reports the last error and clears it, so a second GetError returns success unless a
    // new failure happened in between.
    case StationCommand::GetError:
        results.I32(m_lastError);
        m_lastError = kStatusSuccess;
        return kStatusSuccess;
    case StationCommand::Echo:
        results.Bytes(request.Rest());
        return kStatusSuccess;
    case StationCommand::Nop:
        return kStatusSuccess;
    case StationCommand::SetMode:
        return HandleSetMode(request);
    case StationCommand::GetPresence:
        // CanMeasure is false on first-generation stations, which therefore cannot report
        // presence.
        if (!CanMeasure()) {
            return kStatusNotSupported;
        }
        results.U8(CartridgePresent() ? 1 : 0);
        return kStatusSuccess;
    case StationCommand::MeasurePower:
        return HandleMeasurePower(request, results);
    case StationCommand::SetThreshold:
    case StationCommand::SetDetectionState:
    case StationCommand::ResetWorstEver:
        return HandlePowerSetting(command, request);
    case StationCommand::SetCartPower:
        return HandleCartPower(request);
    case StationCommand::SetBaud:
        return HandleSetBaud(request);
    case StationCommand::SetRxTimeout:
    case StationCommand::SetTxTimeout:
    case StationCommand::CommDelay:
        return HandleLinkTiming(command, request);
    case StationCommand::SendSequence:
    case StationCommand::ClearSequences:
    case StationCommand::Reset:
    case StationCommand::ExecGetId:
        return HandleSequence(command, request, results);
    case StationCommand::Read:
    case StationCommand::Write:
    case StationCommand::RangeCheck:
    case StationCommand::EraseChip:
    case StationCommand::EraseSector:
        return HandleTransfer(command, request, results);
    case StationCommand::ReadSpecial:
    case StationCommand::WriteSpecial:
        return HandleSpecial(command, request, results);
    }
    return kStatusNotSupported;
}

int32_t Station::HandleHello(Writer& results) const {
    // USB stations report a baud rate of 0, since only serial links have one.
    results.U8(m_generation).U8(m_kind).U32(m_kind == kKindUsb ? 0 : m_baud);
    return kStatusSuccess;
}

int32_t Station::HandleVersion(Writer& results) const {
    // The version numbers and text depend only on whether the generation is at least the second.
    const bool second = m_generation >= kGenerationSecond;
    const char* text = second ? "QVStation 2002 firmware 2.7" : "QVStation 2001 firmware 1.4";
    results.U8(second ? 2 : 1).U8(second ? 7 : 4).U32(second ? 2711 : 1402);
    // The text goes out as a one-byte length followed by the text bytes.
    results.U8(static_cast<uint8_t>(std::strlen(text)));
    results.Bytes(std::span(reinterpret_cast<const uint8_t*>(text), std::strlen(text)));
    return kStatusSuccess;
}

int32_t Station::HandleInfo(Writer& results) const {
    if (!CanMeasure()) {
        return kStatusNotSupported;
    }
    results.U32(0x3F1A).U32(0x2002).U32(0x0207).U32(m_kind);
    return kStatusSuccess;
}

int32_t Station::HandleSetMode(Reader& request) {
    uint8_t mode = 0;
    // Modes 0 to 15 are accepted; a missing byte or a larger value is a bad request and leaves the
    // mode unchanged.
    if (!request.U8(mode) || mode > 15) {
        return kStatusBadRequest;
    }
    m_mode = mode;
    return kStatusSuccess;
}

int32_t Station::HandleMeasurePower(Reader& request, Writer& results) {
    uint8_t channel = 0;
    if (!CanMeasure()) {
        return kStatusNotSupported;
    }
    // Only channel 0 exists; a missing or other channel byte is a bad request.
    if (!request.U8(channel) || channel != 0) {
        return kStatusBadRequest;
    }
    // Detection is updated before reporting, so the worst-ever and state fields already include
    // this reading.
    UpdatePowerDetection();
    results.U8(CurrentPower()).U8(m_worstEver).U8(m_threshold).U8(m_detectionState);
    return kStatusSuccess;
}

int32_t Station::HandlePowerSetting(uint8_t command, Reader& request) {
    if (!CanMeasure()) {
        return kStatusNotSupported;
    }
    uint8_t value = 0;
    switch (static_cast<StationCommand>(command)) {
    case StationCommand::SetThreshold:
        if (!request.U8(value)) {
            return kStatusBadRequest;
        }
        m_threshold = value;
        break;
    case StationCommand::SetDetectionState:
        if (!request.U8(value)) {
            return kStatusBadRequest;
        }
        m_detectionState = value;
        break;
    default:
        // ResetWorstEver reads no payload and restarts the worst value from the current reading,
        // for example 0x9A on a healthy cartridge, without a detection update.
        m_worstEver = CurrentPower();
        return kStatusSuccess;
    }
    // A new threshold or state is checked at once against the current reading. For example, arming
    // with 1 while the supply reads 0xF0 against a threshold of 0xE5 trips straight to 0xFF.
    UpdatePowerDetection();
    return kStatusSuccess;
}

int32_t Station::HandleCartPower(Reader& request) {
    uint8_t on = 0;
    if (!request.U8(on)) {
        return kStatusBadRequest;
    }
    const bool power = on != 0;
    // Only an on-to-off change power-cycles the cartridge model; sending off again, or switching
    // on, does not.
    if (m_cartPower && !power && m_cartridge != nullptr) {
        m_cartridge->PowerCycle();
    }
    m_cartPower = power;
    ApplyBus();
    UpdatePowerDetection();
    return kStatusSuccess;
}

int32_t Station::HandleSetBaud(Reader& request) {
    uint32_t baud = 0;
    // USB stations have no serial rate to change.
    if (m_kind == kKindUsb) {
        return kStatusNotSupported;
    }
    if (!request.U32(baud) || !IsSupportedBaud(baud)) {
        return kStatusBadRequest;
    }
    // The rate is only stored here; the success answer still goes out at the old rate, and the
    // transport picks up the change through TakeBaudChange.
    m_pendingBaud = baud;
    return kStatusSuccess;
}

int32_t Station::HandleLinkTiming(uint8_t command, Reader& request) {
    uint32_t value = 0;
    // Values up to 600000 are accepted. For the two timeouts that is milliseconds, up to ten
    // minutes; CommDelay takes the same number as microseconds.
    if (!request.U32(value) || value > 600000) {
        return kStatusBadRequest;
    }
    switch (static_cast<StationCommand>(command)) {
    case StationCommand::SetRxTimeout:
        // A timeout of 0 is raised to 1 ms, while a comm delay of 0 means no delay.
        m_rxTimeout = std::chrono::milliseconds(std::max<uint32_t>(value, 1));
        break;
    case StationCommand::SetTxTimeout:
        m_txTimeout = std::chrono::milliseconds(std::max<uint32_t>(value, 1));
        break;
    default:
        m_commDelay = std::chrono::microseconds(value);
        break;
    }
    return kStatusSuccess;
}

int32_t Station::CheckCartridgeReady() const {
    // Only a station that can measure reports an empty slot. A first-generation station cannot
    // tell, so it checks cart power alone.
    if (CanMeasure() && !CartridgePresent()) {
        return kStatusSlotEmpty;
    }
    return m_cartPower ? kStatusSuccess : kStatusCartridgeOff;
}

int32_t Station::HandleSequence(uint8_t command, Reader& request, Writer& results) {
    switch (static_cast<StationCommand>(command)) {
    // Loading and clearing sequences only configure the bus, so they are allowed with no cartridge
    // and no power.
    case StationCommand::SendSequence: {
        uint8_t slot = 0;
        uint16_t chipSelect = 0;
        CMD_ADDR_SEQUENCE_INFO sequence{};
        // Payload: a slot byte, a 16-bit chip select, then the encoded sequence; any of them
        // missing is a bad request.
        if (!request.U8(slot) || !request.U16(chipSelect) || !DecodeSequence(request, sequence)) {
            return kStatusBadRequest;
        }
        return m_bus.LoadSequence(slot, chipSelect, sequence);
    }
    case StationCommand::ClearSequences:
        m_bus.ClearSequences();
        return kStatusSuccess;
    default:
        break;
    }
    // Reset and ExecGetId drive the chips, so they need a ready cartridge.
    if (const int32_t ready = CheckCartridgeReady(); ready != kStatusSuccess) {
        return ready;
    }
    if (static_cast<StationCommand>(command) == StationCommand::Reset) {
        uint16_t chipSelect = 0;
        // The chip select filled in by Reset is written even on failure, but Serve drops the
        // results then.
        const int32_t status = m_bus.Reset(chipSelect);
        results.U16(chipSelect);
        return status;
    }
    uint32_t address1 = 0;
    uint32_t address2 = 0;
    // ExecGetId takes two 32-bit addresses and returns two ID bytes.
    if (!request.U32(address1) || !request.U32(address2)) {
        return kStatusBadRequest;
    }
    uint8_t byte1 = 0;
    uint8_t byte2 = 0;
    const int32_t status = m_bus.ExecGetId(address1, address2, byte1, byte2);
    results.U8(byte1).U8(byte2);
    return status;
}

int32_t Station::HandleTransfer(uint8_t command, Reader& request, Writer& results) {
    // Every transfer, erases included, first needs a ready cartridge.
    if (const int32_t ready = CheckCartridgeReady(); ready != kStatusSuccess) {
        return ready;
    }
    uint32_t address = 0;
    uint32_t length = 0;
    switch (static_cast<StationCommand>(command)) {
    case StationCommand::Read: {
        if (!request.U32(address) || !request.U32(length)) {
            return kStatusBadRequest;
        }
        std::vector<uint8_t> data;
        const int32_t status = m_bus.Read(address, length, data);
        results.Bytes(data);
        return status;
    }
    case StationCommand::Write:
        if (!request.U32(address)) {
            return kStatusBadRequest;
        }
        // Everything after the address is the data, so the write length is set by the frame's
        // payload size.
        return m_bus.Write(address, request.Rest());
    case StationCommand::RangeCheck: {
        uint8_t mode = 0;
        uint16_t seed = 0;
        // RangeCheck payload: address, length, a mode byte and a 16-bit seed; the answer is one
        // 16-bit result.
        if (!request.U32(address) || !request.U32(length) || !request.U8(mode) || !request.U16(seed)) {
            return kStatusBadRequest;
        }
        uint16_t result = 0;
        const int32_t status = m_bus.RangeCheck(address, length, mode, seed, result);
        results.U16(result);
        return status;
    }
    case StationCommand::EraseChip:
        return m_bus.EraseChip();
    // Only EraseSector reaches this branch, since Dispatch routes just these five commands here.
    default:
        if (!request.U32(address)) {
            return kStatusBadRequest;
        }
        return m_bus.EraseSector(address);
    }
}

// The special memory is the station's own 256 bytes, so reading and writing it need no cartridge
// and no power.
int32_t Station::HandleSpecial(uint8_t command, Reader& request, Writer& results) {
    uint32_t address = 0;
    if (!request.U32(address)) {
        return kStatusBadRequest;
    }
    if (static_cast<StationCommand>(command) == StationCommand::ReadSpecial) {
        uint32_t length = 0;
        // The bounds are checked by subtraction so that address + length cannot overflow. Example:
        // address 250 with length 6 is allowed (ending at 256), length 7 is refused.
        if (!request.U32(length) || address > m_special.size() || length > m_special.size() - address) {
            return kStatusBadRequest;
        }
        results.Bytes(std::span(m_special).subspan(address, length));
        return kStatusSuccess;
    }
    const std::span<const uint8_t> data = request.Rest();
    // Writes that start below kSerialNumberSize are refused outright. An empty write at or above
    // it succeeds and changes nothing.
    if (address < kSerialNumberSize || address > m_special.size() || data.size() > m_special.size() - address) {
        return kStatusBadRequest;
    }
    std::copy(data.begin(), data.end(), m_special.begin() + address);
    return kStatusSuccess;
}

} // namespace qvstation
