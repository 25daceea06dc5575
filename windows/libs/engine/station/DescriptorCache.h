#pragma once

#include "engine/core/EngineExport.h"
#include "engine/station/FlashDescriptor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class FileLocation;

// The flash descriptors as parsed, kept while their files stay as they were,
// so that the chip discovery of every request does not parse every
// descriptor file again. A file is parsed again when its identity, size,
// modification or change time differs from when it was parsed; a file that
// does not parse is not kept, so that each attempt logs its failure. Used
// from any thread.
class QV_ENGINE_API DescriptorCache {
public:
    static DescriptorCache& Instance();

    // As ParseDescriptorFile: 110 with a copy of the descriptor, 122 or 123.
    int32_t Parse(const FileLocation& file, std::unique_ptr<FlashDescriptor>& descriptor);

private:
    struct Stamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0, changed = 0; // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        std::shared_ptr<const FlashDescriptor> descriptor;
    };

    static bool StampOf(const std::string& path, Stamp& stamp);

    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
};
