/*
 * Implements the station library over one request client, m_client, which talks through either
 * m_line (a descriptor for a serial line or a Unix socket) or m_usb (the station's USB endpoints).
 * Opening chooses the channel: ConnectUsb for the USB kind, CommOpen or the DiscoverComPort search
 * for the serial kinds. A Hello probe (CheckStation) then keeps a link only when the answering
 * station has this device's generation and kind. Each Link method checks its out pointers, packs
 * its arguments with PayloadWriter, sends them through Call or CallLongWork and unpacks the answer
 * with PayloadReader. CommClose points the client back at m_line, and ConnectUsb and ProbePort
 * rely on that.
 */
#include "podlink/PodLinkDevice.h"

#include "PortPermission.h"
#include "SerialLine.h"
#include "podlink/StationAdapters.h"

#include "podlink/LinkerTypes.h"
#include "podlink/protocol/SequenceRecord.h"
#include "podlink/protocol/StationProtocol.h"

#include "utils/errors/StatusSubject.h"
#include "utils/log/CLogger.h"
#include "utils/threads/CMREvent.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace podlink;

namespace {

// The library's version as APIVersion reports it.
constexpr uint32_t kLibraryVersion = 0x210;
// How long one baud rate of one port may take to answer during the serial
// search: a station answers a Hello within a few milliseconds at any rate.
constexpr std::chrono::milliseconds kProbeTimeout{250};
// The longest an erase may keep the station busy (datasheet maxima with room).
constexpr std::chrono::milliseconds kChipEraseWait{120000};
// The erase wait constants go to RequestLongWork in place of the client's usual receive time-out;
// for example, a chip erase may run for 120000 ms (two minutes) before it counts as a time-out.
constexpr std::chrono::milliseconds kSectorEraseWait{15000};
// The rates the search tries, after the last known one.
constexpr uint32_t kSearchRates[] = {115200, 57600, 38400, 19200, 9600, 230400};

// True only when every pointer given is non-null, as a fold over &&; for example, Present(text,
// version, nullptr) is false. The Link and Comm methods answer 194 before sending anything when it
// is false.
template <typename... Pointers>
bool Present(Pointers... pointers) {
    return ((pointers != nullptr) && ...);
}

// The three statuses that mean the link itself failed. Refusals by the station (such as 194 or an
// erase failure) are not among them, so Call and CallLongWork log only real communication trouble.
bool IsLinkFailure(int32_t status) {
    return status == kStatusLinkTimeout || status == kStatusLinkLost || status == kStatusBadAnswer;
}

// Writes at most kLinkTextSize - 1 bytes and then a terminator, so station text of any length fits
// a 64-byte caller buffer; a 100-byte version text keeps its first 63 bytes.
void CopyText(char* target, std::span<const uint8_t> text) {
    const size_t length = std::min<size_t>(text.size(), LinkerDLLBase::kLinkTextSize - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// The order in which a port's rates are tried: the known rate first, then the fixed list without
// it. For first = 57600 this gives 57600, 115200, 38400, 19200, 9600, 230400; for first = 0 it is
// just the fixed list.
std::vector<uint32_t> SearchRates(uint32_t first) {
    std::vector<uint32_t> rates;
    if (first != 0) {
        rates.push_back(first);
    }
    for (uint32_t rate : kSearchRates) {
        if (rate != first) {
            rates.push_back(rate);
        }
    }
    return rates;
}

} // namespace

PodLinkDevice::PodLinkDevice(CLogger* logger, uint8_t generation, uint8_t kind, const char* name)
    : m_logger(logger), m_generation(generation), m_kind(kind), m_name(name) {}

PodLinkDevice::~PodLinkDevice() = default;

// Both channels get the same descriptor, so whichever link is in use, a serial line, a socket or
// USB, ends its waits with 240 once the event fires. A null event passes -1, which lets waits run
// their course again.
void PodLinkDevice::AbandonWaitsOn(CMREvent* event) {
    const int descriptor = event != nullptr ? event->InternalHandle() : -1;
    m_line.SetAbandonDescriptor(descriptor);
    m_usb.SetAbandonDescriptor(descriptor);
}

bool PodLinkDevice::IsUsb() const {
    return m_kind == kKindUsb;
}

// Formats into a 512-byte buffer, so a longer message is cut short, and prefixes the library's
// name. Nothing is formatted when there is no logger.
void PodLinkDevice::Log(const char* format, ...) {
    if (m_logger == nullptr) {
        return;
    }
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    m_logger->Message("%s: %s", m_name, text);
}

// Writes one trace line per request only when the logger's debug level is above 0. The command
// byte also goes to the trace file as its tag.
void PodLinkDevice::Trace(StationCommand command, int32_t status) {
    if (m_logger == nullptr || m_logger->DebugLevel() <= 0) {
        return;
    }
    char text[96];
    std::snprintf(text, sizeof(text), "%s %s -> %d", m_name, StationCommandName(static_cast<uint8_t>(command)), status);
    m_logger->WritetoTraceFile(text, static_cast<char>(command));
}

// Every ordinary request goes through here, so it is traced and any link failure is logged in one
// place. The status is passed on unchanged, and results hold the answer's data after the status.
int32_t PodLinkDevice::Call(StationCommand command, const PayloadWriter& payload, std::vector<uint8_t>& results) {
    const int32_t status = m_client.Request(command, payload.Data(), results);
    Trace(command, status);
    if (IsLinkFailure(status)) {
        Log("no answer from the station to %s (status %d)", StationCommandName(static_cast<uint8_t>(command)), status);
    }
    return status;
}

int32_t PodLinkDevice::Call(StationCommand command, const PayloadWriter& payload) {
    std::vector<uint8_t> results;
    return Call(command, payload, results);
}

// Erasing keeps the station busy far longer than any other request: a large
// flash chip takes up to a minute by its datasheet, a sector or block a few
// seconds. The station answers when it is done, so these waits are longer.
int32_t PodLinkDevice::CallLongWork(StationCommand command, const PayloadWriter& payload,
                                    std::chrono::milliseconds longestWork) {
    // Same as Call, except that the client waits up to longestWork for the answer, since the
    // station answers an erase only once the erase is over.
    std::vector<uint8_t> results;
    const int32_t status = m_client.RequestLongWork(command, payload.Data(), longestWork, results);
    Trace(command, status);
    if (IsLinkFailure(status)) {
        Log("no answer from the station to %s (status %d)", StationCommandName(static_cast<uint8_t>(command)), status);
    }
    return status;
}

// ---- opening and closing -------------------------------------------------

int32_t PodLinkDevice::APIOpen() {
    // A serial kind returns success without touching the line, so the station is reached only
    // after CommOpen or DiscoverComPort.
    if (!IsUsb()) {
        return kStatusSuccess; // the serial line is opened by the port search
    }
    return ConnectUsb();
}

int32_t PodLinkDevice::APIClose() {
    return CommClose();
}

// CommClose runs first, so any earlier line or USB device is closed and the client points at
// m_line. A non-empty QV_USB_STATION then selects a Unix socket, which m_line adopts; otherwise
// the USB device is opened and the client is switched to m_usb. The Hello check waits at most 2000
// ms, or the shorter receive time-out, and a station that fails it is closed again, leaving
// nothing open.
int32_t PodLinkDevice::ConnectUsb() {
    CommClose();
    const char* socket = std::getenv("QV_USB_STATION");
    const bool emulator = socket != nullptr && *socket != '\0';
    const int32_t opened = emulator ? OpenUsbSocket(socket) : OpenUsbDevice();
    if (opened != kStatusSuccess) {
        return opened;
    }
    m_client.Reset();
    const int32_t status = CheckStation(std::min(m_client.RxTimeout(), std::chrono::milliseconds(2000)));
    if (status != kStatusSuccess) {
        Log("no USB station answered at %s (status %d)", emulator ? socket : m_usb.Identity().DevicePath().c_str(),
            status);
        CommClose();
    }
    return status;
}

// A path that would not fit sun_path with its terminator is refused as no station, rather than
// being cut short. A socket that cannot be created or connected is closed and also reported as
// 215.
int32_t PodLinkDevice::OpenUsbSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        return kStatusNoStation;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0 || connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (descriptor >= 0) {
            close(descriptor);
        }
        return kStatusNoStation;
    }
    m_line.Adopt(descriptor);
    return kStatusSuccess;
}

