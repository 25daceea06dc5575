#pragma once

#include "utils/UtilsExport.h"

// Whether the web can be reached.
class QV_UTILS_API InetChecker {
public:
    // The maker's home page, asked when no address is given.
    static const char* const kHomePage;
    // Bounds each check, so that a silent network answers "no" within seconds.
    static const unsigned long kTimeoutSeconds = 10;

    // A HEAD request through a fresh http object: true for a status from 200
    // to 499 (a missing page still proves a connection), false for any other
    // status or a failed transfer.
    static bool HasInternetConnection(const char* address);
};
