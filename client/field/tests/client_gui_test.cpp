// The client's main window on a display (xvfb-run): the units start as the
// program starts them, the window opens, the network thread's "joined"
// command starts the play field, which draws with a real GL context, pauses
// and resumes, and closing the window stops everything in order. The debug
// log (on, as "Debug.txt" exists in the program folder) is read at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "client/client_init.h"
#include "client/field/field.h"
#include "client/field/field_window.h"
#include "client/field/main_control.h"
#include "client/field/main_form.h"
#include "client/field/tests/field_test_support.h"
#include "client/world/field_view.h"
#include "client/world/root.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kLongWaitMs = 30000;

class ClientGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a display (xvfb-run)";
        std::string pattern = (fs::temp_directory_path() / "clientgui_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        program = root / "program";
        fs::create_directories(program);
        fs::create_directories(root / "user");
        std::ofstream(program / "Debug.txt") << "";
        platform::SetProgramFolderForTests(program);
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) savedXdg = xdg;
        setenv("XDG_DATA_HOME", (root / "user").c_str(), 1);
        // A named player: no settings dialog at start.
        {
            platform::Settings settings;
            settings.WriteString("PlayerName", "Tester");
            settings.Flush();
        }
        InitClientUnits();
        started = true;
    }
    void TearDown() override {
        form.reset();
        if (started) FinalizeClientUnits();
        platform::SetProgramFolderForTests({});
        if (savedXdg.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        if (!root.empty()) fs::remove_all(root, ec);
    }

    std::string DebugText() const {
        std::ifstream in(program / "Debug.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root;
    fs::path program;
    std::string savedXdg;
    bool started = false;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ClientGuiTest, TheMainWindowRunsTheFieldAndClosesCleanly) {
    form = std::make_unique<TMainForm>();
    form->resize(640, 480);
    form->show();
    form->activateWindow();
    TField& field = *form->Field;

    // The network thread tells the main window it joined a game, and waits.
    std::intptr_t answer = -1;
    std::thread network([&] { answer = SendMainControl(mc_StartField); });
    RunEventsUntil([&] { return field.Started != 0; }, kLongWaitMs);
    network.join();
    EXPECT_EQ(answer, 0);
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));
    // Another frame, after the first resize.
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));

    // The GL context is current on the field's window, which fills the
    // client area below the menu.
    EXPECT_EQ(field.DeviceContext, 1);
    QWidget* container = field.WindowContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->parentWidget(), form->centralWidget());
    EXPECT_EQ(container->geometry(), form->centralWidget()->rect());
    EXPECT_EQ(ViewportWidth, container->width());
    EXPECT_EQ(ViewportHeight, container->height());
    EXPECT_EQ(field.ViewedWorld.load(), Root->CurrentWorld);

    // The network thread pauses the field around a map change.
    platform::Event paused{platform::EventReset::Manual};
    std::thread dispatcher([&] {
        field.PauseField();
        paused.Set();
    });
    ASSERT_TRUE(field.WaitServingGui(paused, kLongWaitMs));
    dispatcher.join();
    EXPECT_EQ(field.PauseCount, 1);
    std::thread([&] { field.ResumeField(); }).join();
    field.FrameDrawnEvent.Reset();
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));

    // A resize of the main window reaches the field window.
    form->resize(700, 520);
    QCoreApplication::processEvents();
    field.FrameDrawnEvent.Reset();
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));
    EXPECT_EQ(container->geometry(), form->centralWidget()->rect());

    form->close();
    EXPECT_FALSE(field.Started);
    EXPECT_EQ(field.WindowContainer(), nullptr);
    form.reset();
    FinalizeClientUnits();
    started = false;

    const std::string log = DebugText();
    for (const char* line : {"[Draw] ****Started", "[Draw] AllocateGLResources Complete", "[Draw] ***Ready",
                             "[Main] StopRenderingNow started", "[Main] MotionThread terminated.",
                             "[Main] AnimationThread terminated.", "[Main] RenderThread terminated.",
                             "[Msgs] Destroying window...", "[Draw] Device Context Released: 1",
                             "[Main] MsgThread terminated.", "[Main] WorkerThreads terminated gracefully"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    for (const char* line : {"Unable to", "Wait_TimeOut", "General Exception", "glErrorX", "Release Failed"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
}  // namespace zarvo::testing
