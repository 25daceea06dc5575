#pragma once

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

#include <atomic>
#include <cstdint>
#include <memory>

class LinkerDLLBase;

// The device the linker holds (the device library's object for the kind of
// station found), with what the linker keeps about it: whether the
// connection is open, the station mode last sent and the status word. Every
// part of the linker reaches the device through it.
//
// The linker's thread uses it; SetMode may also be called by the flash
// task's owner (the check-point mode), which is why the open flag and the
// mode are atomic.
class StationDevice {
public:
    // A status the linker goes on after: success, or not supported by this
    // station.
    static bool Accepted(int32_t status) { return status == Status::Success || status == Status::NotSupported; }

    StationDevice();
    ~StationDevice();
    StationDevice(const StationDevice&) = delete;
    StationDevice& operator=(const StationDevice&) = delete;

    // Takes the device just made for the linker type in use.
    void Hold(std::unique_ptr<LinkerDLLBase> device);
    bool Holds() const { return m_device != nullptr; }
    // Closes the line when the connection is open and lets the device go;
    // the linker type becomes "not selected".
    void Release();
    // The device itself, while one is held: chip discovery talks to it
    // directly, before the chip's layout is known.
    LinkerDLLBase& Device() { return *m_device; }

    // One operation of the device: its result, or 190 (the link is not open)
    // while no device is held. Only code that includes
    // podlink/LinkerDLLBase.h can name the operations.
    template <typename Method, typename... Arguments>
    int32_t Call(Method method, Arguments... arguments) {
        return m_device ? (m_device.get()->*method)(arguments...) : Status::LinkNotOpen;
    }

    // From a successful Connect until CommClose.
    bool IsOpen() const { return m_open; }
    void MarkOpen() { m_open = true; }

    // Sent only when the mode changes, so that every transfer does not cost
    // a request; a failure sends the next mode whatever it is.
    int32_t SetMode(podlink::StationMode mode);
    // A reset may put the station back in its first mode: the next mode is
    // sent whatever was sent before.
    int32_t Reset();
    // Clears the open flag, then closes the device's line.
    int32_t CommClose();

    // Zeroed whenever a device is selected (diagnostics seed their sums with it).
    uint16_t StatusWord() const { return m_statusWord; }
    void ClearStatusWord() { m_statusWord = 0; }

private:
    std::unique_ptr<LinkerDLLBase> m_device;
    std::atomic<bool> m_open{false};
    std::atomic<int> m_modeSent{-1};
    uint16_t m_statusWord = 0;
};
