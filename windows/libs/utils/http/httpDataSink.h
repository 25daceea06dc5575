#pragma once

#include "utils/UtilsExport.h"

#include <cstddef>

// Receives a response body while it arrives: write(data, length, false) for
// each piece, then write(nullptr, 0, true) once when the transfer is finished.
// Returning false from a data call aborts the transfer (the request then ends
// with 500). Called on the thread that runs the request.
class QV_UTILS_API httpDataSink {
public:
    virtual ~httpDataSink();
    virtual bool write(const char* data, size_t length, bool last) = 0;
};
