// Feeds arbitrary bytes to the reader of the version records in programs and
// libraries: every offset and size in them comes from the file.
#include "utils/files/ElfVersionRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ElfVersionRecord::ReadBuffer(data, size);
    return 0;
}
