/*
 * Loads a bus record into memory line by line, parsing each complete line with ParseBusEvent and
 * skipping lines that start with '#'. Of and Programmed then filter the loaded events. Each Read
 * starts from an empty list.
 */
#include "BusRecordReader.h"

#include <fstream>
#include <sstream>

namespace qvstation {

bool BusRecordReader::Read(const std::string& path, std::string& error) {
    m_events.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open the bus record " + path;
        return false;
    }
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    size_t start = 0;
    // number counts every line, comments included, so an error names the file's own line.
    for (size_t number = 1;; ++number) {
        const size_t end = text.find('\n', start);
        // Text after the last line end is ignored, so a file without any line end yields no
        // events.
        if (end == std::string::npos) {
            return true;
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        BusEvent event;
        if (line.starts_with('#')) {
            continue;
        }
        if (!ParseBusEvent(line, event)) {
            error = path + ", line " + std::to_string(number) + ": not a bus event: " + std::string(line);
            return false;
        }
        m_events.push_back(std::move(event));
    }
}

std::vector<BusEvent> BusRecordReader::Of(BusEventKind kind, uint16_t chipSelect) const {
    std::vector<BusEvent> events;
    for (const BusEvent& event : m_events) {
        if (event.kind == kind && event.chipSelect == chipSelect) {
            events.push_back(event);
        }
    }
    return events;
}

std::vector<std::pair<uint32_t, uint8_t>> BusRecordReader::Programmed(uint16_t chipSelect) const {
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
    // Each Program event spreads into one pair per byte: offset 16 with bytes {1, 2} gives (16,
    // 1), (17, 2).
    for (const BusEvent& event : Of(BusEventKind::Program, chipSelect)) {
        for (size_t index = 0; index < event.bytes.size(); ++index) {
            bytes.emplace_back(event.offset + static_cast<uint32_t>(index), event.bytes[index]);
        }
    }
    return bytes;
}

} // namespace qvstation
