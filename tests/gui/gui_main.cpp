#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>

// The GUI tests run headless unless told otherwise, with one application for all of them.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A session's runtime directory, where the program keeps its lock and socket; without
    // one, Qt would make /tmp/runtime-USER and leave it behind.
    TempDir runtime;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().string().c_str());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
