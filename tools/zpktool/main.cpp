#include "ZpkTool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Whatever the tool printed has reached standard output; a full disk or a
// closed pipe there is a failure, not a success with the output lost. 0, or
// the system's error number.
int FlushStandardOutput() {
    errno = 0;
    const bool written = std::cout.flush().good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    return written ? 0 : (errno != 0 ? errno : EIO);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ZpkTool tool(std::cout, std::cerr);
    const int status = tool.run(arguments);
    if (const int error = FlushStandardOutput(); error != 0) {
        std::cerr << "zpktool: cannot write to standard output: " << std::strerror(error) << "\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
