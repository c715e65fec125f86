// The play field's threads: start, the pause handshake with its time-out,
// the stop and its order, the message thread's queue and window procedure,
// resizing, the world being stepped and animated, and another thread's
// world operations while the motion or render loop runs late. The GUI
// thread here is the test's; the field's window lives on whatever platform
// Qt runs on (offscreen without a display: the render thread then runs
// without a GL context, which the field survives).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "client/field/field.h"
#include "client/field/field_window.h"
#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/field/render_frame.h"
#include "client/field/tests/field_test_support.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/field_view.h"
#include "client/world/world_lock.h"
#include "platform/system_services.h"

namespace zarvo::testing {
namespace {

// Generous: a sanitizer build on a loaded machine is slow, and a test only
// ever waits this long when it fails.
constexpr int kLongWaitMs = 30000;

// A main window that records menu commands and answers the field-top query.
class TCommandWindow : public QWidget, public TMainControlTarget {
public:
    std::intptr_t MainControl(std::uintptr_t code, std::intptr_t) override {
        return code == mc_QueryFieldTop ? TopBand : 0;
    }
    bool event(QEvent* e) override {
        if (DeliverMainControl(e)) return true;
        if (e->type() == TMenuCommandEvent::EventType()) {
            Commands.push_back(static_cast<TMenuCommandEvent*>(e)->Command);
            return true;
        }
        return QWidget::event(e);
    }
    std::intptr_t TopBand = 0;
    std::vector<int> Commands;
};

class FieldThreadsTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        InstallServicesInNewMaps();
        map = Root->NewWorld(64, 64);
        field = std::make_unique<TField>();
    }
    void TearDown() override {
        field.reset();
        SetMainWindowHandle(nullptr);
        FieldTest::TearDown();
    }

    // A main window that answers the field's queries, as the main window.
    TCommandWindow& MainWindow() {
        mainWindow = std::make_unique<TCommandWindow>();
        SetMainWindowHandle(mainWindow.get());
        return *mainWindow;
    }

    // The motion thread turns the camera under the world lock.
    float CameraHeading() const {
        TWorldLockGuard lock(WorldLock());
        return map->Camera->Heading;
    }

    bool AnyThreadRunning() const {
        return field->MotionRunning || field->AnimationRunning || field->RenderRunning || field->MsgRunning;
    }

    TCapturedLog log;
    TWorld* map = nullptr;
    // Declared before the field, so they outlive it.
    std::unique_ptr<TCommandWindow> mainWindow;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<TField> field;
};

// ============================================================================
// Start
// ============================================================================

TEST_F(FieldThreadsTest, StartingMakesTheWindowAndAllFourThreadsOnce) {
    const TFieldRun running(field, [](TField& f) {
        f.Start();
        f.Start();
    });
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    EXPECT_TRUE(field->Started);
    EXPECT_TRUE(field->MotionThreadHandle.Started());
    EXPECT_TRUE(field->AnimationThreadHandle.Started());
    EXPECT_TRUE(field->MsgThreadHandle.Started());
    EXPECT_TRUE(field->RenderThreadStarted());
    EXPECT_NE(field->Window.load(), nullptr);
    EXPECT_EQ(FieldList.FindByWindow(field->Window), field.get());
    EXPECT_EQ(field->ViewedWorld.load(), map);
    EXPECT_EQ(log.Count("Draw", "****Started"), 1);
    EXPECT_TRUE(log.Has("Draw", "***Ready"));
    // A later start only resumes, and there is nothing to resume.
    field->Start();
    EXPECT_EQ(field->PauseCount, 0);
}

TEST_F(FieldThreadsTest, BeforeTheFirstFrameAPauseAndAResumeDoNothing) {
    field->PauseField();
    EXPECT_EQ(field->PauseCount, 0);
    EXPECT_FALSE(field->PauseRequestEvent.IsSet());
    field->ResumeField();
    EXPECT_EQ(field->PauseCount, 0);
    EXPECT_FALSE(field->ResumeEvent.IsSet());
}