// The note from m_usb.Open is logged on success and on failure alike. Only a successful open moves
// the client onto the USB channel; on failure it stays on the closed m_line.
int32_t PodLinkDevice::OpenUsbDevice() {
    std::string note;
    const int32_t status = m_usb.Open(note);
    Log(status == kStatusSuccess ? "%s" : "no station found on USB: %s", note.c_str());
    if (status == kStatusSuccess) {
        m_client.SetChannel(m_usb);
    }
    return status;
}

// The Hello answer must start with two bytes: generation, then kind. Both the generation and the
// USB-or-serial side must match this device. For example, a second-generation serial station (kind
// 3) answering a USB device (kind 4) gives 215, not 110, and an answer shorter than two bytes
// gives the bad-answer status.
int32_t PodLinkDevice::CheckStation(std::chrono::milliseconds timeout) {
    std::vector<uint8_t> results;
    const int32_t status = m_client.Probe(StationCommand::Hello, timeout, results);
    if (status != kStatusSuccess) {
        return status;
    }
    PayloadReader reader(results);
    uint8_t generation = 0;
    uint8_t kind = 0;
    if (!reader.U8(generation) || !reader.U8(kind)) {
        return kStatusBadAnswer;
    }
    // A station of the other generation does not understand this library.
    return generation == m_generation && (kind == kKindUsb) == IsUsb() ? kStatusSuccess : kStatusNoStation;
}

