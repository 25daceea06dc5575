// Feeds arbitrary bytes to the configuration / error catalogue loader: it must
// never crash, leak or hang, whatever the file holds.
#include "utils/config/configEngine.h"
#include "utils/errors/errorInfo.h"
#include "utils/files/FileManager.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The settings are read as the program reads them, from a plain file (a
// descriptor's /proc name is a link, which a data file may never be).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = [] {
        char folder[] = "/tmp/fuzz-config-XXXXXX";
        return std::string(mkdtemp(folder) ? folder : "/tmp") + "/base.config.xml";
    }();
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) {
        int result = 0;
        configEngine store(FileManager::makeLocation(file), &result);
        for (long number : {110L, 130L, 161L, -5L}) {
            errorInfo* info = nullptr;
            if (store.getError(number, &info) == 110)
                info->Delete();
        }
        std::string value;
        store.getValue("errors-file", value);
    }
    return 0;
}