TEST_F(FieldThreadsTest, StoppingAFieldThatNeverStartedDoesNothing) {
    field->StopRenderingNow();
    EXPECT_FALSE(log.Has("Main", "StopRenderingNow started"));
    field.reset();
    EXPECT_TRUE(log.Has("Main", "Field.Destroy received"));
    EXPECT_TRUE(log.Has("Main", "Field.Destroy complete"));
    EXPECT_EQ(FieldList.Count(), 0);
}

// ============================================================================
// Pause and resume
// ============================================================================

TEST_F(FieldThreadsTest, NestedPausesRaiseTheRequestOnceAndOnlyTheLastResumeReleases) {
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    field->PauseField();
    EXPECT_EQ(field->PauseCount, 1);
    // The render thread answered; the request is withdrawn again.
    EXPECT_FALSE(field->PauseRequestEvent.IsSet());
    EXPECT_FALSE(field->ResumeEvent.IsSet());

    // The inner pause raises nothing, so it cannot wait.
    field->PauseTimeOut = 0x7FFFFFFF;
    field->PauseField();
    EXPECT_EQ(field->PauseCount, 2);
    EXPECT_FALSE(field->PauseRequestEvent.IsSet());

    field->ResumeField();
    EXPECT_EQ(field->PauseCount, 1);
    EXPECT_FALSE(field->ResumeEvent.IsSet());
    field->ResumeField();
    EXPECT_EQ(field->PauseCount, 0);
    EXPECT_TRUE(field->ResumeEvent.IsSet());
    // Frames come again.
    field->FrameDrawnEvent.Reset();
    EXPECT_TRUE(field->WaitServingGui(field->FrameDrawnEvent, kLongWaitMs));
    // A resume never goes below zero.
    field->ResumeField();
    EXPECT_EQ(field->PauseCount, 0);
}

// A resume followed at once by the next pause (the network thread applying
// one map change after another) must not leave a paused thread asleep: each
// pause is answered by the render thread, never by the time-out.
TEST_F(FieldThreadsTest, BackToBackPausesAreEachAnsweredByTheRenderThread) {
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    field->PauseTimeOut = 0x7FFFFFFF;
    for (int round = 0; round < 20; ++round) {
        platform::Event paused{platform::EventReset::Manual};
        std::thread network([&] {
            field->PauseField();
            paused.Set();
        });
        const bool answered = field->WaitServingGui(paused, kLongWaitMs);
        if (!answered) field->StopRenderingNow();
        network.join();
        ASSERT_TRUE(answered) << "pause " << round << " was never answered";
        field->ResumeField();
    }
    field->FrameDrawnEvent.Reset();
    EXPECT_TRUE(field->WaitServingGui(field->FrameDrawnEvent, kLongWaitMs));
}

TEST_F(FieldThreadsTest, APauseFromAnotherThreadIsAnsweredByTheRenderThread) {
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    platform::Event paused{platform::EventReset::Manual};
    std::thread network([&] {
        field->PauseField();
        paused.Set();
    });
    EXPECT_TRUE(field->WaitServingGui(paused, kLongWaitMs));
    network.join();
    EXPECT_EQ(field->PauseCount, 1);
    // The resume takes the root's current map as the one viewed.
    TWorld* other = Root->NewWorld(8, 8);
    Root->CurrentWorld = other;
    field->ResumeField();
    EXPECT_EQ(field->ViewedWorld.load(), other);
    field->FrameDrawnEvent.Reset();
    EXPECT_TRUE(field->WaitServingGui(field->FrameDrawnEvent, kLongWaitMs));
}

TEST_F(FieldThreadsTest, APauseTheRenderThreadDoesNotAnswerIsWithdrawnAfterTheTimeOut) {
    platform::Event inFrame{platform::EventReset::Manual};
    platform::Event release{platform::EventReset::Manual};
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    // The render thread is held inside a frame (the sheet's draw entry).
    SheetDrawProc = [&]() -> std::int32_t {
        inFrame.Set();
        platform::WaitForAny({release, field->ExitNowEvent}, platform::kInfinite);
        return 1;
    };
    SheetOpen = 1;
    ASSERT_TRUE(field->WaitServingGui(inFrame, kLongWaitMs));

    field->PauseTimeOut = 50;
    field->PauseField();
    EXPECT_EQ(field->PauseCount, 1);
    EXPECT_FALSE(field->PauseRequestEvent.IsSet());
    release.Set();
    // The sheet asked to close.
    field->FrameDrawnEvent.Reset();
    ASSERT_TRUE(field->WaitServingGui(field->FrameDrawnEvent, kLongWaitMs));
    EXPECT_FALSE(SheetOpen);
    // A second start resumes the pending pause.
    field->Start();
    EXPECT_EQ(field->PauseCount, 0);
    EXPECT_TRUE(field->ResumeEvent.IsSet());
    field->StopRenderingNow();
    SheetDrawProc = nullptr;
}

