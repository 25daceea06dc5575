/*
 * Streams bus events to a text file as they happen. Start opens the file and writes the format
 * header. Program gathers contiguous bytes into one pending run in m_run. Every other event call,
 * and Flush and Stop, first writes that run out, so lines keep call order. Each event call returns
 * at once while no file is open.
 */
#include "BusRecorder.h"

#include <cerrno>
#include <cstring>

namespace qvstation {
BusRecorder::~BusRecorder() {
    Stop();
}

bool BusRecorder::Start(const std::string& path, std::string& error) {
    Stop();
    // The "e" mode flag is the glibc close-on-exec extension, so child processes do not inherit
    // the record file.
    m_file = std::fopen(path.c_str(), "we");
    if (m_file == nullptr) {
        error = "cannot write the bus record " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(m_file, "%.*s\n", static_cast<int>(kBusRecordHeader.size()), kBusRecordHeader.data());
    // Flushed at once so a reader sees the header before any event line.
    std::fflush(m_file);
    return true;
}

bool BusRecorder::Stop() {
    if (m_file == nullptr) {
        return false;
    }
    Flush();
    std::fclose(m_file);
    m_file = nullptr;
    return true;
}

void BusRecorder::Write(const BusEvent& event) {
    const std::string line = FormatBusEvent(event);
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fputc('\n', m_file);
}

void BusRecorder::WritePendingProgram() {
    if (!m_run.bytes.empty()) {
        // Length is set to the byte count so the written event matches what ParseBusEvent rebuilds
        // from the line.
        m_run.length = static_cast<uint32_t>(m_run.bytes.size());
        Write(m_run);
        m_run.bytes.clear();
    }
}

void BusRecorder::Program(uint16_t chipSelect, uint32_t offset, uint8_t value) {
    if (m_file == nullptr) {
        return;
    }
    // A byte at 0x103 joins a run at 0x100 that holds three bytes on the same chip select. A byte
    // at 0x105 writes that run out and starts a new one. So does the next contiguous byte once the
    // run holds 4096.
    const bool continues = !m_run.bytes.empty() && m_run.chipSelect == chipSelect &&
                           m_run.offset + m_run.bytes.size() == offset && m_run.bytes.size() < kMaxRun;
    if (!continues) {
        WritePendingProgram();
        m_run.kind = BusEventKind::Program;
        m_run.chipSelect = chipSelect;
        m_run.offset = offset;
    }
    m_run.bytes.push_back(value);
}

void BusRecorder::Erase(uint16_t chipSelect, uint32_t offset, uint32_t length, bool wholeChip) {
    if (m_file == nullptr) {
        return;
    }
    // The pending run goes out first, so this line follows the programs made before it.
    WritePendingProgram();
    BusEvent event = MakeBusEvent(BusEventKind::Erase, chipSelect, offset, length);
    event.wholeChip = wholeChip;
    Write(event);
}

void BusRecorder::Read(uint16_t chipSelect, uint32_t offset, uint32_t length) {
    if (m_file == nullptr) {
        return;
    }
    WritePendingProgram();
    Write(MakeBusEvent(BusEventKind::Read, chipSelect, offset, length));
}

void BusRecorder::RangeCheck(uint16_t chipSelect, uint32_t offset, uint32_t length, uint8_t mode, uint16_t seed,
                             uint16_t result) {
    if (m_file == nullptr) {
        return;
    }
    WritePendingProgram();
    BusEvent event = MakeBusEvent(BusEventKind::RangeCheck, chipSelect, offset, length);
    event.mode = mode;
    event.seed = seed;
    event.result = result;
    Write(event);
}

void BusRecorder::Flush() {
    if (m_file == nullptr) {
        return;
    }
    WritePendingProgram();
    std::fflush(m_file);
}

} // namespace qvstation
