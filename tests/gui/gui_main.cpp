#include "services/notify/notify_setting.h"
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
    // The program's own settings in a folder of the run's, never the user's, with desktop
    // notifications off: they have tests of their own on a private bus (notify_tests).
    TempDir config;
    qputenv("XDG_CONFIG_HOME", config.path().string().c_str());
    // And what the program keeps of its own state (the journals of saves, the calendar
    // folder's map of UIDs), and the launcher's data.
    TempDir state, data;
    qputenv("XDG_STATE_HOME", state.path().string().c_str());
    qputenv("XDG_DATA_HOME", data.path().string().c_str());
    QApplication app(argc, argv);
    if (!SetNotifyWhenDue(false))
        return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