TEST_F(FieldThreadsTest, WithoutTheSheetsDrawEntryTheSheetCloses) {
    SheetOpen = 1;
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    EXPECT_FALSE(SheetOpen);
}

// ============================================================================
// Stop
// ============================================================================

TEST_F(FieldThreadsTest, StoppingEndsTheThreadsInOrderAndDestroysTheWindow) {
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    field->StopRenderingNow();
    EXPECT_FALSE(field->Started);
    EXPECT_FALSE(AnyThreadRunning());
    EXPECT_EQ(field->Window.load(), nullptr);
    EXPECT_EQ(field->WindowContainer(), nullptr);

    const int started = log.IndexOf("Main", "StopRenderingNow started");
    const int motion = log.IndexOf("Main", "MotionThread terminated.");
    const int animation = log.IndexOf("Main", "AnimationThread terminated.");
    const int render = log.IndexOf("Main", "RenderThread terminated.");
    const int msg = log.IndexOf("Main", "MsgThread terminated.");
    ASSERT_GE(started, 0);
    EXPECT_LT(started, motion);
    EXPECT_LT(motion, animation);
    EXPECT_LT(animation, render);
    EXPECT_LT(render, msg);
    for (const char* name : {"MotionThread", "AnimationThread", "RenderThread", "MsgThread"})
        EXPECT_FALSE(log.Has("Main", std::string("Wait_TimeOut on ") + name)) << name;
    // Each thread's own end comes before the stop reports it.
    EXPECT_LT(log.IndexOf("Anim", "***Complete"), motion);
    EXPECT_LT(log.IndexOf("AniX", "***Complete"), animation);
    EXPECT_LT(log.IndexOf("Draw", "***Complete"), render);
    EXPECT_LT(log.IndexOf("Msgs", "***Complete"), msg);
    // The context goes before the window.
    EXPECT_LT(log.IndexOf("Draw", "****Shutting down"), log.IndexOf("Msgs", "Destroying window..."));
    const int released = std::max(log.IndexOf("Draw", "Device Context Released: 1"),
                                  log.IndexOf("Draw", "Device Context Release Failed."));
    EXPECT_LT(released, log.IndexOf("Msgs", "Destroying window..."));
    EXPECT_FALSE(log.Has("Msgs", "Unable to destroy window"));
    EXPECT_TRUE(log.Has("Draw", "Draw set up"));
    EXPECT_TRUE(log.Has("Msgs", "ExitNow Event Received"));
    EXPECT_EQ(log.Count("Anim", "Received ExitNow Event") + log.Count("AniX", "Received ExitNow Event"), 2);

    // Stopped for good: a start neither starts nor resumes anything.
    field->Start();
    EXPECT_FALSE(field->Started);
    EXPECT_FALSE(AnyThreadRunning());
}

TEST_F(FieldThreadsTest, StoppingWhilePausedWakesThePausedThreadsFirst) {
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    field->PauseField();
    field->PauseField();
    ASSERT_EQ(field->PauseCount, 2);
    field->StopRenderingNow();
    EXPECT_EQ(field->PauseCount, 0);
    EXPECT_FALSE(AnyThreadRunning());
    EXPECT_FALSE(log.Has("Main", "Wait_TimeOut on RenderThread"));
}

TEST_F(FieldThreadsTest, DestroyingARunningFieldStopsItFirst) {
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    field.reset();
    const int received = log.IndexOf("Main", "Field.Destroy received");
    ASSERT_GE(received, 0);
    EXPECT_LT(received, log.IndexOf("Main", "StopRenderingNow started"));
    EXPECT_LT(log.IndexOf("Main", "MsgThread terminated."), log.IndexOf("Main", "StopRenderingNow returned"));
    EXPECT_LT(log.IndexOf("Main", "StopRenderingNow returned"), log.IndexOf("Main", "Field.Destroy complete"));
    EXPECT_EQ(FieldList.Count(), 0);
}

