/*
 * Gives a test a throwaway application data directory. The constructor creates the fixed subfolder
 * inside a temporary folder, points the environment variable at that folder and shuts the
 * process-wide configuration stores down, so their next use reads from here.
 */
#include "TempAppData.h"

#include "utils/config/config.h"
#include "utils/files/FileManager.h"

#include <filesystem>
#include <sstream>

namespace qvtest {

TempAppData::TempAppData() {
    // The subfolder must exist beforehand, because ApplicationDataDirectory falls back to the
    // executables' folder when it is missing.
    std::filesystem::create_directories(m_common.File("Tollwick/Quorva"));
    m_variable.set(m_common.Path().c_str());
    // Stores that were already built would keep reading the previous folder's files.
    config::shutdown();
}

// The stores close before the variable names the old folder again.
TempAppData::~TempAppData() {
    config::shutdown();
}

// This is asked of FileManager on every call, so it follows the environment variable that is in
// force at the time.
FileLocation TempAppData::dataDirectory() const {
    return FileManager::ApplicationDataDirectory();
}

std::string TempAppData::write(const std::string& relative, const std::string& content) const {
    return m_common.Write("Tollwick/Quorva/" + relative, content);
}

std::string TempAppData::read(const std::string& relative) const {
    return m_common.Read("Tollwick/Quorva/" + relative);
}

std::vector<std::string> TempAppData::logLines(const std::string& relative) const {
    std::vector<std::string> lines;
    std::istringstream in(read(relative));
    for (std::string line; std::getline(in, line);) {
        // Everything up to and including the first "> " is dropped. For example, "x> started"
        // gives "started", and a line without "> " is kept whole.
        const size_t text = line.find("> ");
        lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
    }
    return lines;
}

} // namespace qvtest
