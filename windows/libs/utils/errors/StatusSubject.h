#pragma once

#include "utils/UtilsExport.h"

#include <string>

// What a failure concerned, in words, kept for the program's report of it by
// the part that knew: the serial ports that could not be opened and what to
// do about it, for example. The quiet run's error line and the error dialog
// add it to the catalogue's title and description. One subject per status
// number for the whole run; a later one replaces an earlier one.
//
// Any thread may set and read subjects.
class QV_UTILS_API StatusSubject {
public:
    static void Set(int status, const std::string& subject);
    // Empty when nothing was said about the status.
    static std::string Of(int status);
};
