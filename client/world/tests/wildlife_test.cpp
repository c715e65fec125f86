// Wildlife: fish circling their centre and butterflies crossing their home
// grid, tick by tick with fixed dice; their defaults, events and records.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "client/world/tests/wildlife_test_support.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

constexpr double kPi = std::numbers::pi;
// A die queued after a tick's own: still there afterwards when the tick
// threw exactly the dice it was given.
constexpr std::int32_t kSentinel = 777;

class WildlifeThingTest : public WildlifeTest {
protected:
    void SetUp() override {
        WildlifeTest::SetUp();
        MapWithGrid();
        second = AddGrid(100, 100, 32, 32);
    }

    // The next die is the sentinel: the tick took exactly the dice queued.
    void ExpectDiceUsedUp(const char* what) {
        EXPECT_EQ(platform::Random(1000), kSentinel) << what;
    }

    TMap* second = nullptr;
};

// ============================================================================
// Fish
// ============================================================================

TEST_F(WildlifeThingTest, APondFishStartsAtARandomAngleAndDirection) {
    struct Case {
        double angleDie, directionDie;
        float angle;
        std::int32_t direction;
    };
    for (const Case& c : {Case{0.0, 0.0, 0.0f, 1}, Case{0.25, 0.75, static_cast<float>(kPi / 2), -1},
                          Case{0.5, 0.5, static_cast<float>(kPi), 1}, Case{0.999, 0.5001, 6.2769021f, -1}}) {
        dice.QueueFloat(c.angleDie);
        dice.QueueFloat(c.directionDie);
        auto* fish = NewThing<TPondFish>();
        EXPECT_NEAR(fish->Angle, c.angle, 1e-5) << c.angleDie;
        EXPECT_EQ(fish->Direction, c.direction) << c.directionDie;
        EXPECT_EQ(fish->ModelFile, "Fish01.CGM");
        EXPECT_FLOAT_EQ(fish->StepFactor, 0.0005f);
        EXPECT_EQ(fish->FallSpeed, 0.0f);
        EXPECT_FLOAT_EQ(fish->Position.y, 0.1f);
        EXPECT_EQ(fish->Kind, kindAnimal);
        EXPECT_EQ(fish->HomePending, 1);
        delete fish;
    }
}

TEST_F(WildlifeThingTest, AFishThatReachedItsTargetTurnsOnAndAimsAtTheCircle) {
    auto* fish = Add<TFish>(map);
    fish->AfterPlacement();
    fish->CentreX = 0.5f;
    fish->CentreZ = -0.5f;
    fish->Radius = 1.0f;
    fish->Direction = 1;
    fish->Angle = static_cast<float>(2 * kPi - 0.06);
    // A step longer than any aim: each tick lands on the target without
    // moving, so the circle goes on every tick.
    fish->StepFactor = 10.0f;

    // Each tick throws the idle-animation die (999: none), then the fish's.
    struct Tick {
        std::int32_t die;
        double angle, targetX, targetZ;
    };
    for (const Tick& t : {
             Tick{0, 6.2731853, 0.5099995, -0.5001000},  // r < 3: 0.01 of the radius
             Tick{9, 0.0, 0.58, -0.5},                   // past 2 pi: back to 0; r = 9: 0.08
             Tick{5, 0.05, 0.5499375, -0.4975010},       // otherwise 0.05
             Tick{3, 0.10, 0.5497502, -0.4950083},
             Tick{2, 0.15, 0.5098877, -0.4985056},
             Tick{8, 0.20, 0.5490033, -0.4900667},
         }) {
        Queue({999, t.die, kSentinel});
        map->Step();
        ExpectDiceUsedUp("fish tick");
        EXPECT_EQ(fish->Moving, 0);
        EXPECT_NEAR(fish->Angle, t.angle, 1e-5) << t.die;
        EXPECT_NEAR(fish->MoveTarget.x, t.targetX, 1e-5) << t.die;
        EXPECT_NEAR(fish->MoveTarget.z, t.targetZ, 1e-5) << t.die;
        EXPECT_NEAR(fish->Heading, t.angle * 360.0 / kPi, 1e-3) << t.die;
    }
}

