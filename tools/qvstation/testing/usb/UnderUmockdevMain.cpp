// The main function of the tests that need a umockdev testbed: umockdev's
// preload library must be loaded before the program starts, so a test
// program started without it starts itself again with it. The sanitizers'
// check that their runtime comes first in the library list is turned off for
// that (the preload library only wraps system calls).
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

bool UnderUmockdev() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void Append(const char* name, const std::string& text, const char* separator) {
    const char* value = std::getenv(name);
    const std::string joined = value != nullptr && *value != '\0' ? std::string(value) + separator + text : text;
    setenv(name, joined.c_str(), 1);
}

} // namespace

int main(int argc, char** argv) {
    if (!UnderUmockdev()) {
        if (std::getenv("QV_UMOCKDEV_RESTARTED") != nullptr) {
            std::fprintf(stderr, "%s: %s does not stay loaded\n", argv[0], kPreload);
            return 1;
        }
        setenv("QV_UMOCKDEV_RESTARTED", "1", 1);
        const char* preload = std::getenv("LD_PRELOAD");
        setenv("LD_PRELOAD", (std::string(kPreload) + (preload != nullptr ? std::string(":") + preload : "")).c_str(),
               1);
        Append("ASAN_OPTIONS", "verify_asan_link_order=0", ":");
        execv("/proc/self/exe", argv);
        std::fprintf(stderr, "%s: cannot start again with %s: %s\n", argv[0], kPreload, std::strerror(errno));
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
