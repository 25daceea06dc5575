/*
 * Gathers descriptive text about the host and the program: uname plus the os-release PRETTY_NAME
 * for the system, a file's ELF version record for versions, and the proxy environment variables.
 * GetEngineVersion asks the dynamic loader where the loaded engine library lies, falls back to the
 * program's libraries folder, and reads that file's version.
 */
#include "utils/files/SystemInfo.h"

#include "utils/files/ElfVersionRecord.h"
#include "utils/files/FileLocation.h"
#include "utils/files/FileManager.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/utsname.h>
#include <cstdio>
#include <cstdlib>

namespace {

const char kEngineLibrary[] = "libEngine.so";

// "6.1.0-18-amd64" gives "6.1".
std::string kernelVersion(const std::string& release) {
    size_t firstDot = release.find('.');
    if (firstDot == std::string::npos)
        return release;
    // From "6.1.0-18-amd64" the first dot is at 1 and the first non-digit after it is at 3, so
    // "6.1" is kept; with no such character the whole release is kept.
    size_t end = release.find_first_not_of("0123456789", firstDot + 1);
    return release.substr(0, end);
}

std::string unquote(std::string value) {
    // Only a matching pair of quotes is removed; nothing inside is unescaped.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string distributionName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        FILE* file = std::fopen(path, "r");
        if (!file)
            continue;
        std::string line, name;
        bool more = true;
        while (more && name.empty()) {
            more = FileManager::ReadLine(file, line);
            // Checked after every ReadLine, including the one that returns false, so a last line
            // without a line end is still looked at.
            if (line.rfind("PRETTY_NAME=", 0) == 0)
                name = unquote(line.substr(12));
        }
        std::fclose(file);
        // The first file that opens decides: without PRETTY_NAME in it the result is empty and the
        // second file is not tried.
        return name;
    }
    return std::string();
}

std::string loadedLibraryPath(const char* name) {
    // RTLD_NOLOAD yields a handle only for a library that is already loaded, so nothing is loaded
    // here; dlclose drops the reference this dlopen added.
    void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return std::string();
    std::string path;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = map->l_name;
    dlclose(handle);
    return path;
}

} // namespace

std::string GetOSName() {
    utsname info;
    if (uname(&info) != 0)
        return "Linux";
    std::string name = std::string(info.sysname) + " " + kernelVersion(info.release);
    std::string distribution = distributionName();
    if (!distribution.empty())
        name += " (" + distribution + ")";
    return name;
}

std::string GetFileVersionString(const FileLocation* location) {
    std::string path = location ? location->Path() : std::string("/proc/self/exe");
    auto record = ElfVersionRecord::ReadFile(path);
    if (!record)
        return "no version resource found";
    auto found = record->find("040904B0/FileVersion");
    if (found == record->end())
        return std::string();
    std::string version = found->second;
    for (size_t at = version.find(", "); at != std::string::npos; at = version.find(", ", at))
        version.replace(at, 2, ".");
    size_t first = version.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return version.substr(first, version.find_last_not_of(' ') - first + 1);
}

std::string GetEngineVersion() {
    // The engine is normally loaded already; otherwise it sits with the
    // program's other libraries.
    std::string path = loadedLibraryPath(kEngineLibrary);
    FileLocation location = path.empty() ? FileManager::ApplicationLibrariesDirectory().Child(kEngineLibrary)
                                         : FileManager::makeLocation(path);
    return GetFileVersionString(&location);
}

std::string GetPlatformName() {
    return "Linux";
}

std::string GetSystemProxy() {
    const char* proxy = std::getenv("http_proxy");
    if (!proxy || !*proxy)
        proxy = std::getenv("HTTP_PROXY");
    if (!proxy || !*proxy)
        return std::string();
    std::string text = proxy;
    const std::string marker = ";http=";
    // Only an http= entry after a semicolon is picked out; any other value comes back whole.
    size_t at = text.find(marker);
    if (at == std::string::npos)
        return text;
    size_t start = at + marker.size();
    size_t end = text.find(';', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
