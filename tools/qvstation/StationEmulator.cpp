/*
 * Runs one emulated station as a process. It loads the optional cartridge and recording, opens the
 * USB or serial endpoint, prints "ready", then polls stdin control lines, the listener and each
 * host connection in one loop. Host bytes are framed per connection, and each request is answered
 * by Station::Serve. The answer is written back before any baud change that request asked for is
 * applied. Control lines act on the station, its faults, recorder and endpoint, each answered on
 * stdout. Modelled chip and link time is summed and, with realistic timing, waited out while
 * control lines stay live.
 */
#include "StationEmulator.h"

#include "SerialEndpoint.h"
#include "UsbEndpoint.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>

namespace qvstation {
namespace {

// This is the poll timeout, so the keep-alive and stale-frame checks run about every 100 ms even
// when nothing arrives.
constexpr int kLoopTickMilliseconds = 100;

// Set by SIGTERM or SIGINT: the station stops as after "quit", removing its
// socket or link.
volatile std::sig_atomic_t g_stopRequested = 0;

// The handler only stores the flag; Loop checks it before each pass.
void RequestStop(int) {
    g_stopRequested = 1;
}

// Splits a duration for ppoll; for example, 1.25 s becomes 1 second and 250000000 nanoseconds.
timespec ToTimespec(std::chrono::nanoseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((time - seconds).count())};
}

// All USB links share one kind. A serial link's kind depends on the generation, and anything not
// first-generation counts as second.
uint8_t KindFor(const StationOptions& options) {
    if (options.link == LinkKind::Usb) {
        return podlink::kKindUsb;
    }
    return options.generation == podlink::kGenerationFirst ? podlink::kKindSerialFirst : podlink::kKindSerialSecond;
}

} // namespace

StationEmulator::StationEmulator(const StationOptions& options) : m_options(options) {
    m_station = std::make_unique<Station>(options.generation, KindFor(options), options.timing, options.keepAlive);
    m_station->SetBaud(options.baud);
    // Every modelled duration from the station goes to WaitWhileBusy, which sums it and, with
    // realistic timing, waits it out.
    m_station->SetWaiter([this](std::chrono::microseconds time, BusyKind kind) { WaitWhileBusy(time, kind); });
    if (options.link == LinkKind::Usb) {
        m_endpoint = std::make_unique<UsbEndpoint>(options.socketPath);
    } else {
        m_endpoint = std::make_unique<SerialEndpoint>(options.serialPath, options.baud);
    }
}

int StationEmulator::Run() {
    // SIGPIPE is ignored so that writing to a host that hung up fails inside SendAnswer instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);
    std::string error;
    // On failure the reason goes to stderr, "ready" is never printed and the exit code is 1.
    if (!Start(error)) {
        std::fprintf(stderr, "qvstation: %s\n", error.c_str());
        return 1;
    }
    Reply("ready");
    Loop();
    // Reached after quit, a stop signal or a poll failure; the endpoint is closed in each case.
    m_endpoint->Close();
    return 0;
}

bool StationEmulator::Start(std::string& error) {
    // An empty cartridge path leaves the slot empty; a path that fails to load stops start-up
    // before the endpoint opens.
    if (!m_options.cartridgePath.empty()) {
        if (!m_cartridge.Load(m_options.cartridgePath, error)) {
            return false;
        }
        m_station->SetCartridge(&m_cartridge);
    }
    if (!m_options.recordPath.empty() && !m_station->Recorder().Start(m_options.recordPath, error)) {
        return false;
    }
    return m_endpoint->Open(error);
}

