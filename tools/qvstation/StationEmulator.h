#pragma once

#include "Cartridge.h"
#include "ControlLine.h"
#include "Station.h"
#include "StationEndpoint.h"
#include "StationOptions.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

// The emulator's event loop: one thread that waits on standard input (the
// control lines), the endpoint's listener and the host connections, and
// hands every complete request frame to the station. While the station waits
// for a slow chip or link (realistic timing) it still reads control lines, so
// "pull" or "quit" can land in the middle of an erase. It adds up the
// modelled durations in both timings, for the "timing" control line, and
// with realistic timing waits them times the time scale.
namespace qvstation {

class StationEmulator {
public:
    explicit StationEmulator(const StationOptions& options);

    // Loads the cartridge and opens the endpoint; prints "ready" on success.
    // Returns the exit code: 0 after "quit", 1 when it cannot start.
    int Run();

private:
    using Clock = Station::Clock;

    bool Start(std::string& error);
    void Loop();
    void ReadControlInput();
    void HandleControlLine(const std::string& line);
    // Applies a fault line; the error for the reply, empty on success.
    std::string ApplyFault(const ControlCommand& command);
    std::string DescribeTiming() const;
    void ServeConnection(HostConnection& connection);
    bool SendAnswer(HostConnection& connection, const std::vector<uint8_t>& answer);
    void DropStalePartialFrames(Clock::time_point now);
    // The station's wait: counts the modelled time and, with realistic
    // timing, sleeps its scaled share while reading control lines.
    void WaitWhileBusy(std::chrono::microseconds time, BusyKind kind);
    void Reply(const std::string& line);

    StationOptions m_options;
    Cartridge m_cartridge;
    std::unique_ptr<Station> m_station;
    std::unique_ptr<StationEndpoint> m_endpoint;
    std::string m_controlBuffer;
    bool m_controlOpen = true;
    bool m_quit = false;
    // Set when the link went away during a request: its answer is not sent.
    bool m_linkBroken = false;
    std::chrono::microseconds m_chipTime{0};
    std::chrono::microseconds m_linkTime{0};
};

} // namespace qvstation
