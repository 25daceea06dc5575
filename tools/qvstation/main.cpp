// qvstation: a Quorva station with a cartridge, for running and testing the
// desktop program on a machine without station hardware.
#include "StationEmulator.h"
#include "StationOptions.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(qvstation::StationUsage(), stdout);
        return 0;
    }
    qvstation::StationOptions options;
    std::string error;
    if (!qvstation::ParseStationOptions(arguments, options, error)) {
        std::fprintf(stderr, "qvstation: %s\n%s", error.c_str(), qvstation::StationUsage());
        return 2;
    }
    return qvstation::StationEmulator(options).Run();
}
