// Feeds arbitrary bytes to the configuration / error catalogue loader: it must
// never crash, leak or hang, whatever the file holds.
#include "utils/config/configEngine.h"
#include "utils/errors/errorInfo.h"
#include "utils/files/FileManager.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("config", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        int result = 0;
        configEngine store(FileManager::makeLocation("/proc/self/fd/" + std::to_string(fd)), &result);
        for (long number : {110L, 130L, 161L, -5L}) {
            errorInfo* info = nullptr;
            if (store.getError(number, &info) == 110)
                info->Delete();
        }
        std::string value;
        store.getValue("errors-file", value);
    }
    close(fd);
    return 0;
}