// For USB the port and baud are ignored and the station is connected and checked. A serial port is
// numbered from 1 in ListSerialPorts's order, so port 2 opens ports[1], and a number outside 1 to
// the list size gives 194. Baud 0 means 115200. Unlike the search, no Hello is sent here, and
// m_port is recorded for APIVersion.
int32_t PodLinkDevice::CommOpen(int32_t port, uint32_t baud) {
    if (IsUsb()) {
        return ConnectUsb();
    }
    const std::vector<std::string> ports = ListSerialPorts();
    if (port < 1 || static_cast<size_t>(port) > ports.size()) {
        return kStatusBadRequest;
    }
    int descriptor = -1;
    const int32_t status = OpenSerialLine(ports[static_cast<size_t>(port) - 1], baud == 0 ? 115200 : baud, descriptor);
    if (status != kStatusSuccess) {
        return status;
    }
    m_line.Adopt(descriptor);
    m_client.Reset();
    m_port = port;
    return kStatusSuccess;
}

// Closes both channels whichever was open and leaves the client on m_line, so requests after it
// find no open link. It always reports success.
int32_t PodLinkDevice::CommClose() {
    m_line.Close();
    m_usb.Close();
    m_client.SetChannel(m_line);
    return kStatusSuccess;
}

// Only ports that may be the station are opened: the one the settings name
// (where it was found last time), the station's USB serial adapters, and
// every port QV_SERIAL_PORTS names. A port that turns out not to be the
// station gets its line settings back.
int32_t PodLinkDevice::DiscoverComPort(int32_t* port, uint32_t* baud) {
    // Null out pointers give 194; a USB station gives 129.
    if (!Present(port, baud)) {
        return kStatusBadRequest;
    }
    if (IsUsb()) {
        return kStatusNotSupported;
    }
    // The given port, when it is in the list, is tried first. After it come the remaining ports
    // that are station adapters under sysfs, or every listed port when SerialPortsNamed() is true.
    // Each port is tried at every rate of SearchRates(*baud).
    const std::vector<std::string> ports = ListSerialPorts();
    const bool everyPort = SerialPortsNamed();
    const std::string sysfs = SysfsRoot();
    std::vector<int32_t> order;
    if (*port >= 1 && static_cast<size_t>(*port) <= ports.size()) {
        order.push_back(*port);
    }
    for (int32_t number = 1; static_cast<size_t>(number) <= ports.size(); ++number) {
        if (number != *port && (everyPort || IsStationAdapter(ports[static_cast<size_t>(number) - 1], sysfs))) {
            order.push_back(number);
        }
    }
    const std::vector<uint32_t> rates = SearchRates(*baud);
    std::vector<std::string> tried;
    std::vector<std::string> refused;
    for (int32_t number : order) {
        const std::string& path = ports[static_cast<size_t>(number) - 1];
        uint32_t found = 0;
        // A port that answers stays open and adopted by m_line, and the search stops there. A port
        // refused for permission is remembered for the advice. One that opened but did not answer
        // is named in the log. One that failed to open for another reason (ProbePort's 190) is in
        // neither list.
        const int32_t status = ProbePort(path, rates, found);
        if (status == kStatusSuccess) {
            m_port = number;
            *port = number;
            *baud = found;
            Log("station found on %s at %u baud", path.c_str(), found);
            return kStatusSuccess;
        }
        if (status == kStatusPortNotPermitted) {
            refused.push_back(path);
        } else if (status == kStatusNoStation) {
            tried.push_back(path);
        }
    }
    // A refused port outweighs ports that merely stayed silent: the call gives 216 with advice in
    // StatusSubject, not 215, because the station may sit behind the refused port.
    if (!refused.empty()) {
        const std::string advice = RefusedPortsAdvice(refused, tried);
        Log("no station found: %s", advice.c_str());
        StatusSubject::Set(kStatusPortNotPermitted, advice);
        return kStatusPortNotPermitted;
    }
    if (order.empty()) {
        Log("no serial port looks like the station's (a USB adapter with its identifiers); QV_SERIAL_PORTS names "
            "others");
    } else {
        std::string names;
        for (const std::string& path : tried) {
            names += (names.empty() ? "" : ", ") + path;
        }
        Log("no station answered on the serial ports %s", names.empty() ? "(none could be opened)" : names.c_str());
    }
    return kStatusNoStation;
}

