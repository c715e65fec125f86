// The field window's procedure on the field's own message thread: input
// queued as the window queues it, handled in order, and the messages the
// procedure posts to its own window coming back through the queue.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <atomic>
#include <cstdint>
#include <optional>

#include "client/field/field_window.h"
#include "client/field/field_window_proc.h"
#include "client/field/tests/field_input_fixture.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"

namespace zarvo::testing {
namespace {

// Generous: a sanitizer build on a loaded machine is slow, and a test only
// ever waits this long when it fails.
constexpr int kLongWaitMs = 30000;

// Set once the procedure has handled a message of this number.
std::atomic<std::uint32_t> awaitedMessage{0};
platform::Event* handled = nullptr;

// The field input's procedure, telling the test when it handled the awaited
// message.
std::intptr_t SignallingProc(TFieldWindow* window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    const std::intptr_t result = FieldInputWindowProc(window, message, wParam, lParam);
    if (message == awaitedMessage.load() && handled) handled->Set();
    return result;
}

class FieldInputThreadsTest : public FieldInputTest {
protected:
    void SetUp() override {
        FieldInputTest::SetUp();
        // The field makes its own window on its message thread.
        field->Window = nullptr;
        window.reset();
        handled = &done;
        FieldWindowProc = &SignallingProc;
        running.emplace(field);
        ASSERT_TRUE(running->WaitForAFrame(kLongWaitMs));
    }
    void TearDown() override {
        running.reset();
        handled = nullptr;
        awaitedMessage = 0;
        FieldInputTest::TearDown();
    }

    TFieldMessage Message(std::uint32_t message, std::uintptr_t wParam, int x, int y, bool ctrl) const {
        TFieldMessage m;
        m.Message = message;
        m.WParam = wParam;
        m.LParam = MakeLParam(x, y);
        m.ClientX = x;
        m.ClientY = y;
        m.KeysDown[VK_CONTROL] = ctrl;
        return m;
    }
    // The next message of that number the procedure handles sets done;
    // called before the messages are queued.
    void Await(std::uint32_t message) {
        done.Reset();
        awaitedMessage = message;
    }
    bool WaitForIt() { return field->WaitServingGui(done, kLongWaitMs); }
    vn3d::TVector3 CameraPosition() const {
        TWorldLockGuard lock(WorldLock());
        return map->Camera->Position;
    }

    platform::Event done{platform::EventReset::Manual};
    std::optional<TFieldRun> running;
};

TEST_F(FieldInputThreadsTest, OnThatSystemTheWheelWalksTheViewThroughThePostedArrowKeys) {
    OSVersionCode = 8;
    const vn3d::TVector3 start = CameraPosition();
    Await(WM_KEYUP);
    field->QueueMessage(Message(WM_MOUSEWHEEL, MakeWheelWParam(120, 0), 10, 10, false));
    ASSERT_TRUE(WaitForIt());
    // One arrow step forward, no zoom.
    EXPECT_NEAR(CameraPosition().z, start.z + 0.1f, 1e-5f);
    EXPECT_NEAR(CameraPosition().x, start.x, 1e-5f);
    EXPECT_EQ(map->Camera->ZoomLevel, 8);

    // Backward, then with Ctrl a zoom and no walking.
    Await(WM_KEYUP);
    field->QueueMessage(Message(WM_MOUSEWHEEL, MakeWheelWParam(-120, 0), 10, 10, false));
    ASSERT_TRUE(WaitForIt());
    EXPECT_NEAR(CameraPosition().z, start.z, 1e-5f);
    Await(WM_MOUSEWHEEL);
    field->QueueMessage(Message(WM_MOUSEWHEEL, MakeWheelWParam(120, MK_CONTROL), 10, 10, true));
    ASSERT_TRUE(WaitForIt());
    EXPECT_EQ(map->Camera->ZoomLevel, 7);
    EXPECT_NEAR(CameraPosition().z, start.z, 1e-5f);
}

TEST_F(FieldInputThreadsTest, AQueuedCtrlDragPansTheViewAndSendsNothing) {
    const vn3d::TVector3 start = CameraPosition();
    Await(WM_LBUTTONUP);
    field->QueueMessage(Message(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 100, 100, true));
    field->QueueMessage(Message(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 132, 100, true));
    field->QueueMessage(Message(WM_LBUTTONUP, MK_CONTROL, 132, 100, true));
    ASSERT_TRUE(WaitForIt());
    // A tenth of the half width, five times with Ctrl.
    EXPECT_NEAR(CameraPosition().x, start.x - 0.5f, 1e-5f);
    EXPECT_FALSE(field->Dragging);
    EXPECT_EQ(gateway.CountOf("CommitMoves"), 0);
}

TEST_F(FieldInputThreadsTest, KeysPressedInTheWindowReachTheProcedure) {
    TFieldWindow* fieldWindow = field->Window.load();
    ASSERT_NE(fieldWindow, nullptr);
    const vn3d::TVector3 start = CameraPosition();
    Await(WM_CHAR);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(fieldWindow, &left);
    QKeyEvent leftUp(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(fieldWindow, &leftUp);
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    QCoreApplication::sendEvent(fieldWindow, &plus);
    ASSERT_TRUE(WaitForIt());
    EXPECT_NEAR(CameraPosition().x, start.x - 0.1f, 1e-5f);
    EXPECT_EQ(map->Camera->ZoomLevel, 7);
}

}  // namespace
}  // namespace zarvo::testing
