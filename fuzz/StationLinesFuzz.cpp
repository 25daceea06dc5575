// The emulator's text lines: control lines arrive on its standard input from
// whoever runs it, and bus record lines are read back by tests. Any text must
// be taken or refused, never crash; a bus event that reads must read the same
// once written again.
#include "BusEvent.h"
#include "ControlLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qvstation::ParseControlLine(text);
    qvstation::BusEvent event;
    if (qvstation::ParseBusEvent(text, event)) {
        qvstation::BusEvent again;
        if (!qvstation::ParseBusEvent(qvstation::FormatBusEvent(event), again) || !(again == event)) {
            std::abort();
        }
    }
    return 0;
}
