#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

// Runs the real qvstation program for tests and benchmarks: starts it, waits
// for "ready", sends control lines and reads the replies. Every wait has a
// time-out, and the station dies with the process that started it.
namespace qvstation {

class StationProcess {
public:
    StationProcess() = default;
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // The emulator next to the other programs of the build.
    static std::string DefaultExecutable();

    // Starts the emulator with the arguments and waits for "ready". False
    // with error set (the emulator's own message when it printed one).
    bool Start(const std::vector<std::string>& arguments, std::string& error,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends one control line; returns the reply line, empty on time-out.
    std::string Control(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends a control line without waiting for the reply.
    void SendControl(const std::string& line);
    // Waits for the process to end; its exit code, or -1 on time-out.
    int Wait(std::chrono::milliseconds timeout);
    // Ends it at once (SIGKILL) and reaps it.
    void Kill();
    void Pause();
    void Resume();
    bool Running() const { return m_pid > 0; }

private:
    std::string ReadLine(std::chrono::milliseconds timeout);
    void Stop();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

} // namespace qvstation