TEST_F(WildlifeThingTest, AFishAnglePastAWholeTurnEitherWayRestartsAtZero) {
    struct Case {
        double start;
        std::int32_t direction;
        double after;
    };
    for (const Case& c : {Case{2 * kPi - 0.06, 1, 2 * kPi - 0.01}, Case{2 * kPi - 0.01, 1, 0.0},
                          Case{-2 * kPi + 0.06, -1, -2 * kPi + 0.01}, Case{-2 * kPi + 0.03, -1, 0.0},
                          Case{0.0, -1, -0.05}}) {
        auto* fish = Add<TFish>(map);
        fish->AfterPlacement();
        fish->StepFactor = 10.0f;
        fish->Direction = c.direction;
        fish->Angle = static_cast<float>(c.start);
        Queue({999, 5});
        fish->Tick();
        EXPECT_NEAR(fish->Angle, c.after, 1e-5) << c.start;
    }
}

TEST_F(WildlifeThingTest, AMovingFishKeepsItsAngleUntilItArrives) {
    dice.QueueFloat(0.0);
    dice.QueueFloat(0.0);
    auto* fish = Add<TPondFish>(map);
    fish->AfterPlacement();
    fish->Radius = 1.0f;
    // The first tick aims 0.05 of the radius away: (0.0499, 0.0025).
    Queue({999, 5});
    fish->Tick();
    ASSERT_NEAR(fish->Angle, 0.05, 1e-6);
    const float target = fish->MoveTarget.x;

    // A step of 0.0005 takes about a hundred ticks, with no dice thrown
    // and the angle kept while the fish moves.
    int movingTicks = 0;
    dice.QueueRandom(kSentinel);
    while (true) {
        fish->Tick();
        if (!fish->Moving) break;
        ++movingTicks;
        ASSERT_NEAR(fish->Angle, 0.05, 1e-6);
        ASSERT_LT(movingTicks, 200);
    }
    EXPECT_GE(movingTicks, 98);
    EXPECT_LE(movingTicks, 100);
    EXPECT_FLOAT_EQ(fish->Position.x, target);
    // The arrival tick took the sentinel as its idle die and went on.
    EXPECT_NEAR(fish->Angle, 0.10, 1e-6);
}

TEST_F(WildlifeThingTest, AShiftOfTheMapMovesTheFishCentre) {
    auto* fish = Add<TFish>(map);
    fish->CentreX = 1.0f;
    fish->CentreZ = 2.0f;
    fish->Radius = 2.0f;
    fish->Angle = 0.0f;
    TMapShiftRecord shift;
    shift.Unused[0] = 99.0f;
    shift.ShiftX = 0.5f;
    shift.ShiftZ = -1.5f;
    fish->HandleEvent(evMapShifted, 0, TEventSender::Object(&shift));
    EXPECT_FLOAT_EQ(fish->CentreX, 1.5f);
    EXPECT_FLOAT_EQ(fish->CentreZ, 0.5f);
    // Aimed with 0.05 of the radius.
    EXPECT_FLOAT_EQ(fish->MoveTarget.x, 1.6f);
    EXPECT_FLOAT_EQ(fish->MoveTarget.z, 0.5f);

    // Without a record, and for other events, nothing moves.
    fish->HandleEvent(evMapShifted, 0, nullptr);
    fish->HandleEvent(evMoved, 0, TEventSender::Object(&shift));
    EXPECT_FLOAT_EQ(fish->CentreX, 1.5f);
    EXPECT_FLOAT_EQ(fish->MoveTarget.x, 1.6f);
}

TEST_F(WildlifeThingTest, TheFishBlockFollowsTheAnimalBlock) {
    auto* fish = Add<TPondFish>(map);
    fish->HomePoint = {0.25f, 0.1f, -0.25f};
    fish->HomeGrid = second;
    fish->Angle = 1.25f;
    fish->CentreX = -2.5f;
    fish->CentreY = 0.125f;
    fish->CentreZ = 3.75f;
    fish->Radius = 0.4f;
    fish->Direction = -1;

    platform::BinaryWriter expected;
    expected.zeros(4);
    for (float f : {0.25f, 0.1f, -0.25f}) expected.f32(f);
    expected.i32(1);
    for (float f : {1.25f, -2.5f, 0.125f, 3.75f, 0.4f}) expected.f32(f);
    expected.i32(-1);

    for (std::int32_t version : {2, 6}) {
        const std::size_t base = version >= 3 ? 300 : 256;
        ASSERT_EQ(fish->RecordSize(version), static_cast<std::int32_t>(base + 44));
        auto record = RecordOf(*fish, version);
        std::vector<std::uint8_t> blocks(record.begin() + static_cast<std::ptrdiff_t>(base), record.end());
        EXPECT_EQ(blocks, expected.data()) << version;

        auto* copy = Add<TFish>(map);
        ASSERT_TRUE(LoadRecord(*copy, record, version));
        EXPECT_EQ(copy->HomeGrid, second);
        EXPECT_FLOAT_EQ(copy->Angle, 1.25f);
        EXPECT_FLOAT_EQ(copy->CentreX, -2.5f);
        EXPECT_FLOAT_EQ(copy->CentreY, 0.125f);
        EXPECT_FLOAT_EQ(copy->CentreZ, 3.75f);
        EXPECT_FLOAT_EQ(copy->Radius, 0.4f);
        EXPECT_EQ(copy->Direction, -1);
    }
}