TEST_F(FieldThreadsTest, AnExitEndsEveryThreadWhileTheGuiThreadServesNothing) {
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    // The process ends through exit() on the GUI thread (its display went):
    // the threads are told to stop, and this thread, standing for it, serves
    // none of their requests from now on. The message thread's last request,
    // the window's destruction, is given up rather than waited for.
    field->StopForExit();
    for (platform::Thread* thread : {&field->MotionThreadHandle, &field->AnimationThreadHandle,
                                     &field->RenderThreadHandle, &field->MsgThreadHandle})
        EXPECT_TRUE(thread->Ended().Wait(kLongWaitMs));
    EXPECT_TRUE(log.Has("Msgs", "Unable to destroy window"));
    EXPECT_TRUE(log.Has("Msgs", "***Complete"));
}

// ============================================================================
// A test that fails while the field runs
// ============================================================================

// A clock that the field's threads read (they pace themselves by it), kept
// as a test body's local: as it goes, it notes whether any thread of the
// field still ran.
class TWatchedClock : public platform::FakeSystemServices {
public:
    explicit TWatchedClock(const TField& field) : field_(field) {}
    ~TWatchedClock() override {
        ThreadsRanAtItsEnd =
            field_.MotionRunning || field_.AnimationRunning || field_.RenderRunning || field_.MsgRunning;
    }
    std::uint32_t TickCount() override {
        ++Reads;
        return FakeSystemServices::TickCount();
    }

    static inline std::atomic<int> Reads{0};
    static inline std::atomic<bool> ThreadsRanAtItsEnd{false};

private:
    const TField& field_;
};

class FieldRunTest : public FieldThreadsTest {
protected:
    // A test body that leaves through a failed assertion while the field
    // runs with the clock, as a test that waits in vain for a frame does.
    static void FailWhileTheFieldRuns(std::unique_ptr<TField>& field) {
        TWatchedClock clock(*field);
        platform::ScopedServices services(clock);
        const TFieldRun running(field);
        ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
        FAIL() << "failed while the field ran";
    }
    static inline std::unique_ptr<TField>* fieldOfTheBody = nullptr;
};

TEST_F(FieldRunTest, ATestThatFailsStopsTheFieldsThreadsBeforeItsLocalsGo) {
    TWatchedClock::Reads = 0;
    TWatchedClock::ThreadsRanAtItsEnd = true;
    fieldOfTheBody = &field;
    EXPECT_FATAL_FAILURE(FailWhileTheFieldRuns(*fieldOfTheBody), "failed while the field ran");
    EXPECT_GT(TWatchedClock::Reads, 0) << "the field's threads never read the clock";
    EXPECT_FALSE(TWatchedClock::ThreadsRanAtItsEnd) << "the field's threads outlived the body's clock";
    EXPECT_FALSE(AnyThreadRunning());
}

// ============================================================================
// Message thread
// ============================================================================

struct TSeenMessage {
    std::uint32_t Message;
    std::uintptr_t WParam;
    bool CtrlHeld;
    TClientPoint Cursor;
    std::thread::id Thread;
    bool OwnWindow;
};

std::mutex seenLock;
std::vector<TSeenMessage> seen;
platform::Event* seenEnough = nullptr;
std::size_t seenWanted = 0;

std::intptr_t RecordingProc(TFieldWindow* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
    TField* owner = FieldList.FindByWindow(window);
    // The wheel asks for an arrow key, as the procedure does on some systems.
    if (message == WM_MOUSEWHEEL && owner) owner->PostWindowMessage(WM_KEYDOWN, VK_UP, 0);
    if (message == WM_SIZE || message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_MOUSEMOVE) return 0;
    std::lock_guard guard(seenLock);
    seen.push_back({message, wParam, KeyHeld(VK_CONTROL), CursorClientPosition(), std::this_thread::get_id(),
                    owner != nullptr});
    if (seenEnough && seen.size() >= seenWanted) seenEnough->Set();
    return 0;
}

