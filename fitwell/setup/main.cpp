/*
 * Runs QuorvaSetup on every argument except the program name.
 */
#include "QuorvaSetup.h"

#include <iostream>

int main(int argc, char** argv) {
    return QuorvaSetup(std::cout, std::cerr).Run(std::vector<std::string>(argv + 1, argv + argc));
}
