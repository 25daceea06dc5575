// qvstation: a Quorva station with a cartridge, for running and testing the
// desktop program on a machine without station hardware.
#include "StationEmulator.h"
#include "StationOptions.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    qvstation::StationOptions options;
    if (const auto done = qvstation::ParseStationOptions(arguments, options, std::cout, std::cerr))
        return *done;
    return qvstation::StationEmulator(options).Run();
}