// Opens the port at the first rate and saves its termios settings in before. For each rate it
// resets the client, sets the rate and sends Hello, waiting at most 250 ms or the shorter receive
// time-out. On a match the line stays open at that rate. Otherwise the saved settings are restored
// before CommClose, so a port that belongs to another device keeps its settings. Open failures
// other than a permission refusal become 190.
int32_t PodLinkDevice::ProbePort(const std::string& path, const std::vector<uint32_t>& bauds, uint32_t& found) {
    int descriptor = -1;
    termios before{};
    const int32_t opened = OpenSerialLine(path, bauds.front(), descriptor, &before);
    if (opened != kStatusSuccess) {
        return opened == kStatusPortNotPermitted ? opened : kStatusLinkNotOpen;
    }
    m_line.Adopt(descriptor);
    for (uint32_t baud : bauds) {
        m_client.Reset();
        if (SetSerialBaud(descriptor, baud) == kStatusSuccess &&
            CheckStation(std::min(m_client.RxTimeout(), kProbeTimeout)) == kStatusSuccess) {
            found = baud;
            return kStatusSuccess;
        }
    }
    RestoreSerialLine(descriptor, before);
    CommClose();
    return kStatusNoStation;
}

// Uses the full receive time-out, unlike the search's short probe, and gives 215 when a station of
// the other generation or transport answers.
int32_t PodLinkDevice::CommLinkCheck() {
    return CheckStation(m_client.RxTimeout());
}

int32_t PodLinkDevice::APIVersion(char* text, uint32_t* version, uint32_t* port, uint32_t* device) {
    if (!Present(text, version, port, device)) {
        return kStatusBadRequest;
    }
    // snprintf bounds the text to kLinkTextSize bytes. port is the number last opened or found (0
    // for USB), and device is this library's kind, not what the station reported.
    std::snprintf(text, kLinkTextSize, "libPodLink %s %s", m_name, IsUsb() ? "USB" : "serial");
    *version = kLibraryVersion;
    *port = IsUsb() ? 0 : static_cast<uint32_t>(m_port);
    *device = m_kind;
    return kStatusSuccess;
}

// ---- station information and power ---------------------------------------

