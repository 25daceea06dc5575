#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The contents of one chip, kept in its data file. The file is mapped into
// memory and shared, so every write reaches the file without a flush and a
// cartridge written in one run is read back by the next, even when the
// emulator is killed.
namespace qvstation {

class ChipMemory {
public:
    ChipMemory() = default;
    ~ChipMemory();
    ChipMemory(const ChipMemory&) = delete;
    ChipMemory& operator=(const ChipMemory&) = delete;
    ChipMemory(ChipMemory&& other) noexcept;
    ChipMemory& operator=(ChipMemory&& other) noexcept;

    // Opens or creates the file. A missing file, or a shorter one, is filled
    // up with 0xFF (erased) to size bytes. A longer file is refused, so that
    // a wrong model never cuts off someone's data. False with error set on
    // failure.
    bool Open(const std::string& path, uint32_t size, std::string& error);

    uint32_t Size() const { return m_size; }
    uint8_t Get(uint32_t offset) const { return m_bytes[offset]; }
    void Set(uint32_t offset, uint8_t value) { m_bytes[offset] = value; }
    void Fill(uint32_t offset, uint32_t length, uint8_t value);
    // count bytes from offset on (offset + count at most Size()).
    void Copy(uint32_t offset, uint8_t* out, uint32_t count) const;

private:
    void Release();

    uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
};

} // namespace qvstation
