/*
 * Provides a LinkerDLLBase whose overrides pass their arguments through Forward to the same slot
 * of an owned device, so a derived linker can change chosen slots while the rest reach the device
 * untouched. The derived class sets the device and releases it. With none held, each forwarded
 * slot returns Status::LinkNotOpen, and only the two sums still give a result. Forward calls
 * through a pointer to a LinkerDLLBase member, so virtual dispatch reaches the device's own
 * override.
 */
#pragma once

#include "engine/core/EngineExport.h"

#include "podlink/LinkerDLLBase.h"

#include "utils/errors/Status.h"

#include <memory>

// A LinkerDLLBase that hands every slot to the device it holds, unchanged,
// and returns the device's result; 190 (the link is not open) while it holds
// none. The engine's linker derives from it and overrides the slots it adds
// rules to.
class QV_ENGINE_API LinkerForwarder : public LinkerDLLBase {
public:
    // Opening is forwarded too, so without a held device even APIOpen fails with LinkNotOpen.
    int32_t APIOpen() override { return Forward(&LinkerDLLBase::APIOpen); }
    int32_t APIClose() override { return Forward(&LinkerDLLBase::APIClose); }
    // Out pointers are passed on as given; when no device is held they are not written, so callers
    // must check the status before reading them.
    int32_t APIVersion(char* text, uint32_t* version, uint32_t* port, uint32_t* device) override {
        return Forward(&LinkerDLLBase::APIVersion, text, version, port, device);
    }
    int32_t LinkGetInfo(uint32_t* vendorId, uint32_t* productId, uint32_t* deviceVersionId, uint32_t* auxId) override {
        return Forward(&LinkerDLLBase::LinkGetInfo, vendorId, productId, deviceVersionId, auxId);
    }
    int32_t LinkMeasurePower(uint8_t channel, uint8_t* current, uint8_t* worstEver, uint8_t* threshold,
                             uint8_t* state) override {
        return Forward(&LinkerDLLBase::LinkMeasurePower, channel, current, worstEver, threshold, state);
    }
    int32_t LinkGetPresence(uint8_t* present) override { return Forward(&LinkerDLLBase::LinkGetPresence, present); }
    int32_t LinkReadSpecial(uint32_t address, uint32_t length, uint8_t* buffer) override {
        return Forward(&LinkerDLLBase::LinkReadSpecial, address, length, buffer);
    }
    int32_t LinkWriteSpecial(uint32_t address, uint32_t length, const uint8_t* data) override {
        return Forward(&LinkerDLLBase::LinkWriteSpecial, address, length, data);
    }
    int32_t LinkSetMode(uint8_t mode) override { return Forward(&LinkerDLLBase::LinkSetMode, mode); }
    int32_t LinkGetVersion(uint8_t* major, uint8_t* minor, char* text, uint32_t* extra) override {
        return Forward(&LinkerDLLBase::LinkGetVersion, major, minor, text, extra);
    }
    int32_t LinkGetError(int32_t* error) override { return Forward(&LinkerDLLBase::LinkGetError, error); }
    int32_t LinkEcho(uint32_t length, const uint8_t* out, uint8_t* in) override {
        return Forward(&LinkerDLLBase::LinkEcho, length, out, in);
    }
    int32_t LinkNop() override { return Forward(&LinkerDLLBase::LinkNop); }
    int32_t LinkSetCartPower(uint8_t on) override { return Forward(&LinkerDLLBase::LinkSetCartPower, on); }
    // The record pointer and chip select reach the device unchanged, with no check of the slot
    // number here.
    int32_t LinkSendCommandSeq(uint8_t slot, const CMD_ADDR_SEQUENCE_INFO* sequence, uint16_t chipSelect) override {
        return Forward(&LinkerDLLBase::LinkSendCommandSeq, slot, sequence, chipSelect);
    }
    int32_t LinkExecGetID(uint32_t address1, uint32_t address2, uint8_t* byte1, uint8_t* byte2) override {
        return Forward(&LinkerDLLBase::LinkExecGetID, address1, address2, byte1, byte2);
    }
    int32_t LinkReset() override { return Forward(&LinkerDLLBase::LinkReset); }
    int32_t LinkClearSequences() override { return Forward(&LinkerDLLBase::LinkClearSequences); }
    // Addresses and lengths pass through without any range check; a derived class that needs one
    // overrides the slot.
    int32_t LinkRead(uint32_t address, uint32_t length, uint8_t* buffer) override {
        return Forward(&LinkerDLLBase::LinkRead, address, length, buffer);
    }
    int32_t LinkWrite(uint32_t address, uint32_t length, const uint8_t* data) override {
        return Forward(&LinkerDLLBase::LinkWrite, address, length, data);
    }
    int32_t LinkRangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t* result) override {
        return Forward(&LinkerDLLBase::LinkRangeCheck, address, length, mode, result);
    }
    int32_t LinkEraseChip() override { return Forward(&LinkerDLLBase::LinkEraseChip); }
    int32_t LinkEraseSector(uint32_t address) override { return Forward(&LinkerDLLBase::LinkEraseSector, address); }
    int32_t LinkSetLowPowerDetectionThreshold(uint8_t threshold) override {
        return Forward(&LinkerDLLBase::LinkSetLowPowerDetectionThreshold, threshold);
    }
    int32_t LinkSetLowPowerDetectionThresholdDetectionState(uint8_t state) override {
        return Forward(&LinkerDLLBase::LinkSetLowPowerDetectionThresholdDetectionState, state);
    }
    int32_t LinkResetWorstEverPowerDetectionValue() override {
        return Forward(&LinkerDLLBase::LinkResetWorstEverPowerDetectionValue);
    }
    int32_t LinkSetBaud(uint32_t baud) override { return Forward(&LinkerDLLBase::LinkSetBaud, baud); }
    int32_t LinkSetRxTimeout(uint32_t milliseconds) override {
        return Forward(&LinkerDLLBase::LinkSetRxTimeout, milliseconds);
    }
    int32_t LinkSetTxTimeout(uint32_t milliseconds) override {
        return Forward(&LinkerDLLBase::LinkSetTxTimeout, milliseconds);
    }
    int32_t LinkCommDelay(uint32_t microseconds) override {
        return Forward(&LinkerDLLBase::LinkCommDelay, microseconds);
    }
    int32_t LinkSetPower(uint8_t on) override { return Forward(&LinkerDLLBase::LinkSetPower, on); }
    // The sums need no station: without a device they are computed here.
    uint16_t LinkCalcChecksum(const uint8_t* data, uint32_t length, uint16_t seed) override;
    uint16_t LinkCalcCRC16(const uint8_t* data, uint32_t length, uint16_t seed) override;
    // Even opening the port needs a held device; without one, CommOpen reports LinkNotOpen.
    int32_t CommOpen(int32_t port, uint32_t baud) override { return Forward(&LinkerDLLBase::CommOpen, port, baud); }
    int32_t CommClose() override { return Forward(&LinkerDLLBase::CommClose); }
    int32_t CommSetBaud(uint32_t baud) override { return Forward(&LinkerDLLBase::CommSetBaud, baud); }
    int32_t CommSetFlowControl(uint8_t mode) override { return Forward(&LinkerDLLBase::CommSetFlowControl, mode); }
    int32_t CommSetQuoting(uint8_t on) override { return Forward(&LinkerDLLBase::CommSetQuoting, on); }
    int32_t CommLinkCheck() override { return Forward(&LinkerDLLBase::CommLinkCheck); }
    int32_t CommSetRxTimeout(uint32_t milliseconds) override {
        return Forward(&LinkerDLLBase::CommSetRxTimeout, milliseconds);
    }
    int32_t CommSetTxTimeout(uint32_t milliseconds) override {
        return Forward(&LinkerDLLBase::CommSetTxTimeout, milliseconds);
    }
    int32_t CommSetTxRetryCount(uint32_t count) override { return Forward(&LinkerDLLBase::CommSetTxRetryCount, count); }
    int32_t DiscoverComPort(int32_t* port, uint32_t* baud) override {
        return Forward(&LinkerDLLBase::DiscoverComPort, port, baud);
    }
    // capacity and answerLength pass through as given; with no device, answerLength keeps whatever
    // the caller left in it.
    int32_t CommCommand(uint8_t command, const uint8_t* payload, uint32_t length, uint8_t* answer, uint32_t capacity,
                        uint32_t* answerLength) override {
        return Forward(&LinkerDLLBase::CommCommand, command, payload, length, answer, capacity, answerLength);
    }
    int32_t CommSend(const uint8_t* data, uint32_t length) override {
        return Forward(&LinkerDLLBase::CommSend, data, length);
    }
    int32_t CommStreamCommand(uint8_t command, const uint8_t* payload, uint32_t length) override {
        return Forward(&LinkerDLLBase::CommStreamCommand, command, payload, length);
    }
    int32_t CommResponse(uint8_t* answer, uint32_t capacity, uint32_t* answerLength) override {
        return Forward(&LinkerDLLBase::CommResponse, answer, capacity, answerLength);
    }
    int32_t CommSendBreak(uint32_t milliseconds) override {
        return Forward(&LinkerDLLBase::CommSendBreak, milliseconds);
    }
    int32_t CommSetRTS(uint8_t on) override { return Forward(&LinkerDLLBase::CommSetRTS, on); }
    int32_t GetCommPortStatus(uint32_t* baud) override { return Forward(&LinkerDLLBase::GetCommPortStatus, baud); }

protected:
    // Only derived classes construct one. It starts without a device, so each forwarded slot
    // answers LinkNotOpen until SetDevice is called.
    LinkerForwarder();
    ~LinkerForwarder() override;

    bool HasDevice() const { return m_device != nullptr; }
    // The device itself, for the slots a derived class overrides. Only while
    // HasDevice().
    LinkerDLLBase& Device() { return *m_device; }
    // Setting a device destroys any previous one; passing null behaves like ReleaseDevice.
    void SetDevice(std::unique_ptr<LinkerDLLBase> device) { m_device = std::move(device); }
    // Destroys the held device; after this, Device() must not be called and every forwarded slot
    // returns LinkNotOpen.
    void ReleaseDevice() { m_device.reset(); }

private:
    template <typename Method, typename... Arguments>
    int32_t Forward(Method method, Arguments... arguments) {
        // Arguments are taken by value, and all of them here are integers or pointers. Example:
        // APIClose with no device returns LinkNotOpen without touching anything.
        return m_device ? (m_device.get()->*method)(arguments...) : Status::LinkNotOpen;
    }

    // Sole owner of the device, destroyed with the forwarder unless it was released earlier.
    std::unique_ptr<LinkerDLLBase> m_device;
};