int32_t PodLinkDevice::LinkGetInfo(uint32_t* vendorId, uint32_t* productId, uint32_t* deviceVersionId,
                                   uint32_t* auxId) {
    if (!Present(vendorId, productId, deviceVersionId, auxId)) {
        return kStatusBadRequest;
    }
    // The answer is four 32-bit values: vendor, product, device version and auxiliary id.
    // reader.Ok() is checked once after all four reads, so a short answer gives the bad-answer
    // status and no output is written.
    std::vector<uint8_t> results;
    const int32_t status = Call(StationCommand::GetInfo, PayloadWriter(), results);
    if (status != kStatusSuccess) {
        return status;
    }
    PayloadReader reader(results);
    uint32_t values[4] = {};
    for (uint32_t& value : values) {
        reader.U32(value);
    }
    if (!reader.Ok()) {
        return kStatusBadAnswer;
    }
    // On a USB port the device itself says who it is.
    if (m_usb.IsOpen()) {
        // When the link is the USB device, its USB descriptor's vendor, product and release
        // replace the first three values. The auxiliary id still comes from the station.
        values[0] = m_usb.Identity().vendor;
        values[1] = m_usb.Identity().product;
        values[2] = m_usb.Identity().release;
    }
    *vendorId = values[0];
    *productId = values[1];
    *deviceVersionId = values[2];
    *auxId = values[3];
    return kStatusSuccess;
}

int32_t PodLinkDevice::LinkMeasurePower(uint8_t channel, uint8_t* current, uint8_t* worstEver, uint8_t* threshold,
                                        uint8_t* state) {
    if (!Present(current, worstEver, threshold, state)) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    const int32_t status = Call(StationCommand::MeasurePower, PayloadWriter().U8(channel), results);
    if (status != kStatusSuccess) {
        return status;
    }
    // The answer's first four bytes are the current value, the worst ever, the threshold and the
    // detection state; further bytes are ignored.
    if (results.size() < 4) {
        return kStatusBadAnswer;
    }
    *current = results[0];
    *worstEver = results[1];
    *threshold = results[2];
    *state = results[3];
    return kStatusSuccess;
}

int32_t PodLinkDevice::LinkGetPresence(uint8_t* present) {
    if (!Present(present)) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    const int32_t status = Call(StationCommand::GetPresence, PayloadWriter(), results);
    if (status != kStatusSuccess) {
        return status;
    }
    if (results.empty()) {
        return kStatusBadAnswer;
    }
    *present = results[0];
    return kStatusSuccess;
}

int32_t PodLinkDevice::LinkGetVersion(uint8_t* major, uint8_t* minor, char* text, uint32_t* extra) {
    if (!Present(major, minor, text, extra)) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    const int32_t status = Call(StationCommand::GetVersion, PayloadWriter(), results);
    if (status != kStatusSuccess) {
        return status;
    }
    // The answer's layout is major, minor, a 32-bit build number, a length byte and that many text
    // bytes. major, minor and extra may already be written when a later field is missing, even
    // though the bad-answer status is returned.
    PayloadReader reader(results);
    uint8_t textLength = 0;
    std::span<const uint8_t> textBytes;
    if (!reader.U8(*major) || !reader.U8(*minor) || !reader.U32(*extra) || !reader.U8(textLength) ||
        !reader.Bytes(textLength, textBytes)) {
        return kStatusBadAnswer;
    }
    CopyText(text, textBytes);
    return kStatusSuccess;
}

int32_t PodLinkDevice::LinkGetError(int32_t* error) {
    if (!Present(error)) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    const int32_t status = Call(StationCommand::GetError, PayloadWriter(), results);
    if (status != kStatusSuccess) {
        return status;
    }
    PayloadReader reader(results);
    // The answer carries a signed 32-bit status; a shorter answer gives the bad-answer status.
    return reader.I32(*error) ? kStatusSuccess : kStatusBadAnswer;
}

int32_t PodLinkDevice::LinkSetMode(uint8_t mode) {
    return Call(StationCommand::SetMode, PayloadWriter().U8(mode));
}

int32_t PodLinkDevice::LinkNop() {
    return Call(StationCommand::Nop, PayloadWriter());
}

int32_t PodLinkDevice::LinkSetCartPower(uint8_t on) {
    return Call(StationCommand::SetCartPower, PayloadWriter().U8(on));
}

// Only forwards, so both names send the same SetCartPower request.
int32_t PodLinkDevice::LinkSetPower(uint8_t on) {
    return LinkSetCartPower(on);
}

int32_t PodLinkDevice::LinkSetLowPowerDetectionThreshold(uint8_t threshold) {
    return Call(StationCommand::SetThreshold, PayloadWriter().U8(threshold));
}

