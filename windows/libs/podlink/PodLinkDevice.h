#pragma once

#include "DescriptorChannel.h"
#include "StationClient.h"
#include "UsbBulkChannel.h"

#include "podlink/LinkerDLLBase.h"
#include "podlink/protocol/WireFrame.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CLogger;

// What CPodLinkA and CPodLinkB have in common: every slot of LinkerDLLBase
// as a request to the station over the framed protocol. The two differ only
// in the station generation they accept and the link they use.
class QV_PODLINK_API PodLinkDevice : public LinkerDLLBase {
public:
    ~PodLinkDevice() override;

    int32_t APIOpen() override;
    int32_t APIClose() override;
    int32_t APIVersion(char* text, uint32_t* version, uint32_t* port, uint32_t* device) override;
    int32_t LinkGetInfo(uint32_t* vendorId, uint32_t* productId, uint32_t* deviceVersionId, uint32_t* auxId) override;
    int32_t LinkMeasurePower(uint8_t channel, uint8_t* current, uint8_t* worstEver, uint8_t* threshold,
                             uint8_t* state) override;
    int32_t LinkGetPresence(uint8_t* present) override;
    int32_t LinkReadSpecial(uint32_t address, uint32_t length, uint8_t* buffer) override;
    int32_t LinkWriteSpecial(uint32_t address, uint32_t length, const uint8_t* data) override;
    int32_t LinkSetMode(uint8_t mode) override;
    int32_t LinkGetVersion(uint8_t* major, uint8_t* minor, char* text, uint32_t* extra) override;
    int32_t LinkGetError(int32_t* error) override;
    int32_t LinkEcho(uint32_t length, const uint8_t* out, uint8_t* in) override;
    int32_t LinkNop() override;
    int32_t LinkSetCartPower(uint8_t on) override;
    int32_t LinkSendCommandSeq(uint8_t slot, const CMD_ADDR_SEQUENCE_INFO* sequence, uint16_t chipSelect) override;
    int32_t LinkExecGetID(uint32_t address1, uint32_t address2, uint8_t* byte1, uint8_t* byte2) override;
    int32_t LinkReset() override;
    int32_t LinkClearSequences() override;
    int32_t LinkRead(uint32_t address, uint32_t length, uint8_t* buffer) override;
    int32_t LinkWrite(uint32_t address, uint32_t length, const uint8_t* data) override;
    int32_t LinkRangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t* result) override;
    int32_t LinkEraseChip() override;
    int32_t LinkEraseSector(uint32_t address) override;
    int32_t LinkSetLowPowerDetectionThreshold(uint8_t threshold) override;
    int32_t LinkSetLowPowerDetectionThresholdDetectionState(uint8_t state) override;
    int32_t LinkResetWorstEverPowerDetectionValue() override;
    int32_t LinkSetBaud(uint32_t baud) override;
    int32_t LinkSetRxTimeout(uint32_t milliseconds) override;
    int32_t LinkSetTxTimeout(uint32_t milliseconds) override;
    int32_t LinkCommDelay(uint32_t microseconds) override;
    int32_t LinkSetPower(uint8_t on) override;
    uint16_t LinkCalcChecksum(const uint8_t* data, uint32_t length, uint16_t seed) override;
    uint16_t LinkCalcCRC16(const uint8_t* data, uint32_t length, uint16_t seed) override;
    int32_t CommOpen(int32_t port, uint32_t baud) override;
    int32_t CommClose() override;
    int32_t CommSetBaud(uint32_t baud) override;
    int32_t CommSetFlowControl(uint8_t mode) override;
    int32_t CommSetQuoting(uint8_t on) override;
    int32_t CommLinkCheck() override;
    int32_t CommSetRxTimeout(uint32_t milliseconds) override;
    int32_t CommSetTxTimeout(uint32_t milliseconds) override;
    int32_t CommSetTxRetryCount(uint32_t count) override;
    int32_t DiscoverComPort(int32_t* port, uint32_t* baud) override;
    int32_t CommCommand(uint8_t command, const uint8_t* payload, uint32_t length, uint8_t* answer, uint32_t capacity,
                        uint32_t* answerLength) override;
    int32_t CommSend(const uint8_t* data, uint32_t length) override;
    int32_t CommStreamCommand(uint8_t command, const uint8_t* payload, uint32_t length) override;
    int32_t CommResponse(uint8_t* answer, uint32_t capacity, uint32_t* answerLength) override;
    int32_t CommSendBreak(uint32_t milliseconds) override;
    int32_t CommSetRTS(uint8_t on) override;
    int32_t GetCommPortStatus(uint32_t* baud) override;
    void AbandonWaitsOn(CMREvent* event) override;

protected:
    // kind is the station kind (LinkerKind); the logger may be null.
    PodLinkDevice(CLogger* logger, uint8_t generation, uint8_t kind, const char* name);

private:
    bool IsUsb() const;
    int32_t Call(podlink::StationCommand command, const podlink::PayloadWriter& payload, std::vector<uint8_t>& results);
    int32_t Call(podlink::StationCommand command, const podlink::PayloadWriter& payload);
    int32_t CallLongWork(podlink::StationCommand command, const podlink::PayloadWriter& payload,
                         std::chrono::milliseconds longestWork);
    // A request whose answer is length bytes, copied into buffer.
    int32_t ReadBytes(podlink::StationCommand command, uint32_t address, uint32_t length, uint8_t* buffer);
    // A USB station: the emulator's socket when QV_USB_STATION names one,
    // otherwise a station on a USB port through libusb.
    int32_t ConnectUsb();
    int32_t OpenUsbSocket(const std::string& path);
    int32_t OpenUsbDevice();
    // Asks the station who it is; 110 when it is of this library's kind.
    int32_t CheckStation(std::chrono::milliseconds timeout);
    int32_t ProbePort(const std::string& path, const std::vector<uint32_t>& bauds, uint32_t& found);
    int32_t CopyAnswer(const std::vector<uint8_t>& results, uint8_t* answer, uint32_t capacity,
                       uint32_t* answerLength) const;
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Trace(podlink::StationCommand command, int32_t status);

    CLogger* m_logger;
    const uint8_t m_generation;
    const uint8_t m_kind;
    const char* m_name;
    // The serial line or the emulator's socket, and the USB endpoints of a
    // station on a USB port; the client speaks over one of them.
    podlink::DescriptorChannel m_line;
    podlink::UsbBulkChannel m_usb;
    podlink::StationClient m_client{m_line};
    int32_t m_port = 0;
};
