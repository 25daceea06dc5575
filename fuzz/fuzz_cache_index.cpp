// Feeds arbitrary bytes to the cache index reader the way the cache reads its
// index file (blocks of 4096 bytes), then checks that every entry it kept names
// a file directly in the cache folder.
#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"
#include "utils/http/cacheIndexReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FileLocation folder = FileManager::makeLocation("/var/lib/Tollwick/Quorva/cache");
    cacheIndexReader reader(folder);
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t offset = 0;
    do {
        const size_t piece = std::min<size_t>(4096, size - offset);
        const bool last = piece < 4096;
        if (reader.ParseChunk(bytes + offset, piece, last) != Status::Success || last)
            break;
        offset += piece;
    } while (true);
    for (const auto& [url, entry] : reader.entries()) {
        if (entry.file.Parent() != folder || entry.file.FileName().empty() || entry.file.FileName() == ".." ||
            entry.file.FileName() == ".")
            std::abort();
    }
    return 0;
}
