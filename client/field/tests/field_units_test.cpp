// The field's arithmetic and passes that need no threads: the pacing of the
// threads' waits, edge scrolling, the animation pass, and the small parts of
// the render frame (hit records, hover label, distance text).
#include <gtest/gtest.h>

#include <vector>

#include "client/field/field.h"
#include "client/field/render_frame.h"
#include "client/field/tests/field_test_support.h"
#include "engine/model_editing.h"
#include "platform/system_services.h"

namespace zarvo::testing {
namespace {

// ============================================================================
// Pacing
// ============================================================================

TEST(FieldPacing, IntervalsFollowTheFrameRateAndAreClampedToIt) {
    // Both intervals grow by 10 ms for each unit the rate falls below 100: render is 30 + 10 *
    // (100 - rate), animation 100 + 10 * (100 - rate). Rate 55 gives 480 and 550. Rates outside 0
    // to 100 give the results of the nearer end.
    struct Case {
        std::int32_t rate;
        int render, animation;
    };
    for (auto [rate, render, animation] : {Case{100, 30, 100}, {0, 1030, 1100}, {55, 480, 550}, {99, 40, 110},
                                           // Settings may hold anything; a negative interval would wait for ever.
                                           {150, 30, 100}, {-20, 1030, 1100}}) {
        EXPECT_EQ(RenderInterval(rate), render) << "rate " << rate;
        EXPECT_EQ(AnimationInterval(rate), animation) << "rate " << rate;
    }
}

TEST(FieldPacing, APassThatOverranItsIntervalIsFollowedByOneThatDoesNotWait) {
    platform::FakeSystemServices clock;
    // Makes platform::GetTickCount read the fake clock for this scope. Declared after the clock,
    // so it is destroyed before it.
    platform::ScopedServices use(clock);
    clock.SetTick(1000);
    std::uint32_t previous = platform::GetTickCount();

    // The render thread at frame rate 100: it waited its 30 ms and drew for
    // 5 more, so the next pass does not wait.
    clock.Advance(35);
    EXPECT_EQ(PaceWait(platform::GetTickCount(), previous, RenderInterval(100)), 0);
    // PaceWait moves previous to the tick it was given, not to 1000 + 30, so a late pass leaves no
    // debt for the next one.
    EXPECT_EQ(previous, 1035u);
    // A quick pass waits the whole interval (not the rest of it).
    clock.Advance(10);
    EXPECT_EQ(PaceWait(platform::GetTickCount(), previous, RenderInterval(100)), 30);
    // Exactly the interval still waits.
    clock.Advance(30);
    EXPECT_EQ(PaceWait(platform::GetTickCount(), previous, RenderInterval(100)), 30);
    // The motion thread's 66 ms.
    clock.Advance(66);
    EXPECT_EQ(PaceWait(platform::GetTickCount(), previous, kMotionInterval), 66);
    // One tick more than the interval is the first value that skips the wait.
    clock.Advance(67);
    EXPECT_EQ(PaceWait(platform::GetTickCount(), previous, kMotionInterval), 0);
}

TEST(FieldPacing, TheTickWrappingAroundDoesNotStopTheWaits) {
    platform::FakeSystemServices clock;
    platform::ScopedServices use(clock);
    // 0x20 ticks on from here the 32-bit counter has wrapped to 0x10. Unsigned subtraction still
    // yields 32 elapsed ticks, less than 66, so the wait is kept.
    clock.SetTick(0xFFFFFFF0u);
    std::uint32_t previous = platform::GetTickCount();
    clock.Advance(0x20);
    EXPECT_EQ(PaceWait(platform::GetTickCount(), previous, kMotionInterval), 66);
    EXPECT_EQ(previous, 0x10u);
}

// ============================================================================
// Edge scrolling
// ============================================================================

class EdgeScrollTest : public WorldCoreTest {
protected:
    void SetUp() override {
        WorldCoreTest::SetUp();
        map = NewMap();
        InstallServices(map);
        camera = map->Camera;
        // The expected angles below are worked out from heading 100 and pitch 30. Heading 100 is
        // far enough from 0 and 360 that only the tests which set their own heading meet the wrap.
        camera->SetHeading(100.0f);
        camera->SetPitch(30.0f);
    }
    // A 200 x 100 window at (100, 100).
    static TEdgeScrollInput At(int x, int y, bool active = true) {
        // The cursor is in the same coordinates as the window, so x 298 lies 2 inside the right
        // edge and (200, 150) is the middle, away from every edge band.
        TEdgeScrollInput in;
        in.Active = active;
        in.Left = 100;
        in.Top = 100;
        in.Right = 300;
        in.Bottom = 200;
        in.X = x;
        in.Y = y;
        return in;
    }

