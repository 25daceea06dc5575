#pragma once

#include <string>
#include <vector>

// What to tell a user whom the machine does not let open the station's
// serial port: the ports, the group that owns each, and what to do (join that
// group and log in again, log in again after joining, or have the station's
// udev rule installed).
namespace podlink {

// refused: the ports that could not be opened for lack of permission (at
// least one); alsoTried: the other ports the search opened.
std::string RefusedPortsAdvice(const std::vector<std::string>& refused, const std::vector<std::string>& alsoTried);

} // namespace podlink
