#pragma once

#include "utils/http/httpDataSink.h"

#include <cstddef>

// Counts a download's body, as a transfer that hands it on would see it,
// and keeps nothing.
class CountingSink : public httpDataSink {
public:
    bool write(const char*, size_t length, bool last) override {
        if (!last)
            bytes += length;
        return true;
    }
    size_t bytes = 0;
};
