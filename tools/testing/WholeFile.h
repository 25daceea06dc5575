#pragma once

#include <string>
#include <string_view>

namespace qvtest {

// The whole content of a file ("" when it cannot be read).
std::string readWholeFile(const std::string& path);

// Writes content to path, replacing what is there; the parent folders are made
// as needed.
void writeWholeFile(const std::string& path, std::string_view content);

// Gives the setting "<key>...</key>" of a settings file another value; false
// when the file holds no such setting.
bool replaceSetting(const std::string& file, const std::string& key, const std::string& value);

} // namespace qvtest
