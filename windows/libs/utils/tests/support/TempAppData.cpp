/*
 * Redirects the shared application data folder to a temporary folder for one test and restores the
 * environment afterwards. The constructor creates the application folder inside, points
 * QV_COMMON_APPDATA at the temporary folder and shuts config down so stores reopen under the new
 * location. The destructor shuts config down again before restoring the variable.
 */
#include "TempAppData.h"

#include "utils/config/config.h"
#include "utils/files/FileManager.h"

#include <cstdlib>
#include <filesystem>

namespace qvtest {

// Records whether the variable was set at all, so an unset variable is unset again rather than set
// to empty.
TempAppData::TempAppData() {
    const char* previous = std::getenv("QV_COMMON_APPDATA");
    m_hadPrevious = previous != nullptr;
    m_previous = previous ? previous : "";
    std::filesystem::create_directories(m_common.File("Tollwick/Quorva"));
    setenv("QV_COMMON_APPDATA", m_common.Path().c_str(), 1);
    // Shuts config down so that stores opened under the old location are not reused.
    config::shutdown();
}

TempAppData::~TempAppData() {
    // Shuts config down before the variable changes, while the temporary folder still exists.
    config::shutdown();
    if (m_hadPrevious)
        setenv("QV_COMMON_APPDATA", m_previous.c_str(), 1);
    else
        unsetenv("QV_COMMON_APPDATA");
}

FileLocation TempAppData::dataDirectory() const {
    return FileManager::ApplicationDataDirectory();
}

// The relative path is taken below the application folder inside the temporary folder.
std::string TempAppData::write(const std::string& relative, const std::string& content) const {
    return m_common.Write("Tollwick/Quorva/" + relative, content);
}

std::string TempAppData::read(const std::string& relative) const {
    return m_common.Read("Tollwick/Quorva/" + relative);
}

} // namespace qvtest
