#include "ZpkTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ZpkTool tool(std::cout, std::cerr);
    return tool.run(arguments);
}
