#include <gtest/gtest.h>

#include "StampoloTestEnvironment.h"

// Runs every core test with StampoloTestEnvironment registered as global environment.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StampoloTestEnvironment);
    return RUN_ALL_TESTS();
}
