/*
 * Wraps a StationProcess with a temporary folder, a socket path inside it and a cartridge file
 * written there, and builds the emulator's command line from these. UseSample and UseChips only
 * set the file for the next Start.
 */
#include "EmulatedStation.h"

#include <algorithm>
#include <filesystem>

namespace qvstation {

namespace fs = std::filesystem;

// Relies on declaration order: m_folder exists before m_socket is made from it, and m_socket
// exists before the variable points at it.
EmulatedStation::EmulatedStation()
    : m_socket(m_folder.File("usb.sock")), m_socketVariable("QV_USB_STATION", m_socket.c_str()) {}

EmulatedStation::~EmulatedStation() {
    m_process.Kill();
}

void EmulatedStation::UseSample(const std::string& name) {
    m_cartridge = m_folder.File("cartridge.xml");
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "tools/qvstation/cartridges" / (name + ".xml"), m_cartridge,
                  fs::copy_options::overwrite_existing);
}

void EmulatedStation::UseChips(const std::string& chips) {
    m_cartridge = m_folder.Write("cartridge.xml", "<cartridge>" + chips + "</cartridge>\n");
}

bool EmulatedStation::Start(std::string& error, const std::vector<std::string>& extraArguments) {
    std::vector<std::string> arguments = {"--socket", m_socket};
    if (!m_cartridge.empty())
        arguments.insert(arguments.end(), {"--cartridge", m_cartridge});
    if (std::find(extraArguments.begin(), extraArguments.end(), "--timing") == extraArguments.end())
        arguments.insert(arguments.end(), {"--timing", "fast"});
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return m_process.Start(arguments, error);
}

bool EmulatedStation::Control(const std::string& line) {
    // An empty reply on time-out fails, as does any line not starting with "ok".
    return m_process.Control(line).rfind("ok", 0) == 0;
}

} // namespace qvstation
