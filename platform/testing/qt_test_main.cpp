// Test main for tests that need Qt: a QApplication on the offscreen platform
// unless a display platform was asked for, and QSettings kept in a temporary
// folder so tests never touch the user's settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

#include "platform/settings.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Offscreen unless a platform was asked for. A display in the environment
    // (the test run's virtual one) is then left out of sight: the offscreen
    // platform would otherwise load the X server's GL driver and unload it at
    // exit, leaving allocations the leak checker cannot attribute.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    QTemporaryDir settingsDir;
    platform::Settings::UseFolder(settingsDir.path().toStdString());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
