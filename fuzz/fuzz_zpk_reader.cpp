// Reads arbitrary bytes as a cartridge image file, every record with its data:
// the reader must refuse what is not an image without crashing, leaking or
// allocating what a hostile header asks for.
#include "engine/images/ZPKReader.h"

#include "utils/files/FileManager.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        ZPKReader reader;
        int result = reader.open(FileManager::makeLocation("/proc/self/fd/" + std::to_string(fd)));
        while (result == 110) {
            Ref<ZPKRecord> record;
            bool end = false;
            result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
            if (result != 110 || end)
                break;
            if (record->data()->size() != record->length)
                __builtin_trap(); // a record handed out must hold its length
        }
    }
    close(fd);
    return 0;
}
