/*
 * Creates a uniquely named folder with mkdtemp and deletes its whole tree on destruction; Write
 * and Read go through the WholeFile helpers on paths under it.
 */
#include "TemporaryFolder.h"

#include "WholeFile.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qvtest {

TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp replaces XXXXXX in place, so pattern becomes the
    // folder's path.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qvtest-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TemporaryFolder::Write(const std::string& name, std::string_view text) const {
    std::string path = File(name);
    writeWholeFile(path, text);
    return path;
}

std::string TemporaryFolder::Read(const std::string& name) const {
    return readWholeFile(File(name));
}

} // namespace qvtest