// Each line is flushed so a reader sees replies at once, even when stdout is a pipe.
void StationEmulator::Reply(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void StationEmulator::Loop() {
    while (!m_quit && g_stopRequested == 0) {
        // Cleared on each pass, so Unplug blocks further work only for the rest of the pass in
        // which it ran.
        m_linkBroken = false;
        // The list is rebuilt every pass because connections come and go. Its order is stdin,
        // listener, then connections, and the index below must follow that order.
        std::vector<pollfd> descriptors;
        if (m_controlOpen) {
            descriptors.push_back({STDIN_FILENO, POLLIN, 0});
        }
        const int listener = m_endpoint->ListenDescriptor();
        if (listener >= 0) {
            descriptors.push_back({listener, POLLIN, 0});
        }
        // Raw pointers are taken as a snapshot so that a connection dropped during this pass can
        // be detected below rather than used.
        std::vector<HostConnection*> connections;
        for (const auto& connection : m_endpoint->Connections()) {
            descriptors.push_back({connection->fd, POLLIN, 0});
            connections.push_back(connection.get());
        }
        // A timeout returns 0 and still runs the periodic checks; any error other than EINTR ends
        // the loop.
        if (poll(descriptors.data(), descriptors.size(), kLoopTickMilliseconds) < 0 && errno != EINTR) {
            break;
        }
        size_t index = 0;
        // The index advances only for descriptors that were added, keeping it aligned with the
        // list.
        if (m_controlOpen && descriptors[index++].revents != 0) {
            ReadControlInput();
        }
        // No new host is accepted in the pass in which Unplug closed the endpoint.
        if (listener >= 0 && descriptors[index++].revents != 0 && !m_linkBroken) {
            m_endpoint->AcceptHost();
        }
        for (HostConnection* connection : connections) {
            const short events = descriptors[index++].revents;
            // A control line may have unplugged the station meanwhile.
            const auto& current = m_endpoint->Connections();
            const bool stillOpen = std::any_of(current.begin(), current.end(),
                                               [&](const auto& entry) { return entry.get() == connection; });
            if (events != 0 && stillOpen && !m_quit && !m_linkBroken) {
                ServeConnection(*connection);
            }
        }
        // Periodic work runs on every pass, whether or not anything was ready.
        const auto now = Clock::now();
        DropStalePartialFrames(now);
        m_station->CheckKeepAlive(now);
    }
}

void StationEmulator::ReadControlInput() {
    char buffer[1024];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
    // End of input or a hard read error stops polling stdin for good while the station keeps
    // running; EAGAIN or EINTR just wait for the next pass.
    if (count <= 0) {
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            m_controlOpen = false; // no more control lines; the station goes on
        }
        return;
    }
    m_controlBuffer.append(buffer, static_cast<size_t>(count));
    size_t end = 0;
    // Complete lines are handled in order; a trailing partial line stays in the buffer for more
    // input.
    while ((end = m_controlBuffer.find('\n')) != std::string::npos) {
        const std::string line = m_controlBuffer.substr(0, end);
        m_controlBuffer.erase(0, end + 1);
        HandleControlLine(line);
    }
    // An unterminated line longer than 4096 bytes is thrown away to bound the buffer.
    if (m_controlBuffer.size() > 4096) {
        m_controlBuffer.clear();
    }
}

void StationEmulator::HandleControlLine(const std::string& line) {
    const ControlCommand command = ParseControlLine(line);
    std::string error;
    switch (command.action) {
    case ControlAction::Pull:
        error = m_station->Pull() ? "" : "no cartridge in the slot";
        break;
    case ControlAction::Insert:
        error = m_station->Insert() ? "" : "no pulled cartridge to insert";
        break;
    case ControlAction::PowerLow:
    case ControlAction::PowerOk:
        m_station->SetPowerLow(command.action == ControlAction::PowerLow);
        break;
    case ControlAction::Unplug:
        // Setting m_linkBroken stops the rest of this pass, and any WaitWhileBusy in progress,
        // from serving the closed endpoint.
        m_endpoint->Close();
        m_linkBroken = true;
        break;
    case ControlAction::Plug:
        // Plug does nothing when the endpoint is already open; a failed Open is reported through
        // error.
        if (!m_endpoint->IsOpen()) {
            m_endpoint->Open(error);
        }
        break;
    // Status and Timing answer with their own line instead of the "ok" echo.
    case ControlAction::Status:
        Reply(m_station->Describe());
        return;
    case ControlAction::Timing:
        Reply(DescribeTiming());
        return;
    case ControlAction::Quit:
        m_quit = true;
        break;
    case ControlAction::RecordStart:
        m_station->Recorder().Start(command.path, error);
        break;
    case ControlAction::RecordStop:
        error = m_station->Recorder().Stop() ? "" : "no record is being kept";
        break;
    case ControlAction::Invalid:
        // Blank or whitespace-only lines get no reply.
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            return;
        }
        error = command.error.empty() ? "unknown control line" : command.error;
        break;
    // The remaining actions are fault settings.
    default:
        error = ApplyFault(command);
        break;
    }
    // Every other line is echoed back, prefixed by "ok" or by "error" and the reason.
    Reply(error.empty() ? "ok " + line : "error " + error + ": " + line);
}

std::string StationEmulator::ApplyFault(const ControlCommand& command) {
    FaultInjector& faults = m_station->Faults();
    switch (command.action) {
    case ControlAction::FaultSeed:
        faults.Seed(command.value);
        break;
    case ControlAction::FaultLoseWrites:
        faults.LoseWrites(command.value);
        break;
    case ControlAction::FaultFlipReads:
        faults.FlipReads(command.value);
        break;
    case ControlAction::FaultAddressStuck:
        faults.LinesOf(command.chipSelect).StickAddress(command.line, command.other != 0);
        break;
    case ControlAction::FaultAddressShort:
        faults.LinesOf(command.chipSelect).ShortAddresses(command.line, command.other);
        break;
    case ControlAction::FaultDataStuck:
        faults.LinesOf(command.chipSelect).StickData(command.line, command.other != 0);
        break;
    case ControlAction::FaultEraseLeaves:
        faults.LeaveAfterErase(command.chipSelect, command.value, command.address);
        break;
    case ControlAction::FaultStatus:
        faults.AnswerStatus(command.request, command.status, command.value);
        break;
    case ControlAction::FaultRangeLie:
        faults.LieAboutRange(command.chipSelect, *command.address, command.value);
        break;
    case ControlAction::FaultNone:
        faults.Clear();
        break;
    // Actions that reach here without being faults get an error text; an empty string means
    // success.
    default:
        return "not a fault";
    }
    return {};
}

