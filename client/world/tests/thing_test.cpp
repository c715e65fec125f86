// Thing: set-up, defaults, movement and paths, hit points, speed, placement,
// carried items, the turn state machine and trigger scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client/world/action_gateway.h"
#include "client/world/script_gateway.h"
#include "client/world/tests/world_test_support.h"
#include "client/world/verbs.h"
#include "platform/binary_io.h"
#include "platform/system_services.h"

namespace zarvo::testing {
namespace {

class ThingTest : public WorldCoreTest {
protected:
    // The base fixture comes up first, and the fake services must exist before the scope that
    // installs them can refer to them.
    void SetUp() override {
        WorldCoreTest::SetUp();
        services.emplace();
        scoped.emplace(*services);
    }
    // Runs SetUp backwards: the scope lets go of the fake services before they are destroyed, and
    // the base fixture goes last.
    void TearDown() override {
        scoped.reset();
        services.reset();
        WorldCoreTest::TearDown();
    }

    // A living creature, placed, in a map with services.
    TMobile* PlacedCreature(TWorld* map, std::int32_t constitution = 12) {
        auto* creature = Add<TMobile>(map);
        creature->Constitution = constitution;
        // Set by hand instead of through AfterPlacement, which would move and publish the
        // creature. Without it SetHitPoints would store the number but apply no dying or dead
        // state.
        creature->Placed = 1;
        return creature;
    }