int32_t PodLinkDevice::LinkSetLowPowerDetectionThresholdDetectionState(uint8_t state) {
    return Call(StationCommand::SetDetectionState, PayloadWriter().U8(state));
}

int32_t PodLinkDevice::LinkResetWorstEverPowerDetectionValue() {
    return Call(StationCommand::ResetWorstEver, PayloadWriter());
}

int32_t PodLinkDevice::LinkEcho(uint32_t length, const uint8_t* out, uint8_t* in) {
    // A length over kMaxPayload is refused before anything is sent. The echoed data must be
    // exactly length bytes long, so a short or long echo is reported as a bad answer and in is
    // left untouched.
    if (!Present(out, in) || length > kMaxPayload) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    const int32_t status = Call(StationCommand::Echo, PayloadWriter().Bytes(std::span(out, length)), results);
    if (status != kStatusSuccess) {
        return status;
    }
    if (results.size() != length) {
        return kStatusBadAnswer;
    }
    std::copy(results.begin(), results.end(), in);
    return kStatusSuccess;
}

// ---- sequences and the cartridge -------------------------------------------

int32_t PodLinkDevice::LinkSendCommandSeq(uint8_t slot, const CMD_ADDR_SEQUENCE_INFO* sequence, uint16_t chipSelect) {
    if (!Present(sequence)) {
        return kStatusBadRequest;
    }
    // The payload is the slot byte, the 16-bit chip select and then the encoded 52-byte record.
    // The slot is not checked here, so an out-of-range slot is left for the station to refuse.
    PayloadWriter payload;
    payload.U8(slot).U16(chipSelect);
    EncodeSequence(*sequence, payload);
    return Call(StationCommand::SendSequence, payload);
}

int32_t PodLinkDevice::LinkExecGetID(uint32_t address1, uint32_t address2, uint8_t* byte1, uint8_t* byte2) {
    if (!Present(byte1, byte2)) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    const int32_t status = Call(StationCommand::ExecGetId, PayloadWriter().U32(address1).U32(address2), results);
    if (status != kStatusSuccess) {
        return status;
    }
    // Needs the two identification bytes, one for each address in the order given; anything
    // shorter is a bad answer.
    if (results.size() < 2) {
        return kStatusBadAnswer;
    }
    *byte1 = results[0];
    *byte2 = results[1];
    return kStatusSuccess;
}

int32_t PodLinkDevice::LinkReset() {
    return Call(StationCommand::Reset, PayloadWriter());
}

int32_t PodLinkDevice::LinkClearSequences() {
    return Call(StationCommand::ClearSequences, PayloadWriter());
}

// Shared by the cartridge and settings reads: the request is address and length, and the answer
// must hold exactly length bytes before any is copied, so buffer needs room for length bytes.
int32_t PodLinkDevice::ReadBytes(StationCommand command, uint32_t address, uint32_t length, uint8_t* buffer) {
    std::vector<uint8_t> results;
    const int32_t status = Call(command, PayloadWriter().U32(address).U32(length), results);
    if (status != kStatusSuccess) {
        return status;
    }
    if (results.size() != length) {
        return kStatusBadAnswer;
    }
    std::copy(results.begin(), results.end(), buffer);
    return kStatusSuccess;
}

int32_t PodLinkDevice::LinkRead(uint32_t address, uint32_t length, uint8_t* buffer) {
    // IsValidTransfer refuses blocks that cross a 4096 boundary: address 4000 with length 200 ends
    // at 4199, in the next 4096 block, so it gives 194 and sends nothing. A length of 0 passes.
    if (!Present(buffer) || !IsValidTransfer(address, length)) {
        return kStatusBadRequest;
    }
    return ReadBytes(StationCommand::Read, address, length, buffer);
}

int32_t PodLinkDevice::LinkWrite(uint32_t address, uint32_t length, const uint8_t* data) {
    if (!Present(data) || !IsValidTransfer(address, length)) {
        return kStatusBadRequest;
    }
    return Call(StationCommand::Write, PayloadWriter().U32(address).Bytes(std::span(data, length)));
}

