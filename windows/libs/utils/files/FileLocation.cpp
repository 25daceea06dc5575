/*
 * Implements FileLocation as a handle owning one heap FileLocationImpl that holds the path.
 * Copying and assigning never share an impl: each location keeps its own and only the path string
 * is copied, so the destructor can delete m_impl. Path arithmetic is plain string work on "/";
 * Exists, Size and Open reach the file system with the path as stored.
 */
#include "utils/files/FileLocation.h"

#include "utils/files/FileLocationImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileLocation locationOf(std::string path) {
    // Adopting hands the new impl to the location, which deletes it.
    return FileLocation(new FileLocationImpl(std::move(path)), true);
}

} // namespace

FileLocation::FileLocation() : m_impl(new FileLocationImpl) {}

FileLocation::FileLocation(FileLocationImpl* impl, bool adopt)
    : m_impl(adopt ? impl : new FileLocationImpl(impl ? impl->path() : std::string())) {
    if (!m_impl)
        m_impl = new FileLocationImpl;
}

FileLocation::FileLocation(const FileLocation& other) : m_impl(new FileLocationImpl(other.Path())) {}

FileLocation& FileLocation::operator=(const FileLocation& other) {
    // Keeps its own impl and replaces only the path.
    if (this != &other)
        m_impl->setPath(other.Path());
    return *this;
}

FileLocation::~FileLocation() {
    delete m_impl;
}

const std::string& FileLocation::Path() const {
    return m_impl->path();
}

std::string FileLocation::FileName() const {
    const std::string& path = Path();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileLocation FileLocation::Parent() const {
    const std::string& path = Path();
    // Examples: "/usr/lib" gives "/usr", "/usr/lib/" gives "/usr/lib", and "lib" with no slash
    // gives itself.
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return *this;
    // Cutting the root's own separator would leave no path at all.
    return locationOf(slash == 0 ? std::string("/") : path.substr(0, slash));
}

FileLocation FileLocation::Child(const std::string& name) const {
    const std::string& path = Path();
    // Examples: "a" with "b" gives "a/b", "a/" with "b" gives "a/b", "a/" with "/b" gives "a//b",
    // and an empty path with "b" gives "/b".
    const bool separatorPresent = (!path.empty() && path.back() == '/') || (!name.empty() && name.front() == '/');
    return locationOf(path + (separatorPresent ? "" : "/") + name);
}

FileLocation FileLocation::ExtendFileName(const std::string& suffix) const {
    return locationOf(Path() + suffix);
}

bool FileLocation::Exists() const {
    struct stat info;
    // stat follows links, so a link is judged by its target, and an empty path is never looked up.
    return !Path().empty() && stat(Path().c_str(), &info) == 0;
}

uint32_t FileLocation::Size() const {
    int fd = open(Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info;
    // Sizes of 4 GiB and more keep only their low 32 bits; e.g. 4294967297 bytes reads as 1.
    uint32_t size = fstat(fd, &info) == 0 ? static_cast<uint32_t>(info.st_size & 0xFFFFFFFFu) : 0;
    close(fd);
    return size;
}

FILE* FileLocation::Open(const char* mode) const {
    return std::fopen(Path().c_str(), mode);
}

bool FileLocation::operator==(const FileLocation& other) const {
    // A byte comparison: "a/b" and "a//b" differ even though they name the same file.
    return Path() == other.Path();
}