    // Held in optionals so that their lifetime follows SetUp and TearDown rather than the
    // fixture's constructor.
    std::optional<platform::FakeSystemServices> services;
    std::optional<platform::ScopedServices> scoped;
};

// A thing that records the overridable operations its set-up calls.
class TSetUpProbe : public Thing {
    ZARVO_THING_CLASS(TSetUpProbe)
public:
    // Logs the call and then passes it on, so the set-up still has its normal effect on the
    // position.
    void SetX(float v) override {
        Calls.push_back("SetX");
        Thing::SetX(v);
    }
    void SetHeading(float v) override {
        Calls.push_back("SetHeading");
        Thing::SetHeading(v);
    }
    // Does not call the base version. The name it sets shows that a descendant's defaults take
    // hold during set-up.
    void InitDefaults() override {
        Calls.push_back("InitDefaults");
        Name = "probe";
    }
    // Claims to be living although the class derives straight from Thing, which shows that set-up
    // asks this method and not the type.
    bool IsMobile() override {
        Calls.push_back("IsMobile");
        return true;
    }
    // Filled while the thing is being set up, so set-up has to run after construction. During the
    // base constructor neither this vector nor the overrides would be in place yet.
    std::vector<std::string> Calls;
};

class TInteractProbe : public TMobile {
    ZARVO_THING_CLASS(TInteractProbe)
public:
    // Replaces the base behaviour completely, so a use action is observed without its effects.
    void Interact(Thing* other) override { Interacted.push_back(other); }
    std::vector<Thing*> Interacted;
};

TEST_F(ThingTest, SetUpCallsTheDescendantsOverridesInOrder) {
    std::unique_ptr<TSetUpProbe> probe(NewThing<TSetUpProbe>());
    // The order is part of the contract: position and heading first, then the question whether the
    // thing is living, and the class defaults last, so they can override what came before.
    EXPECT_EQ(probe->Calls, (std::vector<std::string>{"SetX", "SetHeading", "IsMobile", "InitDefaults"}));
    EXPECT_EQ(probe->Name, "probe");
    // Being mobile gave it the rules objects of a living thing.
    EXPECT_NE(probe->ArmourClass, nullptr);
    EXPECT_NE(probe->CarriedItems, nullptr);
    // Living things start with 42 here and plain ones with 0, which the next test checks.
    EXPECT_EQ(probe->AuxInt1, 42);
}

TEST_F(ThingTest, LivingAndPlainThingsGetTheirOwnOrTheSharedLists) {
    std::unique_ptr<Thing> plain(NewThing<Thing>());
    std::unique_ptr<TMobile> mobile(NewThing<TMobile>());
    // Plain things do not own these lists but point at the ones in Root, so a change through one
    // thing would be seen by the others.
    EXPECT_EQ(plain->Feats, &Root->SharedFeats);
    EXPECT_EQ(plain->Skills, &Root->SharedSkills);
    EXPECT_EQ(plain->ExtraAbilities, &Root->SharedExtraAbilities);
    EXPECT_EQ(plain->ArmourClass, nullptr);
    EXPECT_EQ(plain->Modifiers, nullptr);
    EXPECT_EQ(plain->CarriedItems, nullptr);
    EXPECT_EQ(plain->AuxInt1, 0);
    EXPECT_EQ(plain->Kind, kindThing);

    EXPECT_NE(mobile->Feats, &Root->SharedFeats);
    ASSERT_NE(mobile->Modifiers, nullptr);
    // The rules objects point back at their thing, which has to be the new thing itself.
    EXPECT_EQ(mobile->Modifiers->Owner, mobile.get());
    EXPECT_EQ(mobile->ArmourClass->Owner, mobile.get());
    EXPECT_EQ(mobile->Kind, kindMobile);
    EXPECT_TRUE(mobile->IsMobile());
}

TEST_F(ThingTest, LivingThingsWithoutRulesFactoriesStillWork) {
    // Without the factory a living thing has no modifier collection, and code that applies
    // modifiers has to cope with null.
    CreateModifierCollection = nullptr;
    std::unique_ptr<TMobile> mobile(NewThing<TMobile>());
    EXPECT_EQ(mobile->Modifiers, nullptr);
    EXPECT_EQ(mobile->Attacks, nullptr);
    mobile->Placed = 1;
    mobile->SetHitPoints(-20);
    // The dead flag is set by SetHitPoints itself and does not depend on a Dead modifier being
    // there.
    EXPECT_EQ(mobile->Conditions[condDead], 1);
}

TEST_F(ThingTest, DefaultsOfTheCoreClasses) {
    std::unique_ptr<Thing> t(NewThing<Thing>());
    EXPECT_EQ(t->Visible, 1);
    EXPECT_EQ(t->Resettable, 1);
    EXPECT_EQ(t->ShowLabel, 1);
    EXPECT_EQ(t->AutoPlace, 1);
    EXPECT_EQ(t->HoverLight, 1);
    EXPECT_EQ(t->OnGround, 1);
    EXPECT_EQ(t->Turnable, 1);
    EXPECT_EQ(t->OwnsModel, 1);
    EXPECT_EQ(t->TakesTurns, 1);
    EXPECT_EQ(t->DropMode, 1);
    EXPECT_EQ(t->Face, 5);
    EXPECT_EQ(t->Reach, 5);
    EXPECT_FLOAT_EQ(t->StepFactor, 0.015f);
    EXPECT_FLOAT_EQ(t->FallSpeed, 0.015f);
    EXPECT_FLOAT_EQ(t->RunFactor, 4.0f);
    // -1 stands for no waypoint reached yet, since 0 is already the first entry of the path.
    EXPECT_EQ(t->PathIndex, -1);
    EXPECT_EQ(t->HandBone, -1);
    EXPECT_EQ(t->CurrentAnimation, -1);
    EXPECT_EQ(t->StandAnimation, -1);
    EXPECT_EQ(t->IdleAnimations[2], -1);
    EXPECT_NE(t->Verbs, nullptr);
    EXPECT_EQ(t->RecordSize(2), 256);
    EXPECT_EQ(t->RecordSize(3), 300);

    std::unique_ptr<TBaseItem> item(NewThing<TBaseItem>());
    EXPECT_EQ(item->ModelFile, "SimpleBox.cgm");
    EXPECT_EQ(item->RecordSize(3), 300);
    // The item block adds 64 bytes from version 4 on; in version 3 an item is as long as a plain
    // thing.
    EXPECT_EQ(item->RecordSize(4), 364);
    std::unique_ptr<TTerrainObject> scenery(NewThing<TTerrainObject>());
    EXPECT_EQ(scenery->Kind, kindTerrainObject);
    std::unique_ptr<TBaseAnimal> animal(NewThing<TBaseAnimal>());
    EXPECT_EQ(animal->Kind, kindAnimal);
}

// ============================================================================
// Movement
// ============================================================================

TEST_F(ThingTest, AStepTowardACloseTargetLandsInTwoTicks) {
    std::unique_ptr<Thing> t(NewThing<Thing>());
    // Assigning MoveTarget alone starts a walk. A tick covers 0.015, so the first one ends at
    // 0.015. The remaining 0.005 is less than a step, and the second tick lands exactly on 0.02
    // instead of overshooting.
    t->MoveTarget.x = 0.02f;
    t->Tick();
    EXPECT_FLOAT_EQ(t->Position.x, 0.015f);
    EXPECT_EQ(t->Moving, 1);
    t->Tick();
    EXPECT_EQ(t->Position.x, 0.02f);
    EXPECT_EQ(t->Moving, 0);
    EXPECT_EQ(t->Position.z, 0.0f);
}

TEST_F(ThingTest, SettingAPositionDirectlyAlsoMovesTheTarget) {
    std::unique_ptr<Thing> t(NewThing<Thing>());
    // SetX moves position and target together. If the target stayed behind, the next tick would
    // start walking back to it.
    t->SetX(1.5f);
    t->SetZ(-2.0f);
    t->Tick();
    EXPECT_EQ(t->Moving, 0);
    EXPECT_EQ(t->Position.x, 1.5f);
    EXPECT_EQ(t->Position.z, -2.0f);
}

TEST_F(ThingTest, HeadingFollowsTheMotion) {
    struct Case {
        float dx, dz, heading;
    };
    // Heading 0 looks toward smaller z and grows by way of smaller x: 90 is -x, 180 is +z and 270
    // is +x. Diagonals fall between, so +x with +z gives 225.
    for (auto [dx, dz, heading] : {Case{0, 0.5f, 180}, {0, -0.5f, 0}, {0.5f, 0, 270}, {-0.5f, 0, 90},
                                   {0.5f, 0.5f, 225}, {-0.5f, -0.5f, 45}}) {
        std::unique_ptr<Thing> t(NewThing<Thing>());
        t->MoveTarget.x = dx;
        t->MoveTarget.z = dz;
        t->Tick();
        EXPECT_NEAR(t->Heading, heading, 1e-3) << "toward " << dx << ", " << dz;
    }
}

TEST_F(ThingTest, APathIsCutWhenTheSquaresRunOutAndTheRestIsKept) {
    TWorld* map = NewMap();
    auto* t = Add<TMobile>(map);
    t->SetX(0.05f);
    t->SetZ(0.05f);
    // Squares are 0.1 wide and these are the centres of the next four. Paths are filled by
    // appending first and started by BeginPath afterwards.
    for (float x : {0.15f, 0.25f, 0.35f, 0.45f}) t->AppendWaypoint({x, 0, 0.05f, 0, 0});
    t->SquaresLeft = 2;
    t->BeginPath();
    // A square takes about seven ticks at 0.015 each, so 60 ticks are more than the two allowed
    // squares need and prove that the walk really stops.
    for (int i = 0; i < 60; ++i) t->Tick();
    EXPECT_EQ(t->Walking, 0);
    EXPECT_EQ(t->PathCut, 1);
    EXPECT_EQ(t->StepsTaken, 2);
    EXPECT_EQ(t->SquaresLeft, 0);
    EXPECT_EQ(t->PathIndex, -1);
    // The two squares walked are removed and the rest moves to the front, so the path can be
    // started again from its first entry.
    ASSERT_EQ(t->PathCount, 2);
    EXPECT_EQ(t->Path[0].WorldX, 0.35f);
    EXPECT_EQ(t->Path[1].WorldX, 0.45f);
    // It finished the step it had begun.
    EXPECT_FLOAT_EQ(t->Position.x, 0.25f);

    // The next turn walks the rest.
    t->SquaresLeft = 5;
    t->BeginPath();
    for (int i = 0; i < 60; ++i) t->Tick();
    EXPECT_EQ(t->Walking, 0);
    // A path walked to its end is emptied, in contrast to one that was cut.
    EXPECT_EQ(t->PathCount, 0);
    EXPECT_FLOAT_EQ(t->Position.x, 0.45f);
}

TEST_F(ThingTest, BeginPathAnnouncesThePathOnlyInTheHostRole) {
    std::unique_ptr<TMobile> t(NewThing<TMobile>());
    t->BeginPath();
    EXPECT_EQ(gateway.CountOf("SendPath"), 0);
    GameMode = kHostRole;
    t->BeginPath();
    ASSERT_EQ(gateway.CountOf("SendPath"), 1);
    EXPECT_EQ(gateway.CallsOf("SendPath")[0].Value1, 1);
    // Walking is set even though no waypoint was added, and PathIndex stays before the first one.
    EXPECT_EQ(t->Walking, 1);
    EXPECT_EQ(t->PathIndex, -1);
}

TEST_F(ThingTest, EnteringACellTellsTheThingsStandingThere) {
    TWorld* map = NewMap();
    auto* mover = Add<Thing>(map);
    auto* resident = Add<TEventThing>(map);
    auto* hidden = Add<TEventThing>(map);
    resident->SetX(0.15f);
    hidden->SetX(0.15f);
    hidden->Visible = 0;
    // One tick of 0.015 takes the mover from 0.09 to 0.105, across the border at 0.1 into the
    // square where both others stand at 0.15.
    mover->SetX(0.09f);
    mover->MoveTarget.x = 0.2f;
    mover->Tick();
    ASSERT_EQ(resident->Events.size(), 1u);
    EXPECT_EQ(resident->Events[0].first, evSteppedOntoCell);
    EXPECT_EQ(resident->Senders[0], mover);
    // An invisible thing in the same square is not told.
    EXPECT_TRUE(hidden->Events.empty());
}

TEST_F(ThingTest, GroundFollowingSinksToTheFloorAndHoldsWhenAsked) {
    TWorld* map = NewMap();
    TTestTerrain* terrain = InstallTerrain(map);
    terrain->SetFloor(0, 0, 0.5f);
    auto* t = Add<Thing>(map);
    t->SetY(0.6f);
    t->Tick();
    // Sinks by the default fall speed of 0.015 a tick, from 0.6 to 0.585. Ten more ticks would
    // reach below the floor, so the value checked next also shows that the fall stops at standing
    // height.
    EXPECT_NEAR(t->Position.y, 0.585f, 1e-6);
    for (int i = 0; i < 10; ++i) t->Tick();
    EXPECT_NEAR(t->Position.y, 0.5f + kStandingHeight, 1e-6);

    t->SetY(0.9f);
    t->HoldHeight = 1;
    // Holding lasts for a time and not for good: it still keeps y at 0.9 at tick 2500 and is
    // switched off by 3001, after which the thing may sink again.
    map->HoldTime = 1000;
    services->SetTick(2500);
    t->Tick();
    EXPECT_EQ(t->Position.y, 0.9f);
    EXPECT_EQ(t->HoldHeight, 1);
    services->SetTick(3001);
    t->Tick();
    EXPECT_EQ(t->HoldHeight, 0);
}

// ============================================================================
// Hit points and speed
// ============================================================================

TEST_F(ThingTest, HitPointsCrossTheDyingAndDeadThresholds) {
    TWorld* map = NewMap();
    TMobile* creature = PlacedCreature(map, 12);
    auto* modifiers = static_cast<TNamedModifiers*>(creature->Modifiers.get());
    struct Case {
        std::int32_t hp;
        std::vector<std::string> modifiers;
        std::uint8_t dead;
    };
    // One creature goes through these values in order. With a constitution of 12 it is still dying
    // at -12 and dead from -13. Dying stays in the list when Dead is added, and a return to 3
    // removes both modifiers and clears the dead flag.
    for (const Case& c : {Case{0, {"Staggered"}, 0}, Case{-5, {"Dying"}, 0}, Case{-12, {"Dying"}, 0},
                          Case{-13, {"Dying", "Dead"}, 1}, Case{3, {}, 0}}) {
        creature->SetHitPoints(c.hp);
        EXPECT_EQ(modifiers->Names(), c.modifiers) << "hp " << c.hp;
        EXPECT_EQ(creature->Conditions[condDead], c.dead) << "hp " << c.hp;
    }
}

TEST_F(ThingTest, ACreatureWithNegativeConstitutionDiesBelowZero) {
    TWorld* map = NewMap();
    TMobile* creature = PlacedCreature(map, -1);
    // The threshold cannot rise above zero: a constitution of -1 gives 0, not 1. At -1 the
    // creature is therefore dead at once, without a Dying modifier.
    EXPECT_EQ(creature->DeathThreshold(), 0);
    creature->SetHitPoints(-1);
    EXPECT_EQ(static_cast<TNamedModifiers*>(creature->Modifiers.get())->Names(), std::vector<std::string>{"Dead"});
    EXPECT_EQ(creature->Conditions[condDead], 1);
}

TEST_F(ThingTest, HitPointsOfUnplacedOrLifelessThingsChangeNothingElse) {
    std::unique_ptr<TMobile> unplaced(NewThing<TMobile>());
    unplaced->Constitution = 10;
    unplaced->SetHitPoints(-50);
    // The number itself is stored even before placement; just the modifiers and the dead flag are
    // left alone.
    EXPECT_EQ(unplaced->HitPoints, -50);
    EXPECT_TRUE(unplaced->Modifiers->Items.empty());
    EXPECT_EQ(unplaced->Conditions[condDead], 0);
}

TEST_F(ThingTest, DeathScattersTheCarriedItemsAroundTheBodyInTheHostRole) {
    GameMode = kHostRole;
    TWorld* map = NewMap();
    TMobile* creature = PlacedCreature(map, 10);
    creature->SetX(1.0f);
    creature->SetY(0.2f);
    creature->SetZ(2.0f);
    // Mode 0 scatters the items on death. The default of 1 would leave them with the body.
    creature->DropMode = 0;
    auto* sword = Add<TBaseItem>(map);
    auto* shield = Add<TBaseItem>(map);
    creature->AddCarriedItem(sword);
    creature->AddCarriedItem(shield);
    // In the host role adding items already sends messages, which would spoil the counts below.
    gateway.Clear();
    // Both scatter angles are 90 degrees: straight toward greater z.
    services->QueueRandom(90);
    services->QueueRandom(90);
    // With a constitution of 10 death begins at -11, one below the threshold.
    creature->SetHitPoints(-11);

    EXPECT_EQ(creature->CarriedItems->Count(), 0);
    for (Thing* item : {static_cast<Thing*>(sword), static_cast<Thing*>(shield)}) {
        EXPECT_EQ(item->Container, nullptr);
        EXPECT_EQ(item->OnGround, 1);
        EXPECT_EQ(item->ShowLabel, 0);
        // Items start 0.1 above the body, 0.2 + 0.1, and fall slowly at 0.005 a tick while they
        // move to their targets.
        EXPECT_FLOAT_EQ(item->Position.y, 0.3f);
        EXPECT_FLOAT_EQ(item->FallSpeed, 0.005f);
        // The queued angle fixes the direction but not the exact spot, so the targets are checked
        // against ranges 0.1 wide.
        EXPECT_GE(item->MoveTarget.x, 1.0f);
        EXPECT_LT(item->MoveTarget.x, 1.1f);
        EXPECT_GE(item->MoveTarget.z, 2.125f);
        EXPECT_LT(item->MoveTarget.z, 2.225f);
    }
    EXPECT_EQ(gateway.CountOf("SendThingState"), 2);
    auto batches = gateway.CallsOf("SendBatchToAll");
    ASSERT_EQ(batches.size(), 1u);
    // Both items travel in one batch of two 48-byte messages. A message is four header integers,
    // the network id, three floats of position, three of target and one of fall speed: 16 + 4 + 12
    // + 12 + 4 = 48.
    ASSERT_EQ(batches[0].Bytes.size(), 96u);
    platform::BinaryReader in(batches[0].Bytes.data(), 48);
    EXPECT_EQ(in.i32(), msgThingPlaced);
    EXPECT_EQ(in.i32(), 0);
    // The third header integer is the length of this one message, not of the batch.
    EXPECT_EQ(in.i32(), 48);
    EXPECT_EQ(in.i32(), 0);
    EXPECT_EQ(in.i32(), sword->NetworkId);
    EXPECT_FLOAT_EQ(in.f32(), 1.0f);
    EXPECT_FLOAT_EQ(in.f32(), 0.3f);
    EXPECT_FLOAT_EQ(in.f32(), 2.0f);
    EXPECT_FLOAT_EQ(in.f32(), sword->MoveTarget.x);
    EXPECT_FLOAT_EQ(in.f32(), sword->MoveTarget.y);
    EXPECT_FLOAT_EQ(in.f32(), sword->MoveTarget.z);
    EXPECT_FLOAT_EQ(in.f32(), 0.005f);
}

TEST_F(ThingTest, DropModesTwoDiscardsAndOtherModesKeepTheItems) {
    GameMode = kHostRole;
    TWorld* map = NewMap();
    struct Case {
        std::uint8_t mode;
        int carriedAfter;
        int dropAllMessages;
    };
    // Mode 2 empties the list and sends a single drop-all message. Mode 1 and the unknown mode 7
    // keep the item and send none, so an unexpected value does not lose items.
    for (auto [mode, carriedAfter, dropAllMessages] : {Case{2, 0, 1}, Case{1, 1, 0}, Case{7, 1, 0}}) {
        gateway.Clear();
        TMobile* creature = PlacedCreature(map, 10);
        creature->DropMode = mode;
        creature->AddCarriedItem(Add<TBaseItem>(map));
        creature->SetHitPoints(-20);
        EXPECT_EQ(creature->CarriedItems->Count(), carriedAfter) << "mode " << int(mode);
        auto codes = gateway.CallsOf("SendThingCode");
        EXPECT_EQ(static_cast<int>(std::count_if(codes.begin(), codes.end(),
                                                 [](auto& c) { return c.Value1 == msgDropAllItems; })),
                  dropAllMessages)
            << "mode " << int(mode);
    }
}

TEST_F(ThingTest, PlayersDoNotDropItemsThemselves) {
    TWorld* map = NewMap();
    TMobile* creature = PlacedCreature(map, 10);
    // The same mode that scatters for the host has no effect here, since this test leaves the role
    // alone. A player's copy waits for the host to decide, or items would be dropped twice.
    creature->DropMode = 0;
    creature->AddCarriedItem(Add<TBaseItem>(map));
    creature->SetHitPoints(-20);
    EXPECT_EQ(creature->CarriedItems->Count(), 1);
    EXPECT_EQ(gateway.CountOf("SendBatchToAll"), 0);
}

TEST_F(ThingTest, SpeedChangesTheSquaresLeft) {
    struct Case {
        std::int32_t from, to, state, action, squaresDelta;
    };
    // The change in speed is divided by 5 and the fraction dropped: 30 to 25 gives -1. The
    // difference is taken first, so 10 to 3 is -7 / 5 = -1 and not 0 - 2. A double move doubles
    // the squares to 12, while a run gets the plain 6.
    for (auto [from, to, state, action, delta] :
         {Case{0, 30, 0, 0, 6}, {30, 25, 0, 0, -1}, {0, 30, asDoubleMoveOrRun, actDoubleMove, 12},
          {0, 30, asDoubleMoveOrRun, actRun, 6}, {0, 4, 0, 0, 0}, {10, 3, 0, 0, -1}}) {
        std::unique_ptr<TMobile> t(NewThing<TMobile>());
        t->Speed = from;
        t->ActionState = state;
        t->ActionId = action;
        t->SetSpeed(to);
        EXPECT_EQ(t->SquaresLeft, delta) << from << " -> " << to;
        EXPECT_EQ(t->Speed, to);
    }
}

TEST_F(ThingTest, HealthFractionsAndReach) {
    std::unique_ptr<TMobile> t(NewThing<TMobile>());
    t->MaxHitPoints = 0;
    // With no maximum the fraction is 1, which avoids a division by zero and shows the thing as
    // unhurt. Negative hit points count as 0.
    EXPECT_EQ(t->HitPointFraction(), 1.0f);
    t->MaxHitPoints = 20;
    t->HitPoints = -4;
    EXPECT_EQ(t->HitPointFraction(), 0.0f);
    // Rounded half to even.
    for (auto [fraction, hp] : {std::pair{0.125f, 12}, {0.375f, 38}, {0.42f, 42}}) {
        t->SetHealthFraction(fraction);
        EXPECT_EQ(t->MaxHitPoints, 100);
        EXPECT_EQ(t->HitPoints, hp) << fraction;
    }
    // Values from a peer that are no number change nothing; huge ones saturate.
    t->SetHealthFraction(std::numeric_limits<float>::quiet_NaN());
    t->SetHealthFraction(std::numeric_limits<float>::infinity());
    EXPECT_EQ(t->HitPoints, 42);
    // Still a finite number, so it is not ignored like infinity, but a hundred times as much fits
    // no 32-bit integer and has to be clamped before conversion.
    t->SetHealthFraction(3.0e38f);
    EXPECT_EQ(t->HitPoints, std::numeric_limits<std::int32_t>::max());
    t->SetHealthFraction(-3.0e38f);
    EXPECT_EQ(t->HitPoints, std::numeric_limits<std::int32_t>::min());

    std::unique_ptr<TBaseItem> bow(NewThing<TBaseItem>());
    bow->Reach = 5;
    bow->RangeIncrement = 60;
    EXPECT_EQ(t->GetReach(), 5);
    t->WieldedItem = bow.get();
    // The bow's range increment of 60 takes the place of the creature's own reach of 5.
    EXPECT_EQ(t->GetReach(), 60);
    // The bow was declared after the creature and is destroyed before it, so the creature must not
    // keep the pointer.
    t->WieldedItem = nullptr;
}

TEST_F(ThingTest, InitiativeTotalIsComputedOnlyByTheHost) {
    std::unique_ptr<TMobile> t(NewThing<TMobile>());
    t->Dexterity = 14;
    t->InitiativeBonus = 4;
    t->InitiativeTotal = 3;
    t->SetInitiativeRoll(11);
    // Without the host role the roll leaves the total at 3.
    EXPECT_EQ(t->InitiativeTotal, 3);
    GameMode = kHostRole;
    t->SetInitiativeRoll(11);
    // A dexterity of 14 gives +2, to which the bonus of 4 and the roll of 11 are added, for 17.
    EXPECT_EQ(t->InitiativeTotal, 2 + 4 + 11);
}

// ============================================================================
// Placement, state and references
// ============================================================================

TEST_F(ThingTest, PlacementRunsOnceAndPutsALivingThingOnAFreeCell) {
    TWorld* map = NewMap();
    InstallServices(map);
    auto* camera = static_cast<TTestCamera*>(map->Camera);
    // Places the camera's visible range far away, so being in view can only come from the thing
    // not being placed yet.
    camera->SeenMinX = camera->SeenMaxX = 100.0f;
    auto* t = Add<TMobile>(map);
    EXPECT_TRUE(t->IsInView());
    t->OwnsModel = 0;
    t->AfterPlacement();
    // A second call must neither add the thing to the map again nor publish it again, as the two
    // counts below check.
    t->AfterPlacement();
    EXPECT_EQ(t->Placed, 1);
    EXPECT_EQ(map->ObjectList.Count(), 1);
    EXPECT_EQ(gateway.CountOf("PublishThing"), 1);
    EXPECT_FLOAT_EQ(t->Position.x, 0.35f);
    EXPECT_FLOAT_EQ(t->Position.z, 0.45f);
    // The home position is taken after the free square was chosen, so it matches where the thing
    // really stands.
    EXPECT_FLOAT_EQ(t->HomePosition.x, 0.35f);
    // Placed, and the camera sees none of its ground points.
    EXPECT_FALSE(t->IsInView());
    camera->SeenMinX = 0.3f;
    camera->SeenMaxX = 0.4f;
    EXPECT_TRUE(t->IsInView());
}

TEST_F(ThingTest, ScenerySkipsTheHoverLightAndItemsCopyTheirTemplate) {
    TWorld* map = NewMap();
    auto* tree = Add<TTerrainObject>(map);
    tree->OwnsModel = 0;
    tree->AfterPlacement();
    // The default is 1, so placing scenery has to have cleared it.
    EXPECT_EQ(tree->HoverLight, 0);

    std::unique_ptr<TBaseItem> pattern(NewThing<TBaseItem>());
    pattern->Name = "Longsword";
    pattern->ItemCategory = 1;
    pattern->Cost = 15;
    pattern->UseCondition2 = "1d8";
    pattern->Description = "A blade";
    pattern->RegionBound = 1;
    std::unique_ptr<TBaseItem> copy(NewThing<TBaseItem>());
    copy->RegionBound = 1;
    copy->CopyFromTemplate(*pattern);
    EXPECT_EQ(copy->Name, "Longsword");
    EXPECT_EQ(copy->ItemCategory, 1);
    EXPECT_EQ(copy->Cost, 15.0f);
    EXPECT_EQ(copy->UseCondition2, "1d8");
    EXPECT_EQ(copy->Description, "A blade");
    // Both sides had the flag set, so a zero shows that copying clears it rather than taking it
    // from the template or keeping the old value.
    EXPECT_EQ(copy->RegionBound, 0);
}

TEST_F(ThingTest, RemovalAnnouncesItselfAndLeavesTheSelection) {
    TWorld* map = NewMap();
    auto* t = Add<TEventThing>(map);
    t->SelectExclusive(1);
    EXPECT_EQ(map->SelectedCount, 1);
    // Removal has to undo the selection too. Otherwise the map's count would go on including a
    // thing that can no longer be found.
    t->SetRemoved(1);
    EXPECT_EQ(t->Selected, 0);
    EXPECT_EQ(map->SelectedCount, 0);
    ASSERT_FALSE(t->Events.empty());
    EXPECT_EQ(t->Events[0].first, evRemovedChanged);
    auto codes = gateway.CallsOf("SendThingCode");
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].Value1, msgThingRemoved);
    auto visibility = gateway.CallsOf("SendVisibility");
    // Just the last visibility message is checked, because it is the one that leaves the thing
    // hidden for the receivers.
    ASSERT_FALSE(visibility.empty());
    EXPECT_EQ(visibility.back().Value1, 0);
    EXPECT_EQ(map->FindByNetId(t->NetworkId), nullptr);
}