// ============================================================================
// Butterflies
// ============================================================================

class ButterflyTest : public WildlifeThingTest {
protected:
    // A butterfly in the middle of a crossing of the first grid: it moves
    // every tick, so the ticks throw only the climb dice.
    TButterfly01* Crossing(float x = 0.05f, float z = 0.05f) {
        auto* butterfly = Add<TButterfly01>(map);
        butterfly->AfterPlacement();
        butterfly->Position.x = x;
        butterfly->Position.z = z;
        butterfly->MoveTarget.x = x - 3.0f;
        butterfly->MoveTarget.z = z;
        return butterfly;
    }
};

TEST_F(ButterflyTest, AButterflyStartsHalfwayUpWithoutSinking) {
    auto* butterfly = NewThing<TButterfly01>();
    EXPECT_EQ(butterfly->ModelFile, "Butterfly01.cgm");
    EXPECT_EQ(butterfly->FallSpeed, 0.0f);
    EXPECT_FLOAT_EQ(butterfly->Position.y, 0.5f);
    EXPECT_FLOAT_EQ(butterfly->StepFactor, 0.0005f);
    EXPECT_EQ(butterfly->ClimbRate, 0.0f);
    EXPECT_EQ(butterfly->Kind, kindAnimal);
    // Butterflies carry nothing beyond the animal block.
    EXPECT_EQ(butterfly->RecordSize(6), 320);
    delete butterfly;
}

TEST_F(ButterflyTest, AButterflyWithAModelFlapsForEver) {
    struct Case {
        std::vector<std::string> animations;  // empty: no model file
        std::uint8_t alwaysAnimate;
        std::int32_t animation;
    };
    for (const Case& c : {Case{{}, 0, -1}, Case{{"Glide", "FLAP"}, 1, 1}, Case{{"Glide"}, 1, -1}}) {
        std::filesystem::remove(models / "Butterfly01.cgm");
        if (!c.animations.empty()) {
            TModelShape shape;
            shape.Animations = c.animations;
            WriteModel("Butterfly01.cgm", shape);
        }
        auto* butterfly = Add<TButterfly01>(map);
        butterfly->AfterPlacement();
        EXPECT_EQ(butterfly->CurrentModel() != nullptr, !c.animations.empty());
        EXPECT_EQ(butterfly->AlwaysAnimate, c.alwaysAnimate);
        EXPECT_EQ(butterfly->CurrentAnimation, c.animation);
        butterfly->Tick();
        // The animation thread restarts the flapping while this is set.
        EXPECT_EQ(butterfly->AnimateNow, c.alwaysAnimate);
    }
}

TEST_F(ButterflyTest, TheClimbChangesRarelyFromLevelFlightAndMoreOftenOtherwise) {
    struct Case {
        float before;
        std::vector<std::int32_t> dice;
        float after;
    };
    for (const Case& c : {
             Case{0.0f, {1, 0}, 0.002f},       // level: 1 < 2, new rate r = 0
             Case{0.0f, {2, 9, 9}, -0.002f},   // level: 2 fails, a new 9 < 10 does
             Case{0.0f, {2, 10}, 0.0f},        // both fail: no rate die
             Case{0.0f, {0, 5}, 0.0f},         // a change that picks level again
             Case{0.002f, {9, 7}, 0.0f},       // climbing: 9 < 10; r = 7 levels
             Case{0.002f, {10}, 0.002f},       // climbing: 10 keeps the rate
             Case{-0.002f, {3, 1}, 0.002f},    // r = 1 climbs
             Case{-0.002f, {0, 8}, -0.002f},   // r = 8 descends
         }) {
        auto* butterfly = Crossing();
        butterfly->ClimbRate = c.before;
        for (std::int32_t d : c.dice) dice.QueueRandom(d);
        dice.QueueRandom(kSentinel);
        butterfly->Tick();
        ASSERT_EQ(butterfly->Moving, 1);
        ExpectDiceUsedUp("climb");
        EXPECT_FLOAT_EQ(butterfly->ClimbRate, c.after) << c.before << " " << c.dice.size();
        EXPECT_FLOAT_EQ(butterfly->Position.y, 0.5f + c.after);
    }
}