// *result is both input and output: its value goes out as the seed (used in CRC16 mode), and the
// station's 16-bit answer replaces it. Address and length are not checked here.
int32_t PodLinkDevice::LinkRangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t* result) {
    if (!Present(result)) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    const int32_t status =
        Call(StationCommand::RangeCheck, PayloadWriter().U32(address).U32(length).U8(mode).U16(*result), results);
    if (status != kStatusSuccess) {
        return status;
    }
    PayloadReader reader(results);
    return reader.U16(*result) ? kStatusSuccess : kStatusBadAnswer;
}

int32_t PodLinkDevice::LinkEraseChip() {
    return CallLongWork(StationCommand::EraseChip, PayloadWriter(), kChipEraseWait);
}

int32_t PodLinkDevice::LinkEraseSector(uint32_t address) {
    return CallLongWork(StationCommand::EraseSector, PayloadWriter().U32(address), kSectorEraseWait);
}

int32_t PodLinkDevice::LinkReadSpecial(uint32_t address, uint32_t length, uint8_t* buffer) {
    // Only the length limit is checked on the host; the address range and the protected
    // serial-number bytes are left to the station.
    if (!Present(buffer) || length > kMaxTransfer) {
        return kStatusBadRequest;
    }
    return ReadBytes(StationCommand::ReadSpecial, address, length, buffer);
}

int32_t PodLinkDevice::LinkWriteSpecial(uint32_t address, uint32_t length, const uint8_t* data) {
    if (!Present(data) || length > kMaxTransfer) {
        return kStatusBadRequest;
    }
    return Call(StationCommand::WriteSpecial, PayloadWriter().U32(address).Bytes(std::span(data, length)));
}

// With null data the seed comes back unchanged. Otherwise the same sum as range check mode 2 is
// computed, so comparing it with the station's result checks written data without reading it back.
uint16_t PodLinkDevice::LinkCalcChecksum(const uint8_t* data, uint32_t length, uint16_t seed) {
    return data == nullptr ? seed : ByteSum16(data, length, seed);
}

uint16_t PodLinkDevice::LinkCalcCRC16(const uint8_t* data, uint32_t length, uint16_t seed) {
    return data == nullptr ? seed : Crc16(data, length, seed);
}

// ---- line settings -----------------------------------------------------------

int32_t PodLinkDevice::LinkSetBaud(uint32_t baud) {
    // The station switches first; the host line follows only when the station accepted. A refusal
    // leaves both at the old rate.
    if (IsUsb()) {
        return kStatusNotSupported;
    }
    const int32_t status = Call(StationCommand::SetBaud, PayloadWriter().U32(baud));
    if (status != kStatusSuccess) {
        return status;
    }
    return CommSetBaud(baud);
}

// These three set the station's own timing by sending a request, unlike the CommSet time-outs
// below, which change only the host's client.
int32_t PodLinkDevice::LinkSetRxTimeout(uint32_t milliseconds) {
    return Call(StationCommand::SetRxTimeout, PayloadWriter().U32(milliseconds));
}

int32_t PodLinkDevice::LinkSetTxTimeout(uint32_t milliseconds) {
    return Call(StationCommand::SetTxTimeout, PayloadWriter().U32(milliseconds));
}

int32_t PodLinkDevice::LinkCommDelay(uint32_t microseconds) {
    return Call(StationCommand::CommDelay, PayloadWriter().U32(microseconds));
}

// The client is reset before the line's rate changes; SetSerialBaud then applies baud to the open
// descriptor.
int32_t PodLinkDevice::CommSetBaud(uint32_t baud) {
    if (IsUsb()) {
        return kStatusNotSupported;
    }
    if (!m_line.IsOpen()) {
        return kStatusLinkNotOpen;
    }
    m_client.Reset();
    return SetSerialBaud(m_line.Descriptor(), baud);
}

int32_t PodLinkDevice::CommSetFlowControl(uint8_t mode) {
    if (IsUsb()) {
        return kStatusNotSupported;
    }
    return m_line.IsOpen() ? SetSerialFlowControl(m_line.Descriptor(), mode) : kStatusLinkNotOpen;
}

// Only quoting off is accepted; asking for it on gives 129 and changes nothing.
int32_t PodLinkDevice::CommSetQuoting(uint8_t on) {
    return on != 0 ? kStatusNotSupported : kStatusSuccess;
}

