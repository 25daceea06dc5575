#pragma once

#include "BusEvent.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Reads the bus record the emulator keeps (--record FILE or "record start
// FILE"; line format in BusEvent.h), so that tests can assert exact
// addresses, values and erases. A line still being written (no line end
// yet) is left for the next read.
namespace qvstation {

class BusRecordReader {
public:
    // Reads the whole file; false with error set (the line number and the
    // line) when it is missing or holds a line that is not an event.
    bool Read(const std::string& path, std::string& error);

    const std::vector<BusEvent>& Events() const { return m_events; }
    // The events of one kind on a chip select, in order.
    std::vector<BusEvent> Of(BusEventKind kind, uint16_t chipSelect) const;
    // Every byte programmed on the chip select, in order: (offset, value).
    std::vector<std::pair<uint32_t, uint8_t>> Programmed(uint16_t chipSelect) const;

private:
    std::vector<BusEvent> m_events;
};

} // namespace qvstation
