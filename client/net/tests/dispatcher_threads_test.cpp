// The dispatcher on its own thread while the play field's threads run: the
// render thread draws (without a GL context when there is no display), the
// motion thread steps and moves things along their paths, the animation
// thread animates; meanwhile things arrive, move, walk, change and go, the
// map is reset and a received map replaces the shown one. Nothing may
// crash, deadlock or be used after it was freed, every pause of the field
// is answered, and the field shows the last map received. A map received
// while the field is still starting is the one its threads draw, step and
// animate, at whatever point of their start it is switched to.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/interface_hooks.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/tests/dispatcher_fixture.h"
#include "client/net/tests/message_image.h"
#include "client/world/root.h"
#include "client/world/terrain_transfer.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

// Only a failing test waits this long.
constexpr int kLongWaitMs = 60000;

Bytes ThingRecord(std::int32_t id, float x, float z) {
    return TMessageImage(msgThingRecord, 265)
        .Short(16, id % 3 == 0 ? "TBaseItem" : "TMonster")
        .I32(117, id)
        .F32(121, x)
        .F32(129, z)
        .Short(133, "Thing " + std::to_string(id))
        .F32(238, 1.0f)
        .U8(250, 1)
        .I32(251, 30);
}

Bytes Path(std::int32_t id, std::int32_t length) {
    TMessageImage m(msgMovePath, kMovePathHeadSize + static_cast<std::size_t>(length) * 8, 1);
    m.I32(16, id).I32(20, length).I32(24, length).I32(28, length).I32(32, length);
    for (std::int32_t i = 0; i < length; ++i)
        m.I32(36 + static_cast<std::size_t>(i) * 8, i + 1).I32(40 + static_cast<std::size_t>(i) * 8, i + 1);
    return m;
}

// The messages of a busy game: each round brings things, moves them, sends
// them walking, changes them and takes one away; every tenth round resets
// the map, every 25th makes a new map that the next update end shows.
std::vector<Bytes> BusyGame(int rounds) {
    std::vector<Bytes> messages;
    std::int32_t next = 1000;
    for (int round = 1; round <= rounds; ++round) {
        const std::int32_t first = next;
        for (int i = 0; i < 4; ++i, ++next) messages.push_back(ThingRecord(next, 0.1f * i, 0.1f * round));
        messages.push_back(TMessageImage(msgThingPosition, kThingPositionMessageSize)
                               .I32(16, first)
                               .F32(20, 1.0f)
                               .F32(28, 1.0f));
        messages.push_back(Path(first + 1, 5));
        messages.push_back(TMessageImage(msgHealth, kHealthMessageSize).I32(16, first + 2).F32(20, 0.25f));
        messages.push_back(BuildAddCarriedItemMessage(first + 1, first, 1));
        messages.push_back(BuildNotificationMessage("Hit!", 0.5f, 0.5f, 0.5f));
        messages.push_back(TMessageImage(msgModifier, kModifierMessageSize)
                               .I32(16, first + 1)
                               .I32(20, round)
                               .Text(24, "Haste")
                               .I32(105, 3));
        messages.push_back(BuildCommandMessage(msgThingRemoved, static_cast<std::uint32_t>(first + 2)));
        messages.push_back(TMessageImage(msgEnvironment, kEnvironmentMessageSize).I32(16, round % 24).I32(24, round % 3));
        if (round % 10 == 0) messages.push_back(BuildCommandMessage(msgResetMapState, 0));
        if (round % 25 == 0) {
            messages.push_back(BuildCommandMessage(msgNewWorld, 0));
            messages.push_back(BuildCommandMessage(msgMapUpdateBegin, 0));
            messages.push_back(TMessageImage(msgTerrainCell, kTerrainCellSize).F32(28, 0.2f));
        }
        if (round % 25 == 1 && round > 1) messages.push_back(BuildCommandMessage(msgMapUpdateEnd, 0));
    }
    return messages;
}

class DispatcherThreadsTest : public DispatcherTest {};

