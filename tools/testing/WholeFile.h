#pragma once

#include <string>
#include <string_view>

namespace qvtest {

// The whole content of a file ("" when it cannot be read).
std::string readWholeFile(const std::string& path);

// Writes content to path, replacing what is there; the parent folders are made
// as needed.
void writeWholeFile(const std::string& path, std::string_view content);

} // namespace qvtest
