/*
 * Maps numeric baud rates to termios speed_t constants and back, using a linear search of one
 * shared table, so both directions know exactly the same eleven rates.
 */
#include "podlink/protocol/SerialSpeed.h"

#include <iterator>

namespace podlink {
namespace {

struct BaudSpeed {
    uint32_t baud;
    speed_t speed;
};

// A rate missing from this table, such as 12345, makes BaudToSpeed fail; a speed_t missing from it
// makes SpeedToBaud return 0.
constexpr BaudSpeed kRates[] = {
    {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

} // namespace

bool BaudToSpeed(uint32_t baud, speed_t& speed) {
    for (const BaudSpeed& rate : kRates) {
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

uint32_t SpeedToBaud(speed_t speed) {
    for (const BaudSpeed& rate : kRates) {
        if (rate.speed == speed) {
            return rate.baud;
        }
    }
    return 0;
}

} // namespace podlink