TEST_F(DispatcherThreadsTest, MessagesAreAppliedWhileTheFieldDrawsStepsAndAnimates) {
    TField field;
    // Every pause must be answered: one that is not hangs the dispatcher,
    // and the wait for it below fails.
    field.PauseTimeOut = 0x7FFFFFFF;
    context.PlayField = &field;
    const std::vector<Bytes> messages = BusyGame(81);
    platform::Event done{platform::EventReset::Manual};
    // Ends after the field has stopped, whose pauses then return at once.
    platform::Thread network;
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));

    ASSERT_TRUE(network.Start([&] {
        for (const Bytes& m : messages) dispatcher.DispatchNetMessage(context, &link, m);
        done.Set();
    }));
    // The GUI thread serves what the field's threads ask of it meanwhile.
    ASSERT_TRUE(field.WaitServingGui(done, kLongWaitMs));
    network.Join();
    // A few more frames with the final state.
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));
    field.StopRenderingNow();

    TWorld* last = context.World;
    EXPECT_NE(last, shown);
    EXPECT_EQ(Root->CurrentWorld, last);
    EXPECT_EQ(field.ViewedWorld.load(), last);
    EXPECT_EQ(field.PauseCount, 0);
    // The things of the round after the last reset are there, but the one
    // taken away.
    TWorldLockGuard lock(WorldLock());
    EXPECT_NE(last->FindByNetId(1000 + 4 * 80), nullptr);
    EXPECT_NE(last->FindByNetId(1000 + 4 * 80 + 1), nullptr);
    EXPECT_EQ(last->FindByNetId(1000 + 4 * 80 + 2), nullptr);
}

// ============================================================================
// A map switched to while the field starts
// ============================================================================

// A map's camera that tells which of the field's threads reached its map:
// the render thread eases the camera of the map it draws at the start of
// every frame, the motion thread ticks every thing of the map it steps, and
// the animation thread starts the idle animation of the things of the map
// it animates.
class TMapProbe : public TTestCamera {
    ZARVO_THING_CLASS(TMapProbe)
public:
    void EaseToTarget() override {
        ++Frames;
        FrameBegun.Set();
        // Held in the frame while the test asks, or until the field stops.
        if (platform::Event* hold = Hold.load()) platform::WaitForAny({*hold, *HoldEnd.load()}, platform::kInfinite);
    }
    // Holds the frames that begin from now on until release is set or the
    // field stops.
    void HoldFrames(platform::Event& release, TField& field) {
        HoldEnd = &field.ExitNowEvent;
        Hold = &release;
    }
    void Tick() override { Stepped.Set(); }
    void PlayAnimation(std::int32_t index) override {
        TTestCamera::PlayAnimation(index);
        Animated.Set();
    }

    std::atomic<int> Frames{0};
    platform::Event FrameBegun{platform::EventReset::Manual};
    std::atomic<platform::Event*> Hold{nullptr};
    std::atomic<platform::Event*> HoldEnd{nullptr};
    platform::Event Stepped{platform::EventReset::Manual};
    platform::Event Animated{platform::EventReset::Manual};
};

// The probe as the map's camera, with a model whose idle animation always
// plays.
TMapProbe* InstallProbe(TWorld* target) {
    auto* probe = NewThing<TMapProbe>();
    TModelShape shape;
    shape.Animations = {"IdleAnimation"};
    TWorldLockGuard lock(WorldLock());
    target->AddThing(probe);
    probe->ReplaceModel(MakeModel(shape).release(), true);
    probe->IdleAnimationShare = 1.0f;
    target->Camera = probe;
    return probe;
}

// Where the field's start stands when the received map becomes the shown
// one.
enum class TSwitchMoment {
    // Before the field is started at all.
    BeforeTheFieldStarts,
    // The motion and animation threads run on the map shown first; the
    // message thread waits for the GUI thread to make the window, so there
    // is no render thread yet.
    BeforeTheRenderThreadStarts,
    // The render thread has taken the map shown first and made its context,
    // and has not begun its first frame.
    WhileTheRenderThreadMakesItsContext,
    // The field has drawn the map shown first.
    AfterTheFirstFrame,
};

