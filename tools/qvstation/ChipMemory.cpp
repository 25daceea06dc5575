/*
 * Backs a chip's contents with a shared read-write mapping of its data file. Open creates or
 * reopens the file and pads it with erased bytes up to the chip size. It then maps the file and
 * closes the descriptor. Release unmaps it, and the move operations hand the mapping over, leaving
 * the source empty so only the receiving object unmaps it.
 */
#include "ChipMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace qvstation {
namespace {

// Reads errno, so it must run straight after the failing system call.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Appends 0xFF bytes up to size; a sparse zero-filled extension would read
// as programmed data.
bool ExtendErased(int descriptor, off_t from, uint32_t size) {
    // Pads in 64 KiB blocks through pwrite, which leaves the file offset alone: growing a 100 KiB
    // file to 512 KiB takes six full blocks and one of 28 KiB.
    std::vector<uint8_t> erased(64 * 1024, 0xFF);
    off_t position = from;
    while (position < static_cast<off_t>(size)) {
        const size_t chunk = std::min<size_t>(erased.size(), static_cast<size_t>(size - position));
        const ssize_t written = pwrite(descriptor, erased.data(), chunk, position);
        // A write of zero bytes or an error ends the padding as a failure instead of looping
        // forever.
        if (written <= 0) {
            return false;
        }
        position += written;
    }
    return true;
}

} // namespace

ChipMemory::~ChipMemory() {
    Release();
}

// The source is left with no mapping and size zero, so its destructor does nothing.
ChipMemory::ChipMemory(ChipMemory&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

ChipMemory& ChipMemory::operator=(ChipMemory&& other) noexcept {
    if (this != &other) {
        Release();
        m_bytes = std::exchange(other.m_bytes, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void ChipMemory::Release() {
    if (m_bytes != nullptr) {
        munmap(m_bytes, m_size);
        m_bytes = nullptr;
        m_size = 0;
    }
}

bool ChipMemory::Open(const std::string& path, uint32_t size, std::string& error) {
    // Dropping any earlier mapping first lets one object be reopened on another file.
    Release();
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        error = SystemError("cannot open chip data file", path);
        return false;
    }
    struct stat status {};
    bool ok = fstat(descriptor, &status) == 0;
    if (ok && status.st_size > static_cast<off_t>(size)) {
        error = "chip data file " + path + " holds " + std::to_string(status.st_size) +
                " bytes, more than the chip's " + std::to_string(size);
        close(descriptor);
        return false;
    }
    ok = ok && ExtendErased(descriptor, status.st_size, size);
    void* mapping = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0) : MAP_FAILED;
    if (mapping == MAP_FAILED) {
        error = SystemError("cannot map chip data file", path);
        close(descriptor);
        return false;
    }
    // A mapping stays valid after its descriptor is closed, so no descriptor is held per chip.
    close(descriptor);
    m_bytes = static_cast<uint8_t*>(mapping);
    // m_size must equal the mapped length, because Release passes it to munmap.
    m_size = size;
    return true;
}

void ChipMemory::Copy(uint32_t offset, uint8_t* out, uint32_t count) const {
    std::memcpy(out, m_bytes + offset, count);
}

void ChipMemory::Fill(uint32_t offset, uint32_t length, uint8_t value) {
    // offset + length must lie within Size().
    std::memset(m_bytes + offset, value, length);
}

} // namespace qvstation
