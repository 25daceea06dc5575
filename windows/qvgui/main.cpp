/*
 * Hands the program's arguments to CQVGUIApp::Run and exits with its result.
 */
#include "CQVGUIApp.h"

int main(int argc, char** argv) {
    return CQVGUIApp::Run(argc, argv);
}
