/*
 * Closes a host connection's descriptor when the connection is destroyed.
 */
#include "StationEndpoint.h"

#include <unistd.h>

namespace qvstation {

HostConnection::~HostConnection() {
    if (fd >= 0) {
        close(fd);
    }
}

} // namespace qvstation