class DispatcherMapSwitchTest : public DispatcherTest, public ::testing::WithParamInterface<TSwitchMoment> {};

TEST_P(DispatcherMapSwitchTest, FromTheSwitchOnEveryFieldThreadWorksOnTheReceivedMap) {
    const TSwitchMoment moment = GetParam();
    TField field;
    context.PlayField = &field;
    // Declared before the field's run and the network thread, which use them.
    platform::Event renderReady{platform::EventReset::Manual};
    platform::Event releaseRender{platform::EventReset::Manual};
    platform::Event switched{platform::EventReset::Manual};
    TMapProbe* received = nullptr;
    TMapProbe* first = InstallProbe(shown);
    if (moment == TSwitchMoment::WhileTheRenderThreadMakesItsContext) {
        field.RenderReadyHook = [&] {
            renderReady.Set();
            platform::WaitForAny({releaseRender, field.ExitNowEvent}, platform::kInfinite);
        };
    }
    // The host's new map, a thing of it, then the end of its update, on the
    // network thread.
    platform::Thread network;
    std::optional<TFieldRun> running;
    auto startSwitch = [&] {
        return network.Start([&] {
            Dispatch(BuildCommandMessage(msgNewWorld, 0));
            received = InstallProbe(context.World);
            Dispatch(BuildCommandMessage(msgMapUpdateEnd, 0));
            switched.Set();
        });
    };

    switch (moment) {
        case TSwitchMoment::BeforeTheFieldStarts:
            ASSERT_TRUE(startSwitch());
            ASSERT_TRUE(switched.Wait(kLongWaitMs));
            running.emplace(field);
            break;
        case TSwitchMoment::BeforeTheRenderThreadStarts:
            running.emplace(field);
            // Waits that serve nothing of the GUI thread, so the window is
            // not made meanwhile.
            ASSERT_TRUE(first->Stepped.Wait(kLongWaitMs));
            ASSERT_TRUE(first->Animated.Wait(kLongWaitMs));
            ASSERT_TRUE(startSwitch());
            ASSERT_TRUE(switched.Wait(kLongWaitMs));
            ASSERT_FALSE(field.RenderThreadStarted());
            break;
        case TSwitchMoment::WhileTheRenderThreadMakesItsContext:
            running.emplace(field);
            ASSERT_TRUE(field.WaitServingGui(renderReady, kLongWaitMs));
            ASSERT_TRUE(startSwitch());
            ASSERT_TRUE(field.WaitServingGui(switched, kLongWaitMs));
            ASSERT_FALSE(field.FrameLoopEntered);
            break;
        case TSwitchMoment::AfterTheFirstFrame:
            running.emplace(field);
            ASSERT_TRUE(running->WaitForAFrame(kLongWaitMs));
            ASSERT_TRUE(startSwitch());
            ASSERT_TRUE(field.WaitServingGui(switched, kLongWaitMs));
            break;
    }
    network.Join();
    ASSERT_NE(received, nullptr);
    const int firstMapFrames = first->Frames;
    releaseRender.Set();

    // Frames, steps and animations of the received map come.
    const bool drawn = field.WaitServingGui(received->FrameBegun, kLongWaitMs);
    const bool stepped = field.WaitServingGui(received->Stepped, kLongWaitMs);
    const bool animated = field.WaitServingGui(received->Animated, kLongWaitMs);
    // And more than one frame, so the first one is not alone.
    received->FrameBegun.Reset();
    field.FrameDrawnEvent.Reset();
    const bool drawnAgain = drawn && field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs) &&
                            field.WaitServingGui(received->FrameBegun, kLongWaitMs);
    field.StopRenderingNow();

    EXPECT_EQ(Root->CurrentWorld, context.World);
    EXPECT_EQ(field.ViewedWorld.load(), context.World);
    EXPECT_TRUE(drawn) << "the render thread never drew the received map";
    EXPECT_TRUE(drawnAgain);
    EXPECT_TRUE(stepped) << "the motion thread never stepped the received map";
    EXPECT_TRUE(animated) << "the animation thread never animated the received map";
    // The first frame after the switch is of the received map: no frame of
    // the map shown before began after it.
    EXPECT_EQ(first->Frames, firstMapFrames);
    EXPECT_EQ(field.PauseCount, 0);
}

