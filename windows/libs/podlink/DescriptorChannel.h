#pragma once

#include "LinkChannel.h"

// A link to a station through a non-blocking descriptor: a serial line, or
// the emulator's socket.
namespace podlink {

class DescriptorChannel : public LinkChannel {
public:
    DescriptorChannel() = default;
    ~DescriptorChannel() override { Close(); }
    DescriptorChannel(const DescriptorChannel&) = delete;
    DescriptorChannel& operator=(const DescriptorChannel&) = delete;

    // Takes ownership of an open descriptor (closing any previous one).
    void Adopt(int descriptor);
    int Descriptor() const { return m_descriptor; }

    bool IsOpen() const override { return m_descriptor >= 0; }
    void Close() override;
    void SetAbandonDescriptor(int descriptor) override { m_abandon = descriptor; }
    int32_t Send(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout) override;
    int32_t Receive(std::span<uint8_t> buffer, size_t& received, std::chrono::milliseconds timeout) override;

private:
    int32_t WaitUntilReady(short events, short failures, std::chrono::steady_clock::time_point deadline) const;

    int m_descriptor = -1;
    int m_abandon = -1;
};

} // namespace podlink
