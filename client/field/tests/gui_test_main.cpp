// Test main of the field's tests that need a display: a QApplication on the
// display when there is one (xvfb-run), else on the offscreen platform,
// where those tests skip themselves. Settings stay in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

#include "platform/settings.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM")) {
        const char* display = std::getenv("DISPLAY");
        setenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen", 1);
    }
    QTemporaryDir settingsDir;
    platform::Settings::UseFolder(settingsDir.path().toStdString());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