    TWorld* map = nullptr;
    TBaseCamera* camera = nullptr;
};

TEST_F(EdgeScrollTest, TheRightEdgeTurnsFasterTheLongerTheCursorStays) {
    TEdgeScrollState s;
    EdgeScroll(s, At(298, 150), camera);
    // The speed is applied before it grows: the first call turns by 1 and leaves 1.02, the second
    // turns by that 1.02 to reach 102.02.
    EXPECT_FLOAT_EQ(camera->Heading, 101.0f);
    EXPECT_FLOAT_EQ(s.YawSpeed, 1.02f);
    EdgeScroll(s, At(298, 150), camera);
    EXPECT_FLOAT_EQ(camera->Heading, 102.02f);
    // Leaving the edge stops the turn at once.
    EdgeScroll(s, At(200, 150), camera);
    EXPECT_FLOAT_EQ(s.YawSpeed, 0.0f);
    EXPECT_FLOAT_EQ(camera->Heading, 102.02f);
}

TEST_F(EdgeScrollTest, TheLeftEdgeTurnsTheOtherWayAndWrapsBelowZero) {
    camera->SetHeading(0.5f);
    TEdgeScrollState s;
    EdgeScroll(s, At(102, 150), camera);
    // 0.5 - 1 is -0.5, which wraps to 359.5. The sign of the speed carries the direction, so it
    // grows away from zero to -1.02.
    EXPECT_FLOAT_EQ(camera->Heading, 359.5f);
    EXPECT_FLOAT_EQ(s.YawSpeed, -1.02f);
}

TEST_F(EdgeScrollTest, TurningPastFullCircleWraps) {
    camera->SetHeading(359.5f);
    TEdgeScrollState s;
    EdgeScroll(s, At(299, 150), camera);
    EXPECT_FLOAT_EQ(camera->Heading, 0.5f);
}

TEST_F(EdgeScrollTest, TheYawSpeedStopsGrowingAtThree) {
    TEdgeScrollState s;
    // Growing from 1 to 3 in steps of 0.02 takes about 100 calls, so 200 run well past the limit.
    // The checks leave room for one step of overshoot.
    for (int i = 0; i < 200; ++i) EdgeScroll(s, At(299, 150), camera);
    EXPECT_NEAR(s.YawSpeed, 3.0f, 0.021f);
    EXPECT_LE(s.YawSpeed, 3.02f);
}

TEST_F(EdgeScrollTest, TheSideEdgesCountOnlyBesideTheWindow) {
    // At the right edge but above the window: no turn.
    TEdgeScrollState s;
    // y 100 is exactly Top, so the comparison is strict: the window's first row does not yet count
    // as beside it.
    EdgeScroll(s, At(299, 100), camera);
    EXPECT_FLOAT_EQ(camera->Heading, 100.0f);
    EXPECT_FLOAT_EQ(s.YawSpeed, 0.0f);
}

TEST_F(EdgeScrollTest, TheBottomEdgeLowersAndTheTopEdgeRaisesThePitch) {
    TEdgeScrollState s;
    // The bottom band ignores x: even outside the window's sides.
    EdgeScroll(s, At(50, 190), camera);
    // The pitch speed of a new state is 0.4, and it is applied before it changes: 30 - 0.4 = 29.6.
    EXPECT_FLOAT_EQ(camera->Pitch, 29.6f);
    // Grew by 0.05, then decayed by 0.005.
    EXPECT_FLOAT_EQ(s.PitchSpeed, 0.445f);
    EdgeScroll(s, At(200, 110), camera);
    // One unsigned pitch speed serves both directions, so the 0.445 built up at the bottom edge is
    // used at once at the top.
    EXPECT_FLOAT_EQ(camera->Pitch, 29.6f + 0.445f);
}

TEST_F(EdgeScrollTest, ThePitchSpeedDecaysInTwoStages) {
    TEdgeScrollState s;
    // Away from the edges, a speed above about 0.3 loses 0.005 a call and one below it only 0.001,
    // hence 0.302, 0.297, 0.296. At 0.1 the decay has stopped, so the speed never dies out
    // entirely.
    s.PitchSpeed = 0.302f;
    EdgeScroll(s, At(200, 150), camera);
    EXPECT_FLOAT_EQ(s.PitchSpeed, 0.297f);
    EdgeScroll(s, At(200, 150), camera);
    EXPECT_FLOAT_EQ(s.PitchSpeed, 0.296f);
    s.PitchSpeed = 0.1f;
    EdgeScroll(s, At(200, 150), camera);
    EXPECT_FLOAT_EQ(s.PitchSpeed, 0.1f);
}

TEST_F(EdgeScrollTest, InactiveScrollingMovesNothingButStillDecays) {
    // Free camera off, a drag under way or another program in front.
    TEdgeScrollState s;
    s.YawSpeed = 2.0f;
    // The point lies in both the right and the bottom band, so only the cleared Active flag keeps
    // the camera still.
    EdgeScroll(s, At(299, 190, false), camera);
    EXPECT_FLOAT_EQ(camera->Heading, 100.0f);
    EXPECT_FLOAT_EQ(camera->Pitch, 30.0f);
    EXPECT_FLOAT_EQ(s.YawSpeed, 0.0f);
    // The starting 0.4 less one decay step of 0.005, without the growth an active edge would add.
    EXPECT_FLOAT_EQ(s.PitchSpeed, 0.395f);
}

TEST_F(EdgeScrollTest, WithoutACameraTheSpeedsStillChange) {
    TEdgeScrollState s;
    EdgeScroll(s, At(299, 150), nullptr);
    EXPECT_FLOAT_EQ(s.YawSpeed, 1.02f);
}

// ============================================================================
// Animation pass
// ============================================================================

class AnimationPassTest : public WorldCoreTest {
protected:
    void SetUp() override {
        WorldCoreTest::SetUp();
        map = NewMap();
    }
    // A thing whose model has "Walk" (keys at frames 0 and 3) and
    // "IdleAnimation".
    Thing* Animated() {
        TModelShape shape;
        shape.Animations = {"Walk", "IdleAnimation"};
        auto model = MakeModel(shape);
        // A key refers to its element by id, so the keys take the id of an element this model
        // really has.
        const std::int32_t element = model->Elements->Get(0)->ElementId;
        // The last key sets the length: with one frame a pass, "Walk" ends on the third pass.
        // "IdleAnimation" gets no keys.
        for (std::int32_t frame : {0, 3}) {
            vn3d::TAnimationKey key;
            key.Frame = frame;
            key.ElementId = element;
            model->Animations[0].Keys.push_back(key);
        }
        Thing* thing = Add<Thing>(map);
        // release() gives up this function's ownership; otherwise the model would be deleted on
        // return while the thing still used it.
        thing->ReplaceModel(model.release(), true);
        return thing;
    }