TEST_F(ThingTest, LungeStepsTowardTheTargetAndSpringsBack) {
    std::unique_ptr<Thing> attacker(NewThing<TMobile>());
    std::unique_ptr<Thing> target(NewThing<TMobile>());
    attacker->SetX(0.05f);
    attacker->SetZ(0.05f);
    target->SetX(0.25f);
    target->SetZ(-0.15f);
    attacker->LungeAt(1, target.get());
    // The attacker jumps 0.05, half a square, toward the target on both axes, whatever the
    // distance. Its move target stays at the old place, so ordinary ticks bring it back.
    EXPECT_FLOAT_EQ(attacker->Position.x, 0.1f);
    EXPECT_FLOAT_EQ(attacker->Position.z, 0.0f);
    EXPECT_FLOAT_EQ(attacker->MoveTarget.x, 0.05f);
    EXPECT_FLOAT_EQ(attacker->MoveTarget.z, 0.05f);
    // A tenth of the usual step of 0.015, which makes the return slow enough to see.
    EXPECT_FLOAT_EQ(attacker->Step, 0.0015f);
    auto lunges = gateway.CallsOf("SendLunge");
    ASSERT_EQ(lunges.size(), 1u);
    EXPECT_EQ(lunges[0].Other, target.get());
}

TEST_F(ThingTest, CarriedItemsFollowTheirCarrier) {
    GameMode = kHostRole;
    TWorld* map = NewMap();
    auto* carrier = Add<TMobile>(map);
    auto* other = Add<TMobile>(map);
    auto* item = Add<TBaseItem>(map);
    carrier->SetX(0.55f);
    carrier->SetZ(0.05f);
    other->SetX(0.05f);
    other->SetZ(0.05f);
    // The item's own x lies in the same square as the other creature. Measured from there the
    // distance would be 0, not the 5 expected below.
    item->SetX(0.05f);
    carrier->AddCarriedItem(item);
    EXPECT_EQ(item->Container, carrier);
    EXPECT_EQ(item->OnGround, 0);
    EXPECT_EQ(gateway.CountOf("SendAddCarriedItem"), 1);
    // The distance is measured from the carrier's cell.
    EXPECT_FLOAT_EQ(item->CellDistance(other), 5.0f);

    // Dropping something that is not carried changes nothing.
    carrier->DropItem(other);
    EXPECT_EQ(carrier->CarriedItems->Count(), 1);
    carrier->DropItem(item);
    EXPECT_EQ(item->Container, nullptr);
    EXPECT_EQ(item->OnGround, 1);
    // A dropped item appears where its carrier stands, not where it was picked up.
    EXPECT_FLOAT_EQ(item->Position.x, 0.55f);
}