TEST_F(FieldThreadsTest, QueuedInputRunsTheWindowProcedureOnTheMessageThread) {
    platform::Event enough{platform::EventReset::Manual};
    {
        std::lock_guard guard(seenLock);
        seen.clear();
        seenEnough = &enough;
        seenWanted = 3;
    }
    FieldWindowProc = RecordingProc;
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));

    TFieldMessage down;
    down.Message = WM_LBUTTONDOWN;
    down.WParam = MK_LBUTTON | MK_CONTROL;
    down.ClientX = 12;
    down.ClientY = 34;
    down.KeysDown[VK_CONTROL] = true;
    field->QueueMessage(down);
    TFieldMessage wheel;
    wheel.Message = WM_MOUSEWHEEL;
    wheel.KeysDown[VK_CONTROL] = true;
    field->QueueMessage(wheel);
    ASSERT_TRUE(field->WaitServingGui(enough, kLongWaitMs));

    std::lock_guard guard(seenLock);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Message, WM_LBUTTONDOWN);
    EXPECT_TRUE(seen[0].CtrlHeld);
    EXPECT_EQ(seen[0].Cursor.X, 12);
    EXPECT_EQ(seen[0].Cursor.Y, 34);
    EXPECT_EQ(seen[1].Message, WM_MOUSEWHEEL);
    // The posted key comes behind, with the state of the message that posted it.
    EXPECT_EQ(seen[2].Message, WM_KEYDOWN);
    EXPECT_EQ(seen[2].WParam, static_cast<std::uintptr_t>(VK_UP));
    EXPECT_TRUE(seen[2].CtrlHeld);
    for (const auto& s : seen) {
        EXPECT_EQ(s.Thread, field->MsgThreadHandle.id());
        EXPECT_TRUE(s.OwnWindow);
    }
    seenEnough = nullptr;
}

TEST_F(FieldThreadsTest, MenuShortcutsTypedInTheFieldReachTheMainWindow) {
    TCommandWindow& main = MainWindow();
    SetMainAccelTable(std::make_shared<TAcceleratorTable>(TAcceleratorTable{{'T', true, false, false, 6}}));
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    TFieldMessage key;
    key.Message = WM_KEYDOWN;
    key.WParam = 'T';
    key.KeysDown[VK_CONTROL] = true;
    field->QueueMessage(key);
    RunEventsUntil([&] { return !main.Commands.empty(); }, kLongWaitMs);
    EXPECT_EQ(main.Commands, std::vector<int>{6});
    // The message thread lets the table go when it ends.
    field->StopRenderingNow();
    EXPECT_EQ(MainAccelTable(), nullptr);
}

// ============================================================================
// Resizing
// ============================================================================

class TLayoutCounter : public Thing {
    ZARVO_THING_CLASS(TLayoutCounter)
public:
    void UpdateLayout() override { ++Layouts; }
    std::atomic<int> Layouts{0};
};

TEST_F(FieldThreadsTest, TheWindowFillsTheClientAreaBelowTheMainWindowsBand) {
    TCommandWindow& main = MainWindow();
    main.TopBand = 20;
    owner = std::make_unique<QWidget>();
    owner->resize(300, 220);
    auto* shown = Add<TLayoutCounter>(map);
    auto* removed = Add<TLayoutCounter>(map);
    removed->Removed = 1;
    field = std::make_unique<TField>(owner.get());
    // The render thread resizes before its first frame.
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    ASSERT_NE(field->WindowContainer(), nullptr);
    EXPECT_EQ(field->WindowContainer()->geometry(), QRect(0, 20, 300, 200));
    EXPECT_EQ(ViewportWidth, 300);
    EXPECT_EQ(ViewportHeight, 200);
    EXPECT_FLOAT_EQ(ViewAspect, 1.5f);
    EXPECT_FLOAT_EQ(TextScale, 12.0f / 300.0f * 2.0f);
    EXPECT_FALSE(field->ResizePending);
    EXPECT_GE(shown->Layouts, 1);
    EXPECT_EQ(removed->Layouts, 0);

    // A client area of no height leaves the sizes as they were.
    main.TopBand = 0;
    owner->resize(0, 0);
    field->ResizeField();
    EXPECT_EQ(ViewportWidth, 300);
    EXPECT_EQ(ViewportHeight, 200);
    EXPECT_FLOAT_EQ(ViewAspect, 1.5f);
}

