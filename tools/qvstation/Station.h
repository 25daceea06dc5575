#pragma once

#include "BusController.h"
#include "BusRecorder.h"
#include "Cartridge.h"
#include "FaultInjector.h"

#include "podlink/protocol/WireFrame.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The station itself: it answers the host's requests (StationProtocol.h),
// keeps its mode, its power measurement and its low-power detection, and
// drives the cartridge bus through its BusController. Transport-free: the
// emulator's event loop hands it request frames and sends back its answers.
namespace qvstation {

enum class Timing {
    Fast,      // every answer at once
    Realistic, // chips take their datasheet times, the link its speed
};

// What a modelled duration is spent on.
enum class BusyKind {
    Chip, // programming and erasing
    Link, // bytes on the wire, and the delay the host asked for
};

// What one host connection remembers: its receive buffer and the last answer,
// sent again when the host repeats a request it got no answer to.
struct LinkSession {
    podlink::FrameDecoder decoder;
    bool hasLastAnswer = false;
    uint8_t lastCommand = 0;
    uint8_t lastSequence = 0;
    uint16_t lastCrc = 0;
    std::vector<uint8_t> lastAnswer;
};

class Station {
public:
    using Clock = std::chrono::steady_clock;
    // Told every modelled duration, in both timings; with realistic timing
    // it waits that long on behalf of a slow chip or link, and the event loop
    // keeps reading control lines meanwhile.
    using Waiter = std::function<void(std::chrono::microseconds, BusyKind)>;

    Station(uint8_t generation, uint8_t kind, Timing timing, std::chrono::milliseconds keepAlive);

    // The cartridge in the slot, or nullptr for an empty slot. Not owned.
    void SetCartridge(Cartridge* cartridge);
    void SetWaiter(Waiter waiter) { m_waiter = std::move(waiter); }
    FaultInjector& Faults() { return m_faults; }
    BusRecorder& Recorder() { return m_recorder; }

    // The encoded answer to one request.
    std::vector<uint8_t> Serve(const podlink::WireFrame& request, LinkSession& session);

    // Control lines.
    bool Pull();
    bool Insert();
    void SetPowerLow(bool low);
    // Falls back to the idle mode when the host has been silent too long.
    void CheckKeepAlive(Clock::time_point now);
    // One line describing the station, for the "status" control line.
    std::string Describe() const;

    // Serial line settings the transport applies.
    uint32_t Baud() const { return m_baud; }
    void SetBaud(uint32_t baud) { m_baud = baud; }
    // A baud rate change the host asked for, due once the answer is out.
    std::optional<uint32_t> TakeBaudChange();
    std::chrono::milliseconds RxTimeout() const { return m_rxTimeout; }
    std::chrono::milliseconds TxTimeout() const { return m_txTimeout; }
    Timing TimingMode() const { return m_timing; }
    uint8_t Mode() const { return m_mode; }

private:
    using Writer = podlink::PayloadWriter;
    using Reader = podlink::PayloadReader;

    int32_t Dispatch(uint8_t command, Reader& request, Writer& results);
    int32_t HandleHello(Writer& results) const;
    int32_t HandleVersion(Writer& results) const;
    int32_t HandleInfo(Writer& results) const;
    int32_t HandleSetMode(Reader& request);
    int32_t HandleMeasurePower(Reader& request, Writer& results);
    int32_t HandlePowerSetting(uint8_t command, Reader& request);
    int32_t HandleCartPower(Reader& request);
    int32_t HandleSetBaud(Reader& request);
    int32_t HandleLinkTiming(uint8_t command, Reader& request);
    int32_t HandleSequence(uint8_t command, Reader& request, Writer& results);
    int32_t HandleTransfer(uint8_t command, Reader& request, Writer& results);
    int32_t HandleSpecial(uint8_t command, Reader& request, Writer& results);
    // Refuses bus work when the slot is empty or unpowered (a second
    // generation station can tell).
    int32_t CheckCartridgeReady() const;
    bool CartridgePresent() const { return m_cartridge != nullptr && !m_pulled; }
    bool CanMeasure() const { return m_generation >= podlink::kGenerationSecond; }
    uint8_t CurrentPower() const;
    void UpdatePowerDetection();
    void ApplyBus();
    void WaitFor(std::chrono::microseconds time, BusyKind kind);

    const uint8_t m_generation;
    const uint8_t m_kind;
    const Timing m_timing;
    const std::chrono::milliseconds m_keepAlive;
    FaultInjector m_faults;
    BusRecorder m_recorder;
    BusController m_bus{m_faults, m_recorder};
    Waiter m_waiter;
    Cartridge* m_cartridge = nullptr;

    bool m_pulled = false;
    bool m_cartPower = false;
    bool m_powerLow = false;
    uint8_t m_worstEver = 0;
    uint8_t m_threshold = 0xE5;
    uint8_t m_detectionState = 0;
    uint8_t m_mode = podlink::kModeIdle;
    int32_t m_lastError = 110;
    Clock::time_point m_lastRequest = Clock::now();

    uint32_t m_baud = 115200;
    std::optional<uint32_t> m_pendingBaud;
    std::chrono::milliseconds m_rxTimeout{500};
    std::chrono::milliseconds m_txTimeout{2000};
    std::chrono::microseconds m_commDelay{0};
    std::array<uint8_t, 256> m_special{};
};

} // namespace qvstation
