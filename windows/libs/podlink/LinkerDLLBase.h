#pragma once

#include "podlink/LinkerTypes.h"
#include "podlink/PodLinkExport.h"

#include <cstdint>
#include <memory>

class CLogger;
class CMREvent;

// The interface of a station device library. Every operation returns a
// status: 110 success, 129 not supported by this station (callers that go on
// take it as success), 215 no station answered (DiscoverComPort, APIOpen of a
// USB station), 240 abandoned; the device errors are in podlink/LinkerTypes.h. The two calculators at the end return
// their sum instead, as they cannot fail.
//
// The slots are declared in the order the engine's linker relies on; do not
// reorder them. Text outputs take a buffer of at least kLinkTextSize bytes.
// Out parameters must not be null (a null one gives 194 and sends nothing).
class QV_PODLINK_API LinkerDLLBase {
public:
    static constexpr uint32_t kLinkTextSize = 64;

    // Flow control of a serial line.
    enum FlowControl : uint8_t {
        kFlowNone = 0,
        kFlowXonXoff = 1,
        kFlowRtsCts = 2,
    };

    // The device library for a kind of station (podlink::LinkerKind); null
    // for a number that is no kind. logger may be null.
    static std::unique_ptr<LinkerDLLBase> Create(int kind, CLogger* logger);

    virtual ~LinkerDLLBase();