// Every size the field's window and its container are given, as their
// resize events tell it (GUI thread).
class TResizeRecorder : public QObject {
public:
    TResizeRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~TResizeRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* e) override {
        if (e->type() != QEvent::Resize) return false;
        const QSize size = static_cast<QResizeEvent*>(e)->size();
        if (dynamic_cast<TFieldWindow*>(target)) WindowSizes.push_back(size);
        if (target->objectName() == QStringLiteral("ZarvoWindow")) ContainerSizes.push_back(size);
        return false;
    }
    std::vector<QSize> WindowSizes;
    std::vector<QSize> ContainerSizes;
};

// The render thread's context is made current on the window before its
// first frame; a window that only grew to its client area after that could
// go on showing a picture of its first size in a corner. So the window
// has the size of its client area from the start.
TEST_F(FieldThreadsTest, TheWindowIsMadeAtTheSizeOfItsClientArea) {
    TCommandWindow& main = MainWindow();
    main.TopBand = 20;
    owner = std::make_unique<QWidget>();
    owner->resize(300, 220);
    owner->show();
    TResizeRecorder sizes;
    field = std::make_unique<TField>(owner.get());
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    ASSERT_TRUE(RunEventsUntil([&] { return !sizes.WindowSizes.empty(); }, kLongWaitMs));
    ASSERT_FALSE(sizes.ContainerSizes.empty());
    auto sides = [](const QSize& size) { return std::pair{size.width(), size.height()}; };
    for (const QSize& size : sizes.ContainerSizes) EXPECT_EQ(sides(size), std::pair(300, 200));
    for (const QSize& size : sizes.WindowSizes) EXPECT_EQ(sides(size), std::pair(300, 200));
    EXPECT_EQ(field->WindowContainer()->geometry(), QRect(0, 20, 300, 200));
}

// ============================================================================
// Motion and animation threads
// ============================================================================

class TTickCounter : public Thing {
    ZARVO_THING_CLASS(TTickCounter)
public:
    void Tick() override {
        if (++Ticks >= Target) Ticked.Set();
    }
    // Sets Ticked after n more ticks.
    void AwaitTicks(int n) {
        Ticked.Reset();
        Target = Ticks + n;
    }
    std::atomic<int> Ticks{0};
    std::atomic<int> Target{1 << 30};
    platform::Event Ticked{platform::EventReset::Manual};
};

// The cursor at the right edge of a 100 x 100 window in front.
void CursorAtRightEdge(TFieldDesktop& d) {
    d.Foreground = 1;
    d.Left = 0;
    d.Top = 0;
    d.Right = 100;
    d.Bottom = 100;
    d.CursorX = 99;
    d.CursorY = 50;
}

class TCountingTerrain : public TTestTerrain {
public:
    TCountingTerrain() : TTestTerrain(-32, -32, 64, 64) {}
    void Update() override { ++Updates; }
    void UpdateFogOfWar() override {
        if (++FogUpdates == 3) Updated.Set();
    }
    std::atomic<int> Updates{0};
    std::atomic<int> FogUpdates{0};
    platform::Event Updated{platform::EventReset::Manual};
};

class TIdleAnimated : public Thing {
    ZARVO_THING_CLASS(TIdleAnimated)
public:
    void PlayAnimation(std::int32_t index) override {
        Thing::PlayAnimation(index);
        Played.Set();
    }
    platform::Event Played{platform::EventReset::Manual};
};

TEST_F(FieldThreadsTest, TheMotionThreadStepsTheWorldAndRefreshesTheTerrainWithTheCameraFixed) {
    // Free camera off: the cursor at an edge turns nothing.
    Root->FreeCamera = 0;
    auto* ticker = Add<TTickCounter>(map);
    auto terrain = std::make_unique<TCountingTerrain>();
    TCountingTerrain* counting = terrain.get();
    {
        TWorldLockGuard lock(WorldLock());
        map->Terrain = std::move(terrain);
    }
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    // The window is made and sized: its desktop record changes no more.
    CursorAtRightEdge(field->Desktop);
    const float heading = CameraHeading();
    ticker->AwaitTicks(3);
    EXPECT_TRUE(field->WaitServingGui(ticker->Ticked, kLongWaitMs));
    EXPECT_TRUE(field->WaitServingGui(counting->Updated, kLongWaitMs));
    EXPECT_GE(counting->Updates, 3);
    field->StopRenderingNow();
    EXPECT_FLOAT_EQ(map->Camera->Heading, heading);
}