TEST_F(ThingTest, AContainerLoopEndsTheDistanceWalk) {
    std::unique_ptr<Thing> a(NewThing<TBaseItem>());
    std::unique_ptr<Thing> b(NewThing<TBaseItem>());
    std::unique_ptr<Thing> c(NewThing<Thing>());
    // Two things that contain each other, as a record from outside can produce. Following
    // Container until null would not end here.
    a->Container = b.get();
    b->Container = a.get();
    c->SetX(0.35f);
    float distance = a->CellDistance(c.get());
    EXPECT_TRUE(std::isfinite(distance));
    // The walk stops at one of the two, both still at x = 0, and c at 0.35 is three squares away.
    EXPECT_FLOAT_EQ(distance, 3.0f);
}

struct PathRequest {
    Thing* thing;
    std::int32_t x, height, y;
};
// Kept outside the test because the resolver below is a lambda without captures, which can reach
// static storage but no locals. The contents outlive a test, so users clear it first.
std::vector<PathRequest> gPathRequests;

TEST_F(ThingTest, PathRequestsGoToTheInstalledResolverOnly) {
    gPathRequests.clear();
    std::unique_ptr<TMobile> t(NewThing<TMobile>());
    // No resolver is installed yet, so this request is dropped and does not turn up later.
    t->CallRequestPath(1, 2, 3);
    Root->RequestPathProc = [](Thing* thing, std::int32_t x, std::int32_t h, std::int32_t y) {
        gPathRequests.push_back({thing, x, h, y});
    };
    t->CallRequestPath(4, 5, -6);
    ASSERT_EQ(gPathRequests.size(), 1u);
    EXPECT_EQ(gPathRequests[0].thing, t.get());
    EXPECT_EQ(gPathRequests[0].x, 4);
    EXPECT_EQ(gPathRequests[0].height, 5);
    EXPECT_EQ(gPathRequests[0].y, -6);
}

