// The main of every test program: the tests run in private folders (PrivateFolders.h), which go
// when the program ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

#include "support/PrivateFolders.h"

int main(int argc, char** argv) {
    try {
        kx::test::usePrivateFolders();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