TEST_F(ButterflyTest, TheGroundUnderTheButterflyKeepsItBetweenLowAndHigh) {
    struct Case {
        float level, lift, y;
        bool overGrid;
        float rate;
    };
    for (const Case& c : {
             Case{0.0f, 0.0f, 1.2f, true, -0.005f},    // above 1.0: down
             Case{0.0f, 0.0f, 0.05f, true, 0.005f},    // below 0.1: up
             Case{0.0f, -1.0f, 0.5f, true, 0.002f},    // in between: as it was
             Case{0.5f, -1.0f, 0.55f, true, 0.005f},   // the level counts
             Case{0.5f, 0.3f, 0.85f, true, 0.005f},    // and a lift above -1
             Case{0.5f, -1.0f, 0.85f, true, 0.002f},   // a lift of -1 is none
             Case{0.5f, -0.5f, 0.05f, true, 0.005f},   // a negative lift lowers
             Case{0.5f, -0.5f, 1.05f, true, -0.005f},
             Case{0.0f, 0.0f, 5.0f, false, 0.002f},    // off every grid: free
         }) {
        const float x = c.overGrid ? 0.05f : 20.05f;
        TTerrainCell* cell = terrain->CellAt(0, 0);
        cell->GroundLevel = c.level;
        cell->Lift = c.lift;
        auto* butterfly = Crossing(x);
        butterfly->Position.y = c.y;
        butterfly->ClimbRate = 0.002f;
        Queue({50, kSentinel});
        butterfly->Tick();
        ExpectDiceUsedUp("clearance");
        EXPECT_FLOAT_EQ(butterfly->ClimbRate, c.rate) << c.level << " " << c.lift << " " << c.y;
        EXPECT_FLOAT_EQ(butterfly->Position.y, c.y + c.rate);
    }
}

TEST_F(ButterflyTest, AStoppedButterflyStartsACrossingOfItsHomeGrid) {
    struct Case {
        int grid;  // -1: no home grid
        // Queued as n + k, so k comes out only when the die has n faces.
        std::int32_t die;
        float x, z, targetX;
    };
    for (const Case& c : {
             Case{0, 64 + 5, 3.25f, -2.65f, -3.15f},       // rows -32..31: row -27
             Case{0, 64 + 63, 3.25f, 3.15f, -3.15f},       // the last row
             Case{1, 32 + 31, 13.25f, 13.15f, 10.05f},     // rows 100..131
             Case{-1, 250 + 0, 12.85f, -12.55f, -12.75f},  // rows -126..123
             Case{-1, 250 + 249, 12.85f, 12.35f, -12.75f},
         }) {
        auto* butterfly = Add<TButterfly01>(map);
        butterfly->SetX(0.05f);
        butterfly->SetZ(0.05f);
        butterfly->AfterPlacement();
        butterfly->HomeGrid = c.grid < 0 ? nullptr : terrain->Grid(c.grid);
        // The idle die (none), both climb dice (no change), the row.
        Queue({999, 50, 50, c.die, kSentinel});
        butterfly->Tick();
        ExpectDiceUsedUp("crossing");
        EXPECT_FLOAT_EQ(butterfly->Position.x, c.x) << c.grid;
        EXPECT_FLOAT_EQ(butterfly->Position.z, c.z) << c.grid;
        EXPECT_FLOAT_EQ(butterfly->MoveTarget.x, c.targetX) << c.grid;
        EXPECT_FLOAT_EQ(butterfly->MoveTarget.z, c.z) << c.grid;
        EXPECT_FLOAT_EQ(butterfly->Position.y, 0.5f);
    }
}