// ============================================================================
// Turn state machine
// ============================================================================

TEST_F(ThingTest, TheTurnStateMachineByState) {
    // The first four fields are set before the call; the others are expected after it, with result
    // being what ActOnTurn returns.
    struct Case {
        std::int32_t state, action, squares;
        bool combat;
        bool result;
        std::uint8_t walking;
        std::int32_t stateAfter;
        std::uint8_t turnDone;
    };
    // Waiting returns false, while idle and the unknown state 9 return true and do nothing. Moving
    // needs squares left; without them, in combat, the state falls back to idle. A double move
    // starts walking and ends the turn at once, and a run without squares ends it without walking.
    // An attack does nothing in the double-move state.
    for (const Case& c : {Case{asIdle, 0, 3, false, true, 0, asIdle, 0},
                          Case{asWaiting, 0, 3, false, false, 0, asWaiting, 0},
                          Case{9, 0, 3, false, true, 0, 9, 0},
                          Case{asMoving, 0, 3, false, true, 1, asMoving, 0},
                          Case{asMoving, 0, 0, true, true, 0, asIdle, 0},
                          Case{asMoveOrAct, 0, 2, false, true, 1, asMoveOrAct, 0},
                          Case{asDoubleMoveOrRun, actDoubleMove, 4, true, true, 1, asIdle, 1},
                          Case{asDoubleMoveOrRun, actRun, 0, false, true, 0, asDoubleMoveOrRun, 1},
                          Case{asDoubleMoveOrRun, actAttack, 4, false, true, 0, asDoubleMoveOrRun, 0}}) {
        // Shared by the whole world and not by the thing, so it has to be set again for each case.
        Root->CombatMode = c.combat ? 1 : 0;
        std::unique_ptr<TMobile> t(NewThing<TMobile>());
        t->ActionState = c.state;
        t->ActionId = c.action;
        t->SquaresLeft = c.squares;
        EXPECT_EQ(t->ActOnTurn(), c.result) << "state " << c.state;
        EXPECT_EQ(t->Walking, c.walking) << "state " << c.state;
        EXPECT_EQ(t->ActionState, c.stateAfter) << "state " << c.state;
        EXPECT_EQ(t->TurnDone, c.turnDone) << "state " << c.state;
    }
}

