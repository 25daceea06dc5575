#pragma once

#include "Station.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Where the emulated station meets the computer: a Unix-domain socket for a
// USB station, a pseudo-terminal for a serial one. Both carry the same frames;
// the event loop reads and writes the connections' descriptors.
namespace qvstation {

struct HostConnection {
    explicit HostConnection(int descriptor) : fd(descriptor) {}
    ~HostConnection();
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    int fd;
    LinkSession session;
    Station::Clock::time_point lastInput = Station::Clock::now();
};

class StationEndpoint {
public:
    virtual ~StationEndpoint() = default;

    // Starts listening (USB) or creates the line (serial).
    virtual bool Open(std::string& error) = 0;
    // Ends every connection and removes the path; the station is unplugged.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // A descriptor that becomes readable when a new host connects, or -1.
    virtual int ListenDescriptor() const { return -1; }
    virtual void AcceptHost() {}
    // False when the bytes just read cannot be understood (a serial line set
    // to another baud rate) and must be dropped.
    virtual bool InputAudible() const { return true; }
    virtual void ApplyBaud(uint32_t baud) {}
    // How long the bytes take on the wire, for realistic timing.
    virtual std::chrono::microseconds TransferTime(size_t bytes) const = 0;
    // The connection failed or the host closed it.
    virtual void DropConnection(HostConnection& connection) = 0;

    std::vector<std::unique_ptr<HostConnection>>& Connections() { return m_connections; }

protected:
    std::vector<std::unique_ptr<HostConnection>> m_connections;
};

} // namespace qvstation