    // Prepares the library; a USB station is connected and must answer:
    // 215 when none is there, 216 when one may not be opened by this user,
    // 217 when another program has it (StatusSubject says which and why).
    virtual int32_t APIOpen() = 0;
    virtual int32_t APIClose() = 0;
    // The library's own description, version number, serial port number (0
    // for USB) and kind (podlink::LinkerKind).
    virtual int32_t APIVersion(char* text, uint32_t* version, uint32_t* port, uint32_t* device) = 0;
    // The station's device identification (129 on a first-generation station).
    virtual int32_t LinkGetInfo(uint32_t* vendorId, uint32_t* productId, uint32_t* deviceVersionId,
                                uint32_t* auxId) = 0;
    // Power on the cartridge supply: a higher value is a lower voltage. Power
    // is low when current is not below threshold or state is 0xFF (the
    // detection tripped). Channel 0 is the cartridge supply.
    virtual int32_t LinkMeasurePower(uint8_t channel, uint8_t* current, uint8_t* worstEver, uint8_t* threshold,
                                     uint8_t* state) = 0;
    // present is 0 when the slot is empty.
    virtual int32_t LinkGetPresence(uint8_t* present) = 0;
    // The station's 256-byte settings memory; its first 16 bytes (the serial
    // number) cannot be written.
    virtual int32_t LinkReadSpecial(uint32_t address, uint32_t length, uint8_t* buffer) = 0;
    virtual int32_t LinkWriteSpecial(uint32_t address, uint32_t length, const uint8_t* data) = 0;
    // 1 idle, 4 ready, 6 reading, 7 writing, 8 erasing, 9 check point passed,
    // 10 after a failed request (StationMode). Without requests for a while
    // the station falls back to idle.
    virtual int32_t LinkSetMode(uint8_t mode) = 0;
    // Firmware version, its text and build number.
    virtual int32_t LinkGetVersion(uint8_t* major, uint8_t* minor, char* text, uint32_t* extra) = 0;
    // The station's last failed status (110 when none); reading clears it.
    virtual int32_t LinkGetError(int32_t* error) = 0;
    // The station sends back the length bytes of out into in.
    virtual int32_t LinkEcho(uint32_t length, const uint8_t* out, uint8_t* in) = 0;
    // Keep-alive.
    virtual int32_t LinkNop() = 0;
    virtual int32_t LinkSetCartPower(uint8_t on) = 0;
    // Loads a sequence into a slot (SequenceSlot) for a chip select.
    virtual int32_t LinkSendCommandSeq(uint8_t slot, const CMD_ADDR_SEQUENCE_INFO* sequence, uint16_t chipSelect) = 0;
    // Runs the identification sequence (slot 4) and reads a byte at each
    // address.
    virtual int32_t LinkExecGetID(uint32_t address1, uint32_t address2, uint8_t* byte1, uint8_t* byte2) = 0;
    // Activates the loaded sequences: their chip select becomes the one that
    // reads, writes and erases use.
    virtual int32_t LinkReset() = 0;
    virtual int32_t LinkClearSequences() = 0;
    // Chip-relative; at most 4096 bytes, never across a multiple of 4096.
    virtual int32_t LinkRead(uint32_t address, uint32_t length, uint8_t* buffer) = 0;
    virtual int32_t LinkWrite(uint32_t address, uint32_t length, const uint8_t* data) = 0;
    // Mode 0: 0xFF when every byte of the range is 0xFF (the AND of the
    // bytes); mode 1: CRC16 seeded with *result; mode 2: 16-bit byte sum.
    virtual int32_t LinkRangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t* result) = 0;
    virtual int32_t LinkEraseChip() = 0;
    virtual int32_t LinkEraseSector(uint32_t address) = 0;
    virtual int32_t LinkSetLowPowerDetectionThreshold(uint8_t threshold) = 0;
    // 1 arms the detection, 0xFF marks it tripped, 0 switches it off.
    virtual int32_t LinkSetLowPowerDetectionThresholdDetectionState(uint8_t state) = 0;
    virtual int32_t LinkResetWorstEverPowerDetectionValue() = 0;
    // Switches the station's serial line, then the host's (129 on USB).
    virtual int32_t LinkSetBaud(uint32_t baud) = 0;
    // The station's own time-outs: how long it waits for the rest of a
    // request, and for the host to take its answer.
    virtual int32_t LinkSetRxTimeout(uint32_t milliseconds) = 0;
    virtual int32_t LinkSetTxTimeout(uint32_t milliseconds) = 0;
    // The station's pause before each answer, in microseconds.
    virtual int32_t LinkCommDelay(uint32_t microseconds) = 0;
    // The older name of the cartridge power switch; same as LinkSetCartPower.
    virtual int32_t LinkSetPower(uint8_t on) = 0;
    // Host-side sums matching LinkRangeCheck modes 2 and 1.
    virtual uint16_t LinkCalcChecksum(const uint8_t* data, uint32_t length, uint16_t seed) = 0;
    virtual uint16_t LinkCalcCRC16(const uint8_t* data, uint32_t length, uint16_t seed) = 0;

    // Opens serial port number port (1, 2, ... in the port list) at baud.
    virtual int32_t CommOpen(int32_t port, uint32_t baud) = 0;
    virtual int32_t CommClose() = 0;
    virtual int32_t CommSetBaud(uint32_t baud) = 0;
    virtual int32_t CommSetFlowControl(uint8_t mode) = 0;
    // Byte quoting for XON/XOFF lines; the framed protocol never needs it.
    virtual int32_t CommSetQuoting(uint8_t on) = 0;
    // 110 when a station of this library's generation answers.
    virtual int32_t CommLinkCheck() = 0;
    // How long one attempt waits for an answer, and for the line to take a
    // request; how many attempts a request gets (at least 1).
    virtual int32_t CommSetRxTimeout(uint32_t milliseconds) = 0;
    virtual int32_t CommSetTxTimeout(uint32_t milliseconds) = 0;
    virtual int32_t CommSetTxRetryCount(uint32_t count) = 0;
    // Searches the serial ports and baud rates for a station of this
    // library's generation, the given port and baud first (0: unknown), and
    // leaves the line open; out: where it answered. 215 when none does, 216
    // when none does and a port that may be the station's could not be opened
    // for lack of permission. Only the given port, the station's USB serial
    // adapters and the ports of QV_SERIAL_PORTS are opened; the others keep
    // their line settings.
    virtual int32_t DiscoverComPort(int32_t* port, uint32_t* baud) = 0;
    // A raw request: answer receives the answer's data after the status,
    // which is returned.
    virtual int32_t CommCommand(uint8_t command, const uint8_t* payload, uint32_t length, uint8_t* answer,
                                uint32_t capacity, uint32_t* answerLength) = 0;
    // Raw bytes onto the line.
    virtual int32_t CommSend(const uint8_t* data, uint32_t length) = 0;
    // A request sent without waiting; CommResponse collects its answer.
    virtual int32_t CommStreamCommand(uint8_t command, const uint8_t* payload, uint32_t length) = 0;
    virtual int32_t CommResponse(uint8_t* answer, uint32_t capacity, uint32_t* answerLength) = 0;
    virtual int32_t CommSendBreak(uint32_t milliseconds) = 0;
    virtual int32_t CommSetRTS(uint8_t on) = 0;
    // The baud rate of the open serial line.
    virtual int32_t GetCommPortStatus(uint32_t* baud) = 0;

    // Not a slot of the station's libraries, after them all: once the event
    // is signalled, every wait of this device for the station (a chip erase
    // takes up to minutes) ends at once with 240, and so does every request
    // after it, so that a run that is told to stop does not wait its request
    // out. The event must outlive the device; null (the default) lets every
    // request run its course.
    virtual void AbandonWaitsOn(CMREvent* event);
};