TEST_F(ThingTest, AWoundedCreatureDropsItsPlansAndTheDeadEndTheirTurn) {
    std::unique_ptr<TMobile> target(NewThing<TMobile>());
    for (std::uint8_t dying : {0, 1}) {
        std::unique_ptr<TMobile> t(NewThing<TMobile>());
        // Written directly and not through SetHitPoints, so no dying flag appears on its own and
        // the loop can choose it.
        t->HitPoints = -2;
        t->AttackTarget = target.get();
        t->PathCount = 4;
        t->PathIndex = 2;
        t->Conditions[condDying] = dying;
        // Hit points below zero are enough to drop target and path. The dying flag decides only
        // whether the result is false.
        EXPECT_EQ(t->ActOnTurn(), dying == 0);
        EXPECT_EQ(t->AttackTarget, nullptr);
        EXPECT_EQ(t->PathCount, 0);
        EXPECT_EQ(t->PathIndex, 0);
    }
}

TEST_F(ThingTest, AFiveFootStepIsTakenFromThePendingActions) {
    std::unique_ptr<TMobile> t(NewThing<TMobile>());
    // Placed in the middle of the list to show that the step is found wherever it waits. Taking it
    // empties the whole list, including the move behind it.
    t->PendingActions[2] = actFiveFootStep;
    t->PendingActions[3] = actMove;
    t->PathIndex = 0;
    t->ActOnTurn();
    EXPECT_EQ(t->SquaresLeft, 5);
    EXPECT_EQ(t->Walking, 1);
    for (std::int32_t pending : t->PendingActions) EXPECT_EQ(pending, 0);
}

