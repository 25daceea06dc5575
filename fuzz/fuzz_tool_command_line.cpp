// Feeds arbitrary arguments (separated by NUL bytes) to the tools' command
// lines as qvstation and qvserver read them. Any arguments must end in
// options to run with, a usage, a version or a refusal, never a crash.
#include "ServerOptions.h"
#include "StationOptions.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments(1);
    for (size_t index = 0; index < size; ++index) {
        if (data[index] == '\0')
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[index]);
    }
    std::ostringstream out;
    std::ostringstream err;
    qvstation::StationOptions station;
    (void)qvstation::ParseStationOptions(arguments, station, out, err);
    qvserver::ServerOptions server;
    (void)qvserver::ServerOptions::Parse(arguments, server, out, err);
    return 0;
}
