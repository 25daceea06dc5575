#pragma once

#include "StationEndpoint.h"

// A USB station: a stream socket at a path. Several host processes may
// connect at once (a device may be opened by more than one program); each
// connection is served in turn, one request at a time.
namespace qvstation {

class UsbEndpoint : public StationEndpoint {
public:
    explicit UsbEndpoint(std::string path) : m_path(std::move(path)) {}
    ~UsbEndpoint() override;

    bool Open(std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return m_listener >= 0; }
    int ListenDescriptor() const override { return m_listener; }
    void AcceptHost() override;
    std::chrono::microseconds TransferTime(size_t bytes) const override;
    void DropConnection(HostConnection& connection) override;

private:
    std::string m_path;
    int m_listener = -1;
};

} // namespace qvstation