TEST_F(FieldThreadsTest, TheMotionThreadTurnsTheCameraAtTheEdgeWhenTheFreeCameraIsOn) {
    Root->FreeCamera = 1;
    auto* ticker = Add<TTickCounter>(map);
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    CursorAtRightEdge(field->Desktop);
    const float heading = CameraHeading();
    ticker->AwaitTicks(3);
    ASSERT_TRUE(field->WaitServingGui(ticker->Ticked, kLongWaitMs));
    field->StopRenderingNow();
    EXPECT_NE(map->Camera->Heading, heading);
}

TEST_F(FieldThreadsTest, TheAnimationThreadPlaysIdleAnimations) {
    TModelShape shape;
    shape.Animations = {"IdleAnimation"};
    auto* idle = Add<TIdleAnimated>(map);
    idle->ReplaceModel(MakeModel(shape).release(), true);
    idle->IdleAnimationShare = 1.0f;
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    EXPECT_TRUE(field->WaitServingGui(idle->Played, kLongWaitMs));
}

// ============================================================================
// Loops that run late
// ============================================================================

// A clock that runs late on one thread: each time that thread reads it, it
// is 2000 ms later than the time before, past every interval the field
// paces by, so each pass of that thread's loop has outlasted its interval
// and the next one starts without waiting. The other threads see the time
// stand still and wait their whole intervals.
class TLateThreadClock : public platform::FakeSystemServices {
public:
    std::uint32_t TickCount() override {
        if (std::this_thread::get_id() != late_.load()) return 0;
        return lateTick_ += 2000;
    }
    // The calling thread's passes run late from now on.
    void RunLate() { late_ = std::this_thread::get_id(); }

private:
    std::atomic<std::thread::id> late_{};
    std::atomic<std::uint32_t> lateTick_{0};
};

enum class TFieldLoop { Motion, Render };

// The map's camera: the render thread eases it every frame and the motion
// thread ticks it every step, both under the world lock. The loop under
// test is made to run late from its first pass on, and its passes are
// counted.
class TLoopProbe : public TFieldTestCamera {
    ZARVO_THING_CLASS(TLoopProbe)
public:
    void EaseToTarget() override { Pass(TFieldLoop::Render); }
    void Tick() override { Pass(TFieldLoop::Motion); }
    // Sets PassesMade after n more passes of the loop under test.
    void AwaitPasses(int n) {
        PassesMade.Reset();
        Target = Passes + n;
    }

    TFieldLoop Loop = TFieldLoop::Motion;
    TLateThreadClock* Clock = nullptr;
    std::atomic<int> Passes{0};
    std::atomic<int> Target{1 << 30};
    platform::Event PassesMade{platform::EventReset::Manual};
    // A thread that asks for the world lock, and the passes during which it
    // was seen waiting for it.
    std::atomic<std::thread::id> Watched{};
    std::atomic<int> PassesWaitedThrough{0};

private:
    void Pass(TFieldLoop loop) {
        if (loop != Loop) return;
        Clock->RunLate();
        if (WorldLock().IsWaiting(Watched.load())) ++PassesWaitedThrough;
        if (++Passes >= Target) PassesMade.Set();
    }
};

class FieldLateLoopTest : public FieldThreadsTest, public ::testing::WithParamInterface<TFieldLoop> {};

