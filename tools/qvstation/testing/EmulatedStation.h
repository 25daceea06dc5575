#pragma once

#include "StationProcess.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <string>
#include <vector>

namespace qvstation {

// The station emulator with a cartridge in its slot, on a USB socket in a
// temporary folder of its own. While the object lives QV_USB_STATION names
// that socket, so that the program and the device libraries of this process
// find the station; the variable's old value comes back when it goes. The
// chips' data files are made in the folder, beside the cartridge file.
class EmulatedStation {
public:
    EmulatedStation();
    ~EmulatedStation();
    EmulatedStation(const EmulatedStation&) = delete;
    EmulatedStation& operator=(const EmulatedStation&) = delete;

    // The cartridge for the next Start: a copy of a sample cartridge (a file
    // name in tools/qvstation/cartridges, without ".xml"), or one of the
    // given chip elements (<chip cs=... model=... data=.../>). Without
    // either the slot is empty.
    void UseSample(const std::string& name);
    void UseChips(const std::string& chips);
    // Starts the emulator on the socket with the cartridge, fast timing
    // unless the extra arguments give a --timing of their own, and waits for
    // "ready". False with error set.
    bool Start(std::string& error, const std::vector<std::string>& extraArguments = {});
    // Sends a control line; true when the emulator answered "ok".
    bool Control(const std::string& line);

    // A file in the station's folder (a chip's data file).
    std::string File(const std::string& name) const { return m_folder.File(name); }
    const std::string& Socket() const { return m_socket; }
    StationProcess& Process() { return m_process; }
    const qvtest::TemporaryFolder& Folder() const { return m_folder; }

private:
    qvtest::TemporaryFolder m_folder;
    const std::string m_socket;
    qvtest::ScopedEnvironment m_socketVariable;
    StationProcess m_process;
    std::string m_cartridge;
};

} // namespace qvstation
