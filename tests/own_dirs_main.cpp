// The main of the test programs without a window: the whole run gets its own configuration,
// state, data and cache directories and home, so that a test without directories of its own
// (and every program it runs) still cannot read or write the developer's.

#include "test_support.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const OwnXdgDirs dirs;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