TEST_F(ThingTest, AnAttackOpensTheAttackWindowAndClosesItWhenTheTurnIsDone) {
    TWorld* map = NewMap();
    InstallServices(map);
    auto* panel = Add<TTestAttackPanel>(map);
    map->AttackPanel = panel;
    auto* attacker = Add<TMobile>(map);
    attacker->ActionState = asActing;
    attacker->ActionId = actAttack;
    attacker->ActOnTurn();
    EXPECT_EQ(attacker->AttackStarted, 1);
    EXPECT_EQ(panel->Attacker, attacker);
    EXPECT_EQ(attacker->Selected, 1);
    EXPECT_EQ(static_cast<TTestCamera*>(map->Camera)->Followed, attacker);
    // AttackStarted is already set, so the second turn must not open the window again; the call
    // count below stays at 1.
    attacker->ActOnTurn();
    EXPECT_EQ(panel->SetAttackerCalls, 1);
    // Marking the turn as done does not close the window by itself; the next ActOnTurn does.
    attacker->TurnDone = 1;
    attacker->ActOnTurn();
    EXPECT_EQ(panel->Visible, 0);
}

TEST_F(ThingTest, AUseActionInteractsWithTheObject) {
    Root->CombatMode = 1;
    std::unique_ptr<TInteractProbe> t(NewThing<TInteractProbe>());
    std::unique_ptr<Thing> lever(NewThing<Thing>());
    t->ActionState = asActing;
    t->ActionId = actUse;
    t->UseObject = lever.get();
    t->ActOnTurn();
    EXPECT_EQ(t->Interacted, std::vector<Thing*>{lever.get()});
    // Cleared once the object was used, so a further turn call does not use it a second time.
    EXPECT_EQ(t->ActionId, 0);
}

