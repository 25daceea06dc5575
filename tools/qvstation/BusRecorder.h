#pragma once

#include "BusEvent.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the bus record: one line per operation on the cartridge bus, in the
// format of BusEvent.h, to a file tests read while the emulator runs.
// Programmed bytes that follow one another on a chip select share one line,
// so a 4096-byte write is one line, not 4096. The lines of a request are out
// when its answer is: Flush runs after every request. When no record is
// being kept every call returns after one test.
namespace qvstation {

class BusRecorder {
public:
    BusRecorder() = default;
    ~BusRecorder();
    BusRecorder(const BusRecorder&) = delete;
    BusRecorder& operator=(const BusRecorder&) = delete;

    // Starts a new record in the file (replacing it), ending any record
    // being kept. False with error set when the file cannot be made.
    bool Start(const std::string& path, std::string& error);
    // Ends the record; false when none was being kept.
    bool Stop();
    bool Active() const { return m_file != nullptr; }

    void Program(uint16_t chipSelect, uint32_t offset, uint8_t value);
    void Erase(uint16_t chipSelect, uint32_t offset, uint32_t length, bool wholeChip);
    void Read(uint16_t chipSelect, uint32_t offset, uint32_t length);
    void RangeCheck(uint16_t chipSelect, uint32_t offset, uint32_t length, uint8_t mode, uint16_t seed,
                    uint16_t result);
    // Writes what is pending and hands it to the system.
    void Flush();

private:
    void Write(const BusEvent& event);
    void WritePendingProgram();

    // The longest run of programmed bytes on one line.
    static constexpr size_t kMaxRun = 4096;

    std::FILE* m_file = nullptr;
    BusEvent m_run; // programmed bytes not yet written out
};

} // namespace qvstation