std::string StationEmulator::DescribeTiming() const {
    // Whole microseconds: the benchmark compares them with its own clock.
    char line[160];
    // The scale is 0 unless timing is realistic, where an unset time scale counts as 1.
    std::snprintf(line, sizeof(line), "timing modelled-us=%lld chip-us=%lld link-us=%lld scale=%g",
                  static_cast<long long>((m_chipTime + m_linkTime).count()), static_cast<long long>(m_chipTime.count()),
                  static_cast<long long>(m_linkTime.count()),
                  m_options.timing == Timing::Realistic ? m_options.timeScale.value_or(1.0) : 0.0);
    return line;
}

void StationEmulator::ServeConnection(HostConnection& connection) {
    uint8_t buffer[8192];
    const ssize_t count = read(connection.fd, buffer, sizeof(buffer));
    // End of file or a hard error drops the connection; EAGAIN and EINTR leave it for the next
    // pass.
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
        m_endpoint->DropConnection(connection);
        return;
    }
    // While the endpoint reports input as not audible, bytes are read and discarded, so they never
    // reach the decoder.
    if (count < 0 || !m_endpoint->InputAudible()) {
        return;
    }
    // lastInput is what DropStalePartialFrames measures silence from.
    connection.lastInput = Clock::now();
    connection.session.decoder.Feed(std::span(buffer, static_cast<size_t>(count)));
    // Several requests arriving in one read are served one after another.
    while (auto request = connection.session.decoder.Next()) {
        const std::vector<uint8_t> answer = m_station->Serve(*request, connection.session);
        const size_t requestSize = podlink::kFrameHeaderSize + request->payload.size() + podlink::kFrameTrailerSize;
        // Link time covers both directions: the request's header, payload and trailer plus the
        // encoded answer, converted to time by the endpoint.
        WaitWhileBusy(m_endpoint->TransferTime(requestSize + answer.size()), BusyKind::Link);
        if (m_quit || m_linkBroken) {
            return; // the station went away in the middle of the request
        }
        if (!SendAnswer(connection, answer)) {
            m_endpoint->DropConnection(connection);
            return;
        }
        // The baud change is applied only after the answer went out at the old rate, and the
        // station's record follows the endpoint.
        if (const auto baud = m_station->TakeBaudChange()) {
            m_endpoint->ApplyBaud(*baud);
            m_station->SetBaud(*baud);
        }
    }
}

bool StationEmulator::SendAnswer(HostConnection& connection, const std::vector<uint8_t>& answer) {
    // One TxTimeout deadline covers the whole answer, not each write.
    const auto deadline = Clock::now() + m_station->TxTimeout();
    size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t count = write(connection.fd, answer.data() + sent, answer.size() - sent);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        // A write that returns 0, or one that would block, falls through to waiting until the
        // descriptor can be written.
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd descriptor{connection.fd, POLLOUT, 0};
        // An expired deadline, a poll timeout or a poll error returns false, and ServeConnection
        // then drops the connection.
        if (left.count() <= 0 || poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
    }
    return true;
}

void StationEmulator::DropStalePartialFrames(Clock::time_point now) {
    for (const auto& connection : m_endpoint->Connections()) {
        // A partial frame is cleared once its connection has been silent longer than RxTimeout, so
        // later bytes start a fresh frame.
        if (connection->session.decoder.HasPartialFrame() && now - connection->lastInput > m_station->RxTimeout()) {
            connection->session.decoder.Clear();
        }
    }
}

void StationEmulator::WaitWhileBusy(std::chrono::microseconds time, BusyKind kind) {
    // Time is counted in both timings, so DescribeTiming reports modelled time even when nothing
    // waits.
    if (time.count() <= 0) {
        return;
    }
    (kind == BusyKind::Chip ? m_chipTime : m_linkTime) += time;
    if (m_options.timing != Timing::Realistic) {
        return;
    }
    // Scaled by timeScale; for example, 2000 us with a scale of 0.5 waits 1 ms.
    const auto scaled = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double, std::micro>(
        static_cast<double>(time.count()) * m_options.timeScale.value_or(1.0)));
    const auto deadline = Clock::now() + scaled;
    // A quit or unplug read from a control line during the wait cuts it short.
    while (!m_quit && !m_linkBroken) {
        const auto left = deadline - Clock::now();
        if (left.count() <= 0) {
            return;
        }
        const timespec timeout = ToTimespec(left);
        pollfd control{STDIN_FILENO, POLLIN, 0};
        // With stdin closed, ppoll gets no descriptors and only sleeps until the timeout; a null
        // signal mask keeps the current one.
        const int ready = ppoll(&control, m_controlOpen ? 1 : 0, &timeout, nullptr);
        if (ready > 0 && m_controlOpen) {
            ReadControlInput();
        }
    }
}

} // namespace qvstation
