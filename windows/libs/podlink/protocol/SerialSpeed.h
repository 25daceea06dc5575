#pragma once

#include <termios.h>
#include <cstdint>

// Baud rates as numbers and as the termios speed constants.
namespace podlink {

// False for a rate the serial drivers do not offer.
bool BaudToSpeed(uint32_t baud, speed_t& speed);
// 0 for a speed constant without a rate in the table.
uint32_t SpeedToBaud(speed_t speed);

} // namespace podlink
