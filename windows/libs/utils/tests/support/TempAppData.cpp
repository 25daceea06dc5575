#include "TempAppData.h"

#include "utils/FileManager.h"
#include "utils/config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeWholeFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

TempFolder::TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvtest-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

FileLocation TempFolder::location() const
{
    return FileManager::makeLocation(m_path);
}

std::string TempFolder::write(const std::string& relative, const std::string& content) const
{
    std::string path = m_path + "/" + relative;
    writeWholeFile(path, content);
    return path;
}

std::string TempFolder::read(const std::string& relative) const
{
    return readWholeFile(m_path + "/" + relative);
}

TempAppData::TempAppData()
{
    const char* previous = std::getenv("QV_COMMON_APPDATA");
    m_hadPrevious = previous != nullptr;
    m_previous = previous ? previous : "";
    std::filesystem::create_directories(m_common.path() + "/Tollwick/Quorva");
    setenv("QV_COMMON_APPDATA", m_common.path().c_str(), 1);
    config::shutdown();
}

TempAppData::~TempAppData()
{
    config::shutdown();
    if (m_hadPrevious)
        setenv("QV_COMMON_APPDATA", m_previous.c_str(), 1);
    else
        unsetenv("QV_COMMON_APPDATA");
}

FileLocation TempAppData::dataDirectory() const
{
    return FileManager::ApplicationDataDirectory();
}

std::string TempAppData::write(const std::string& relative, const std::string& content) const
{
    return m_common.write("Tollwick/Quorva/" + relative, content);
}

std::string TempAppData::read(const std::string& relative) const
{
    return m_common.read("Tollwick/Quorva/" + relative);
}

} // namespace qvtest
