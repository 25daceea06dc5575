/*
 * Runs Publish on the arguments after the program name and exits with its code.
 */
#include "Publish.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    Publish publish(std::cout, std::cerr);
    return publish.run(std::vector<std::string>(argv + 1, argv + argc));
}
