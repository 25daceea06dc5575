/*
 * Reads and writes whole files in binary mode. replaceSetting rewrites one tagged value of a
 * settings file by reading the file whole, splicing in the new value and writing it back.
 */
#include "WholeFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvtest {

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeWholeFile(const std::string& path, std::string_view content) {
    // A bare file name has no parent to make.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool replaceSetting(const std::string& file, const std::string& key, const std::string& value) {
    std::string settings = readWholeFile(file);
    const std::string open = "<" + key + ">";
    const size_t start = settings.find(open);
    const size_t end = settings.find("</" + key + ">", start);
    if (start == std::string::npos || end == std::string::npos)
        return false;
    // Only the first such setting changes: for key "port" and "<port>80</port>", start is 0, the
    // open tag is 6 long and end is 8, so 2 characters become value.
    settings.replace(start + open.size(), end - start - open.size(), value);
    writeWholeFile(file, settings);
    return true;
}

} // namespace qvtest
