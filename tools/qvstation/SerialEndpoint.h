#pragma once

#include "StationEndpoint.h"

// A serial station: a pseudo-terminal whose terminal side is linked at a
// path. The station keeps the terminal side open itself, never reads from it,
// and uses it to see the line settings the host chose: bytes that arrive
// while the line is set to another baud rate are noise to a real station and
// are dropped, so the host gets no answer.
namespace qvstation {

class SerialEndpoint : public StationEndpoint {
public:
    SerialEndpoint(std::string linkPath, uint32_t baud) : m_linkPath(std::move(linkPath)), m_baud(baud) {}
    ~SerialEndpoint() override;

    bool Open(std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return m_terminal >= 0; }
    bool InputAudible() const override;
    void ApplyBaud(uint32_t baud) override { m_baud = baud; }
    std::chrono::microseconds TransferTime(size_t bytes) const override;
    // The line stays; only its pending input is dropped.
    void DropConnection(HostConnection& connection) override;

private:
    std::string m_linkPath;
    uint32_t m_baud;
    int m_terminal = -1;
};

} // namespace qvstation
