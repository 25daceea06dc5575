// Feeds arbitrary bytes to the test of the cartridge's information block: the
// window comes from the cartridge, and the positions of its markers (and, in
// one form, of a table holding them) are read from it.
#include "engine/station/RIB.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RIB::isValid(data, size); // any length, as a caller might hand it over
    std::vector<uint8_t> window(RIB::kWindowSize, 0xFF);
    std::copy_n(data, std::min<size_t>(size, window.size()), window.begin());
    if (RIB::isValid(window.data(), window.size())) {
        RIB::packageId(window.data());
        RIB::logDescriptorAddress(window.data());
    }
    return 0;
}