// A loop whose passes outlast their interval takes the world lock again at
// once, pass after pass; on a full map it holds the lock for nearly all of
// its time. A thing added from another thread (as the network thread adds
// them) still gets into the map while it runs, kept waiting by no more than
// the pass it found running.
TEST_P(FieldLateLoopTest, AThingAddedFromAnotherThreadGetsInWhileTheLoopRunsLate) {
    TLateThreadClock clock;
    platform::ScopedServices services(clock);
    for (int i = 0; i < 3000; ++i) Add<Thing>(map)->MoveTarget.x = 1.0f;
    auto* probe = Add<TLoopProbe>(map);
    probe->Loop = GetParam();
    probe->Clock = &clock;
    {
        TWorldLockGuard lock(WorldLock());
        map->Camera = probe;
    }
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));
    probe->AwaitPasses(3);
    ASSERT_TRUE(field->WaitServingGui(probe->PassesMade, kLongWaitMs));

    // The network thread adds them one at a time, each under the lock.
    std::vector<Thing*> added;
    for (int i = 0; i < 20; ++i) added.push_back(NewThing<Thing>());
    std::atomic<int> mostPassesWaitedThrough{0};
    platform::Event addedEvent(platform::EventReset::Manual, false);
    std::thread network([&] {
        probe->Watched = std::this_thread::get_id();
        for (Thing* thing : added) {
            probe->PassesWaitedThrough = 0;
            map->AddThing(thing);
            mostPassesWaitedThrough = std::max(mostPassesWaitedThrough.load(), probe->PassesWaitedThrough.load());
        }
        addedEvent.Set();
    });
    const bool gotIn = field->WaitServingGui(addedEvent, kLongWaitMs);
    // The loop kept running meanwhile and goes on.
    probe->AwaitPasses(2);
    const bool loopWentOn = gotIn && field->WaitServingGui(probe->PassesMade, kLongWaitMs);
    field->StopRenderingNow();
    network.join();
    EXPECT_TRUE(gotIn) << "the things were kept out of the map";
    EXPECT_LE(mostPassesWaitedThrough, 1);
    EXPECT_TRUE(loopWentOn);
    for (Thing* thing : added) EXPECT_EQ(thing->GetWorld(), map);
}

// A frame of the render thread beside a thread that asks for the world lock
// again as soon as it lets it go, as a motion loop running late on a full
// map does. The lock is fair, so each request of the frame waits for one
// hold of that thread, which may be a whole world step: the frame asks once,
// with picking or without, so it waits for one such hold, not one per part.
TEST_F(FieldThreadsTest, AFrameAsksForTheWorldLockOnceBesideALoopThatTakesItBackAtOnce) {
    for (const bool mouseMoved : {false, true}) {
        TFieldRenderer renderer(*field);
        renderer.Map = map;
        field->MouseMoved = mouseMoved;
        std::atomic<bool> frameDone{false};
        // The render thread's part, on a thread of its own without a GL
        // context (GL calls do nothing there).
        platform::Thread render;
        int requests = 0;
        {
            std::unique_lock held(WorldLock());
            const bool started = render.Start([&] {
                // However the frame ends, the thread then asks once more, so
                // the loop below sees that it ended.
                struct TEnd {
                    std::atomic<bool>& Done;
                    ~TEnd() {
                        Done = true;
                        TWorldLockGuard lock(WorldLock());
                    }
                } end{frameDone};
                renderer.RenderFrame();
            });
            // The loop: it holds the lock until the frame asks for it, lets
            // it go, and asks again at once. It looks at the frame's end
            // each time it holds the lock, before it waits: a frame that
            // ended while the loop let the lock go (the loop descheduled
            // before it asked again) took a free lock at its end and will
            // never wait again. A frame not done by then still asks, for a
            // part or at its end, while the loop holds the lock.
            while (started && !frameDone) {
                if (!WorldLock().AwaitWaiting(1, kLongWaitMs)) {
                    ADD_FAILURE() << "the frame neither asked for the lock nor ended";
                    break;
                }
                if (frameDone) break;
                ++requests;
                held.unlock();
                held.lock();
            }
        }
        render.Join();
        EXPECT_EQ(requests, 1) << (mouseMoved ? "a frame with picking" : "a frame without picking");
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, FieldLateLoopTest, ::testing::Values(TFieldLoop::Motion, TFieldLoop::Render),
                         [](const ::testing::TestParamInfo<TFieldLoop>& info) {
                             return info.param == TFieldLoop::Motion ? "MotionThread" : "RenderThread";
                         });

}  // namespace
}  // namespace zarvo::testing