// No request is sent: these values go straight to the client and apply from its next request
// onward.
int32_t PodLinkDevice::CommSetRxTimeout(uint32_t milliseconds) {
    m_client.SetRxTimeout(std::chrono::milliseconds(milliseconds));
    return kStatusSuccess;
}

int32_t PodLinkDevice::CommSetTxTimeout(uint32_t milliseconds) {
    m_client.SetTxTimeout(std::chrono::milliseconds(milliseconds));
    return kStatusSuccess;
}

int32_t PodLinkDevice::CommSetTxRetryCount(uint32_t count) {
    m_client.SetAttempts(count);
    return kStatusSuccess;
}

int32_t PodLinkDevice::CommSendBreak(uint32_t milliseconds) {
    if (IsUsb()) {
        return kStatusNotSupported;
    }
    return m_line.IsOpen() ? SendSerialBreak(m_line.Descriptor(), milliseconds) : kStatusLinkNotOpen;
}

int32_t PodLinkDevice::CommSetRTS(uint8_t on) {
    if (IsUsb()) {
        return kStatusNotSupported;
    }
    return m_line.IsOpen() ? SetSerialRts(m_line.Descriptor(), on != 0) : kStatusLinkNotOpen;
}

// The null check comes before the USB check, so a null pointer gives 194 even on USB.
int32_t PodLinkDevice::GetCommPortStatus(uint32_t* baud) {
    if (!Present(baud)) {
        return kStatusBadRequest;
    }
    if (IsUsb()) {
        return kStatusNotSupported;
    }
    if (!m_line.IsOpen()) {
        return kStatusLinkNotOpen;
    }
    *baud = SerialBaud(m_line.Descriptor());
    return kStatusSuccess;
}

// ---- raw access ---------------------------------------------------------------

int32_t PodLinkDevice::CopyAnswer(const std::vector<uint8_t>& results, uint8_t* answer, uint32_t capacity,
                                  uint32_t* answerLength) const {
    // When the answer is larger than capacity nothing is copied, answerLength is left as it was
    // and 194 is returned, which replaces the request's own status in the callers.
    if (results.size() > capacity) {
        return kStatusBadRequest;
    }
    std::copy(results.begin(), results.end(), answer);
    *answerLength = static_cast<uint32_t>(results.size());
    return kStatusSuccess;
}

int32_t PodLinkDevice::CommCommand(uint8_t command, const uint8_t* payload, uint32_t length, uint8_t* answer,
                                   uint32_t capacity, uint32_t* answerLength) {
    if (!Present(answer, answerLength) || (payload == nullptr && length > 0)) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    // The command byte and payload go out as given, without Call's tracing or logging. An answer
    // that fits is copied even when the request failed, and the request's status is then returned.
    const int32_t status = m_client.Request(command, std::span(payload, length), results);
    const int32_t copied = CopyAnswer(results, answer, capacity, answerLength);
    return copied == kStatusSuccess ? status : copied;
}

int32_t PodLinkDevice::CommSend(const uint8_t* data, uint32_t length) {
    if (data == nullptr && length > 0) {
        return kStatusBadRequest;
    }
    // The bytes go out without any framing by the client.
    return m_client.SendRaw(std::span(data, length));
}

int32_t PodLinkDevice::CommStreamCommand(uint8_t command, const uint8_t* payload, uint32_t length) {
    if (payload == nullptr && length > 0) {
        return kStatusBadRequest;
    }
    // Sends the request without waiting; its answer stays on the link until CommResponse collects
    // it, so each such call is followed by one CommResponse.
    return m_client.SendOnly(command, std::span(payload, length));
}

int32_t PodLinkDevice::CommResponse(uint8_t* answer, uint32_t capacity, uint32_t* answerLength) {
    if (!Present(answer, answerLength)) {
        return kStatusBadRequest;
    }
    std::vector<uint8_t> results;
    // Receives the answer of the last request sent by CommStreamCommand; the capacity rule of
    // CopyAnswer applies as in CommCommand.
    const int32_t status = m_client.CollectAnswer(results);
    const int32_t copied = CopyAnswer(results, answer, capacity, answerLength);
    return copied == kStatusSuccess ? status : copied;
}
