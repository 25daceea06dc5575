/*
 * Creates a uniquely named folder with mkdtemp, which fills in the XXXXXX in place, and deletes
 * the whole tree on destruction, ignoring errors. An empty TMPDIR counts as unset.
 */
#include "TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qvstation {

TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/qvtest-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TemporaryFolder::Write(const std::string& name, const std::string& text) const {
    const std::string path = File(name);
    // Overwrites any file of that name.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace qvstation