TEST_F(ButterflyTest, AButterflyCrossesToTheLowEdgeAndIsPutBackOnTheHighOne) {
    auto* butterfly = Add<TButterfly01>(map);
    butterfly->SetX(10.05f);
    butterfly->SetZ(10.05f);
    butterfly->AfterPlacement();
    ASSERT_EQ(butterfly->HomeGrid, second);
    // A long step: the 3.2 units of the grid in a few ticks.
    butterfly->StepFactor = 0.5f;
    butterfly->Tick();
    ASSERT_FLOAT_EQ(butterfly->Position.x, 13.25f);

    int crossings = 0;
    float previousX = butterfly->Position.x;
    for (int tick = 0; tick < 100 && crossings < 3; ++tick) {
        butterfly->Tick();
        const float x = butterfly->Position.x;
        if (x > previousX) {
            // Put back on the high edge once the low edge was within a step.
            EXPECT_LT(previousX - 10.05f, 0.5f + 1e-4f);
            EXPECT_FLOAT_EQ(x, 13.25f);
            ++crossings;
        } else {
            // Straight west, a step a tick.
            EXPECT_NEAR(previousX - x, 0.5f, 1e-4f);
        }
        previousX = x;
        // Always within the home grid's rows.
        const TGridCell cell = butterfly->GetGridCell();
        EXPECT_GE(cell.Row, 100);
        EXPECT_LT(cell.Row, 132);
        EXPECT_FLOAT_EQ(butterfly->MoveTarget.z, butterfly->Position.z);
    }
    EXPECT_EQ(crossings, 3);
}

TEST_F(ButterflyTest, OverLevelGroundAButterflyStaysBetweenLowAndHigh) {
    auto* butterfly = Add<TButterfly01>(map);
    butterfly->SetX(0.05f);
    butterfly->SetZ(0.05f);
    butterfly->AfterPlacement();
    ASSERT_EQ(butterfly->HomeGrid, terrain->Grid(0));
    // Crossings of the 64 columns, with the dice of the fixed-seed engine.
    bool wasOver = false;
    float lowest = 1e9f;
    float highest = -1e9f;
    for (int tick = 0; tick < 40000; ++tick) {
        butterfly->Tick();
        const TGridCell cell = butterfly->GetGridCell();
        const bool over = terrain->InsideAnyMap(cell.Column, cell.Row);
        if (over && wasOver) {
            lowest = std::min(lowest, butterfly->Position.y);
            highest = std::max(highest, butterfly->Position.y);
        }
        wasOver = over;
    }
    // Give or take one step of 0.005.
    EXPECT_GE(lowest, 0.1f - 0.0051f);
    EXPECT_LE(highest, 1.0f + 0.0051f);
    // It did wander.
    EXPECT_LT(lowest, 0.3f);
    EXPECT_GT(highest, 0.7f);
}

TEST_F(ButterflyTest, AShiftOfTheMapMovesTheButterflyTarget) {
    auto* butterfly = Crossing(1.0f, 2.0f);
    TMapShiftRecord shift;
    shift.ShiftX = -0.5f;
    shift.ShiftZ = 0.25f;
    butterfly->HandleEvent(evMapShifted, 0, TEventSender::Object(&shift));
    EXPECT_FLOAT_EQ(butterfly->MoveTarget.x, -2.5f);
    EXPECT_FLOAT_EQ(butterfly->MoveTarget.z, 2.25f);
    EXPECT_FLOAT_EQ(butterfly->Position.x, 1.0f);
    butterfly->HandleEvent(evMapShifted, 0, nullptr);
    EXPECT_FLOAT_EQ(butterfly->MoveTarget.x, -2.5f);
}

TEST_F(ButterflyTest, AButterflyLoadedWithAnUnknownGridCrossesTheFirstGrid) {
    auto* source = Add<TButterfly01>(map);
    source->HomeGrid = second;
    auto record = RecordOf(*source, kThingRecordVersion);
    platform::BinaryWriter patch;
    patch.i32(7);
    std::copy(patch.data().begin(), patch.data().end(), record.begin() + 316);
    auto* butterfly = Add<TButterfly01>(map);
    ASSERT_TRUE(LoadRecord(*butterfly, record, kThingRecordVersion));
    EXPECT_EQ(butterfly->HomeGrid, terrain->Grid(0));
    butterfly->AfterPlacement();
    Queue({999, 50, 50, 64 + 10, kSentinel});
    butterfly->Tick();
    ExpectDiceUsedUp("crossing");
    EXPECT_FLOAT_EQ(butterfly->Position.x, 3.25f);
    EXPECT_FLOAT_EQ(butterfly->Position.z, -2.15f);
}

}  // namespace
}  // namespace zarvo::testing
