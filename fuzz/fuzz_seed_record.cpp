// Feeds arbitrary bytes to the reader of the record that a data folder keeps
// of the default files copied into it; whatever it keeps must write back and
// read again the same.
#include "utils/files/DataFolderSeed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DataFolderSeed::Record record =
        DataFolderSeed::ParseRecord(std::string_view(reinterpret_cast<const char*>(data), size));
    if (DataFolderSeed::ParseRecord(DataFolderSeed::FormatRecord(record)) != record)
        std::abort();
    return 0;
}