    TWorld* map = nullptr;
};

TEST_F(AnimationPassTest, AnAnimationRunsFrameByFrameAndEndsAtItsLastKey) {
    Thing* thing = Animated();
    thing->PlayAnimation(0);
    // Without a running animation the checks below would say nothing about the pass, so the test
    // stops here.
    ASSERT_EQ(thing->CurrentAnimation, 0);
    AnimateThings(map);
    AnimateThings(map);
    EXPECT_EQ(thing->CurrentAnimation, 0);
    EXPECT_EQ(thing->CurrentModel()->CurrentFrame, 2);
    AnimateThings(map);
    EXPECT_EQ(thing->CurrentAnimation, -1);
    // A thing left busy would be skipped by later passes, so the end of an animation must leave no
    // busy mark behind.
    EXPECT_FALSE(thing->IsBusy());
}

TEST_F(AnimationPassTest, AnAnimationToAnimateNowStartsOverAtItsEnd) {
    Thing* thing = Animated();
    thing->AnimateNow = 1;
    thing->PlayAnimation(0);
    // The third pass reaches the last key as in the test above, but here goes back to frame 0 and
    // keeps animation 0 current.
    for (int i = 0; i < 3; ++i) AnimateThings(map);
    EXPECT_EQ(thing->CurrentAnimation, 0);
    EXPECT_EQ(thing->CurrentModel()->CurrentFrame, 0);
}

TEST_F(AnimationPassTest, ABusyThingIsLeftAlone) {
    Thing* thing = Animated();
    thing->PlayAnimation(0);
    thing->BeginBusy();
    AnimateThings(map);
    // A skipped pass neither advances nor cancels the animation: it goes on from frame 0 once
    // EndBusy has matched BeginBusy.
    EXPECT_EQ(thing->CurrentModel()->CurrentFrame, 0);
    thing->EndBusy();
    AnimateThings(map);
    EXPECT_EQ(thing->CurrentModel()->CurrentFrame, 1);
}

TEST_F(AnimationPassTest, IdleThingsPlayTheirIdleAnimationByTheirShare) {
    Thing* never = Animated();
    Thing* always = Animated();
    Thing* noModel = Add<Thing>(map);
    // The two extreme shares make the outcome certain, so one pass is enough to check it.
    never->IdleAnimationShare = 0.0f;
    always->IdleAnimationShare = 1.0f;
    noModel->IdleAnimationShare = 1.0f;
    AnimateThings(map);
    EXPECT_EQ(never->CurrentAnimation, -1);
    // Index 1 is "IdleAnimation" in the list built by Animated(). The pass that starts it does not
    // end it as well, though it has no keys.
    EXPECT_EQ(always->CurrentAnimation, 1);
    EXPECT_EQ(noModel->CurrentAnimation, -1);
}

TEST_F(AnimationPassTest, NoMapIsNoPass) { AnimateThings(nullptr); }

// ============================================================================
// Render frame parts
// ============================================================================

TEST(RenderFrameParts, HitRecordsAreReadByTheirNameCounts) {
    // Records: {1 name: 7}, {0 names}, {2 names: 4, 9}, {1 name: 3}.
    const std::vector<std::uint32_t> buffer = {1, 0, 0, 7, 0, 0, 0, 2, 0, 0, 4, 9, 1, 5, 5, 3};
    // A record is a name count, two words that are passed over, then the names. Only the last name
    // is kept, so {4, 9} gives 9, and a record without names adds nothing but must still be
    // stepped over by its three words.
    EXPECT_EQ(HitNames(buffer, 4), (std::vector<std::uint32_t>{7, 9, 3}));
    EXPECT_EQ(HitNames(buffer, 1), (std::vector<std::uint32_t>{7}));
    // An overflowed selection (-1) and no hits.
    EXPECT_TRUE(HitNames(buffer, -1).empty());
    EXPECT_TRUE(HitNames(buffer, 0).empty());
}

TEST(RenderFrameParts, AHitCountOrNameCountBeyondTheBufferStopsAtItsEnd) {
    // The second record claims 0xFFFFFFFF names with no words left. Adding that count to a 32-bit
    // position would wrap, so it has to be held against what remains of the buffer.
    const std::vector<std::uint32_t> buffer = {1, 0, 0, 7, 0xFFFFFFFFu, 0, 0};
    EXPECT_EQ(HitNames(buffer, 100), (std::vector<std::uint32_t>{7}));
    // The header is whole but its one promised name is missing, so the record gives no name.
    const std::vector<std::uint32_t> cut = {1, 0, 0};
    EXPECT_TRUE(HitNames(cut, 1).empty());
}

TEST(RenderFrameParts, TheHoverLabelJoinsNameAndDistance) {
    // The comma appears only between two non-empty parts; a lone part stands by itself.
    struct Case {
        const char* name;
        const char* distance;
        const char* label;
    };
    for (auto [name, distance, label] : {Case{"Orc", "15 feet", "Orc, 15 feet"}, {"Orc", "", "Orc"},
                                         {"", "10 feet", "10 feet"}, {"", "", ""}})
        EXPECT_EQ(HoverLabelText(name, distance), label) << name << "|" << distance;
}

TEST(RenderFrameParts, DistancesAreFiveFeetAStepAndNothingForNoSteps) {
    EXPECT_EQ(DistanceText(3), "15 feet");
    EXPECT_EQ(DistanceText(1), "5 feet");
    // The empty text is what HoverLabelText takes as no distance, leaving just the name in the
    // label.
    EXPECT_EQ(DistanceText(0), "");
}

}  // namespace
}  // namespace zarvo::testing