// ============================================================================
// Trigger scripts
// ============================================================================

std::vector<std::string> gRanScripts;

TEST_F(ThingTest, TriggerScriptsRunThePassivePowersOfFeatsThenExtraAbilities) {
    auto powers = std::make_unique<TTestPowers>();
    // The number given here decides whether a power's scripts run from a trigger: those with 0 and
    // 5 do, while Smite with 2 is passed over although it has a matching script.
    TBasePowerObject& rage = powers->AddPower("rage", 0);
    rage.Scripts[psOnLoad] = "rage on load";
    rage.Scripts[psOnAttack] = "rage on attack";
    TBasePowerObject& smite = powers->AddPower("smite", 2);
    smite.Scripts[psOnLoad] = "smite on load";
    TBasePowerObject& aura = powers->AddPower("aura", 5);
    aura.Scripts[psOnLoad] = "aura on load";
    // Moves ownership but not the object, so the scripts set through the references above stay in
    // place.
    Root->Powers = std::move(powers);
    gRanScripts.clear();
    ScriptGateway->ScriptProc1 = [](void*, const std::string& text, std::uint8_t) { gRanScripts.push_back(text); };

    std::unique_ptr<TMobile> t(NewThing<TMobile>());
    // Names are matched to powers without regard to case, and Unknown, which matches none, is
    // skipped.
    t->Feats->SetJoinedText("Smite, Rage, Unknown");
    t->ExtraAbilities->SetJoinedText("Aura");
    struct Case {
        std::int32_t trigger;
        std::vector<std::string> scripts;
    };
    // Trigger 6 runs the psOnLoad scripts and 13 the psOnAttack ones, where rage alone has a text.
    // 7 and 15 lead to no script here.
    for (const Case& c : {Case{6, {"rage on load", "aura on load"}}, Case{13, {"rage on attack"}},
                          Case{7, {}}, Case{15, {}}}) {
        gRanScripts.clear();
        t->FireTriggerScripts(c.trigger);
        EXPECT_EQ(gRanScripts, c.scripts) << "trigger " << c.trigger;
    }
}

TEST_F(ThingTest, ScriptsWithoutAScriptEngineAreDropped) {
    std::unique_ptr<Thing> t(NewThing<Thing>());
    // The gateway exists but has no engine behind it; the second call runs without a gateway at
    // all. Reaching the end without a crash is the result.
    t->RunScriptText("anything");
    ScriptGateway.reset();
    t->RunScriptText("anything");
    SUCCEED();
}

// ============================================================================
// Lists
// ============================================================================

TEST_F(ThingTest, ThingListsFindByNameAndStoredListsFreeTheirThings) {
    // Owns what is appended, which is why the raw pointers from NewThing below are not deleted
    // here.
    TStoredItemList stored;
    for (const char* name : {"Rope", "torch", "ROPE", "Lamp"}) {
        Thing* t = NewThing<TBaseItem>();
        t->Name = name;
        stored.Append(t);
    }
    EXPECT_EQ(stored.FindByName("rope"), stored.Get(0));
    EXPECT_EQ(stored.FindByName("candle"), nullptr);
    // Ignores case and removes both Rope and ROPE, not just the first match. The others keep their
    // order.
    stored.RemoveByName("rope");
    ASSERT_EQ(stored.Count(), 2);
    EXPECT_EQ(stored.Get(0)->Name, "torch");
    EXPECT_EQ(stored.Get(1)->Name, "Lamp");

    // Holds pointers without owning them. If it freed its things too, the torch would be destroyed
    // twice.
    TThingList plain;
    plain.Append(stored.Get(0));
    plain.Append(stored.Get(0));
    // Removes each occurrence and returns how many there were.
    EXPECT_EQ(plain.RemoveThing(stored.Get(0)), 2);
    // An index past the end gives null instead of reading outside the list.
    EXPECT_EQ(plain.Get(5), nullptr);
}

}  // namespace
}  // namespace zarvo::testing
