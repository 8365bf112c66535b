#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

// The notification tests run headless on a session bus of their own: the test command starts
// them under dbus-run-session, never on the user's bus.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fputs("notify_tests: run on a private bus (dbus-run-session -- notify_tests)\n",
                   stderr);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TempDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().string().c_str());
    TempDir config;
    qputenv("XDG_CONFIG_HOME", config.path().string().c_str());
    // The journals of saves and the calendar folder's maps, and the launcher's data, too.
    TempDir state, data;
    qputenv("XDG_STATE_HOME", state.path().string().c_str());
    qputenv("XDG_DATA_HOME", data.path().string().c_str());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