// A render thread held inside a frame past the pause's time-out: the map
// is switched while that frame of the map before is drawn. The frame is not
// shown; the next frame shown is of the received map.
TEST_F(DispatcherThreadsTest, AFrameOfTheMapSwitchedFromWhileItWasDrawnIsNotShown) {
    TField field;
    field.PauseTimeOut = 50;
    context.PlayField = &field;
    platform::Event inFrame{platform::EventReset::Manual};
    platform::Event releaseFrame{platform::EventReset::Manual};
    platform::Event releaseReceived{platform::EventReset::Manual};
    platform::Event switched{platform::EventReset::Manual};
    TMapProbe* received = nullptr;
    // The sheet's draw entry holds the first frame, after the scene.
    SheetDrawProc = [&]() -> std::int32_t {
        inFrame.Set();
        platform::WaitForAny({releaseFrame, field.ExitNowEvent}, platform::kInfinite);
        return 1;
    };
    SheetOpen = 1;
    TMapProbe* first = InstallProbe(shown);
    platform::Thread network;
    const TFieldRun running(field);
    ASSERT_TRUE(field.WaitServingGui(inFrame, kLongWaitMs));
    ASSERT_EQ(first->Frames, 1);
    ASSERT_TRUE(network.Start([&] {
        Dispatch(BuildCommandMessage(msgNewWorld, 0));
        received = InstallProbe(context.World);
        // The received map's first frame is held as it begins.
        received->HoldFrames(releaseReceived, field);
        Dispatch(BuildCommandMessage(msgMapUpdateEnd, 0));
        switched.Set();
    }));
    // The pause is not answered; the switch goes on after its time-out.
    ASSERT_TRUE(field.WaitServingGui(switched, kLongWaitMs));
    network.Join();
    ASSERT_NE(received, nullptr);
    ASSERT_EQ(field.ViewedWorld.load(), context.World);

    field.FrameDrawnEvent.Reset();
    releaseFrame.Set();
    const bool receivedBegun = field.WaitServingGui(received->FrameBegun, kLongWaitMs);
    // Between the held frame and the received map's first one, nothing was
    // shown.
    const bool shownBetween = field.FrameDrawnEvent.IsSet();
    releaseReceived.Set();
    const bool receivedShown = receivedBegun && field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs);
    field.StopRenderingNow();
    SheetDrawProc = nullptr;

    EXPECT_TRUE(receivedBegun) << "the render thread never drew the received map";
    EXPECT_FALSE(shownBetween) << "the frame of the map switched from was shown";
    EXPECT_TRUE(receivedShown);
    EXPECT_EQ(first->Frames, 1);
    EXPECT_EQ(field.PauseCount, 0);
}

// ============================================================================
// A map switched from while its frame is shown
// ============================================================================

// The frame of the map shown first that a switch comes in.
enum class TShownFrame { First, Second };

class DispatcherShowSwitchTest : public DispatcherTest, public ::testing::WithParamInterface<TShownFrame> {};

