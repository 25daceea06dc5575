// What a host sends to the station is outside input for the emulator: any
// bytes on the line must give answers or silence, never a crash.
#include "Station.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvstation::Station station(2, podlink::kKindUsb, qvstation::Timing::Fast, std::chrono::seconds(10));
    qvstation::LinkSession session;
    session.decoder.Feed(std::span(data, size));
    while (auto frame = session.decoder.Next()) {
        station.Serve(*frame, session);
    }
    return 0;
}
