#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Sets the application data directory's shipped settings to erase and write
// cartridges in full ("change-only-write" 0): benchmarks whose runs burn the
// same image again, and whose figures are those of a whole burn, would
// otherwise find the cartridge right from the second run on and write
// nothing. False when the setting is not where it is expected.
inline bool UseFullWrites(const std::filesystem::path& dataDirectory) {
    const std::filesystem::path path = dataDirectory / "control/base.config.xml";
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string on = "<change-only-write>1</change-only-write>";
    const size_t at = text.find(on);
    if (at == std::string::npos)
        return false;
    text.replace(at, on.size(), "<change-only-write>0</change-only-write>");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return true;
}