// The render thread has found the frame it drew of the viewed map and is
// about to swap it when the received map is switched to (the switch's pause
// goes unanswered and times out, as it does while a frame takes long). The
// player sees that frame before the switch is done, or not at all: once the
// switch is done, no frame of the map switched from is shown.
TEST_P(DispatcherShowSwitchTest, ASwitchBetweenTheCheckAndTheSwapShowsNoFrameOfTheMapSwitchedFrom) {
    TField field;
    field.PauseTimeOut = 50;
    context.PlayField = &field;
    // The received map, not shown until the end of its update.
    Dispatch(BuildCommandMessage(msgNewWorld, 0));
    TWorld* receivedMap = context.World;
    ASSERT_NE(receivedMap, shown);
    InstallProbe(receivedMap);

    // Each frame shown, and whether the switch was done when it was.
    struct TShown {
        TWorld* Map;
        bool AfterTheSwitch;
    };
    std::mutex shownLock;
    std::vector<TShown> shownFrames;
    platform::Event switchWaits{platform::EventReset::Manual};
    platform::Event switched{platform::EventReset::Manual};
    platform::Event receivedShown{platform::EventReset::Manual};
    const std::size_t switchAt = GetParam() == TShownFrame::First ? 0 : 1;
    platform::Thread network;
    field.ViewSwitchWaitHook = [&] { switchWaits.Set(); };
    field.ShowFrameHook = [&](TWorld* map) {
        std::unique_lock guard(shownLock);
        if (shownFrames.size() == switchAt) {
            guard.unlock();
            // The end of the update, while this frame is about to be swapped;
            // the switch goes on until it is done or waits for this frame.
            network.Start([&] {
                Dispatch(BuildCommandMessage(msgMapUpdateEnd, 0));
                switched.Set();
            });
            platform::WaitForAny({switched, switchWaits, field.ExitNowEvent}, platform::kInfinite);
            guard.lock();
        }
        shownFrames.push_back({map, switched.IsSet()});
        if (map == receivedMap) receivedShown.Set();
    };
    const TFieldRun running(field);
    const bool received = field.WaitServingGui(receivedShown, kLongWaitMs);
    const bool done = received && field.WaitServingGui(switched, kLongWaitMs);
    field.StopRenderingNow();
    network.Join();

    EXPECT_TRUE(received) << "no frame of the received map was shown";
    EXPECT_TRUE(done);
    EXPECT_TRUE(switchWaits.IsSet()) << "the switch did not wait for the frame being shown";
    std::lock_guard guard(shownLock);
    ASSERT_GT(shownFrames.size(), switchAt);
    EXPECT_EQ(shownFrames[switchAt].Map, shown);
    for (std::size_t i = 0; i < shownFrames.size(); ++i)
        EXPECT_FALSE(shownFrames[i].Map == shown && shownFrames[i].AfterTheSwitch)
            << "frame " << i << " of the map switched from was shown after the switch";
    EXPECT_EQ(Root->CurrentWorld, receivedMap);
    EXPECT_EQ(field.ViewedWorld.load(), receivedMap);
}

INSTANTIATE_TEST_SUITE_P(Frames, DispatcherShowSwitchTest,
                         ::testing::Values(TShownFrame::First, TShownFrame::Second),
                         [](const ::testing::TestParamInfo<TShownFrame>& info) -> std::string {
                             return info.param == TShownFrame::First ? "FirstFrame" : "SecondFrame";
                         });

INSTANTIATE_TEST_SUITE_P(Moments, DispatcherMapSwitchTest,
                         ::testing::Values(TSwitchMoment::BeforeTheFieldStarts,
                                           TSwitchMoment::BeforeTheRenderThreadStarts,
                                           TSwitchMoment::WhileTheRenderThreadMakesItsContext,
                                           TSwitchMoment::AfterTheFirstFrame),
                         [](const ::testing::TestParamInfo<TSwitchMoment>& info) -> std::string {
                             switch (info.param) {
                                 case TSwitchMoment::BeforeTheFieldStarts: return "BeforeTheFieldStarts";
                                 case TSwitchMoment::BeforeTheRenderThreadStarts: return "BeforeTheRenderThreadStarts";
                                 case TSwitchMoment::WhileTheRenderThreadMakesItsContext:
                                     return "WhileTheRenderThreadMakesItsContext";
                                 case TSwitchMoment::AfterTheFirstFrame: return "AfterTheFirstFrame";
                             }
                             return "Unknown";
                         });

}  // namespace
}  // namespace zarvo::testing
