// The control panel: its segments, modes, hot keys, world clicks, the
// orders of its buttons with the messages they send, the host role's flag
// buttons and the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/control_panel.h"
#include "client/field/field.h"
#include "client/field/tests/panels_fixture.h"
#include "client/world/axis_markers.h"
#include "client/world/root.h"

namespace zarvo::testing {
namespace {

// Both pointers are borrowed: the fixture never deletes the map or the bar. They are set in SetUp,
// so a test body may use them at once but must not keep them past its end.
class ControlPanelTest : public PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        map = NewPanelMap();
        bar = ControlPanelOf(map);
        // A fatal failure inside SetUp makes googletest skip the test body, so the tests can use
        // bar without checking it for null.
        ASSERT_NE(bar, nullptr);
    }

    // The captions of the shown segment, in chain order.
    std::vector<std::string> Shown() const { return ShownCaptions(*bar); }

    TWorld* map = nullptr;
    TControlPanel* bar = nullptr;
};

// ============================================================================
// Segments
// ============================================================================

TEST_F(ControlPanelTest, ANewMapShowsTheMainSegmentUntilTheSelectionChanges) {
    EXPECT_EQ(Shown(), kMainSegment);
    EXPECT_EQ(bar->Mode, nullptr);
    // Nothing selected in the player role: no buttons at all.
    map->SelectionChanged();
    // SelectionChanged is what makes the bar work out its segment again. Until that call a new map
    // shows the main segment although nothing is selected.
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    // An empty segment is a null head of the button chain, not a chain of hidden buttons.
    EXPECT_EQ(bar->FirstChild, nullptr);
}

TEST_F(ControlPanelTest, TheModeChoosesTheSegment) {
    // The last row below ends the mode and expects the main segment, which in the player role
    // needs a selected creature. With nothing selected the bar would be empty.
    SelectOnly(map, {Creature(map)});
    struct Case {
        TZPanel* button;
        const std::vector<std::string>* segment;
    };
    // The two move modes share one segment and the four others share another. The rows run in
    // sequence on the same bar, so a switch from one mode straight to the next is covered as well,
    // and the null button comes last to end the final mode.
    for (auto c : {Case{bar->MoveButton, &kMovingSegment}, Case{bar->DoubleMoveButton, &kMovingSegment},
                   Case{bar->AttackButton, &kCancelSegment}, Case{bar->RunButton, &kCancelSegment},
                   Case{bar->FiveFootStepButton, &kCancelSegment}, Case{bar->UseButton, &kCancelSegment},
                   Case{nullptr, &kMainSegment}}) {
        bar->SetMode(c.button);
        EXPECT_EQ(Shown(), *c.segment) << (c.button ? c.button->Caption : "no mode");
    }
}

// The segment depends on the selection and, for a lone item, also on what was shown before. The
// two item rows have the same selection and differ in their before value: main stays main and
// empty stays empty. A creature brings up the main segment even when an item is selected with it.
TEST_F(ControlPanelTest, TheSelectionChoosesTheSegmentWithoutAMode) {
    auto* one = Creature(map, 1, 1);
    auto* two = Creature(map, 2, 2);
    auto* item = Add<TBaseItem>(map);
    auto* flag = Add<TFlag>(map);
    struct Case {
        const char* name;
        std::vector<Thing*> selection;
        std::vector<std::string> before, after;
    };
    for (const auto& c : {Case{"one creature", {one}, {}, kMainSegment},
                          Case{"two creatures", {one, two}, {}, kMainSegment},
                          Case{"a creature and an item", {one, item}, {}, kMainSegment},
                          Case{"one item leaves the segment", {item}, kMainSegment, kMainSegment},
                          Case{"one item leaves no segment", {item}, {}, {}},
                          Case{"a flag has no buttons for players", {flag}, kMainSegment, {}},
                          Case{"nothing", {}, kMainSegment, {}}}) {
        // The starting segment is forced by writing the chain head directly. AttackButton heads
        // the main segment, so this one pointer gives either of the two before values used in the
        // table.
        bar->FirstChild = c.before.empty() ? nullptr : bar->AttackButton;
        map->ClearSelection(0);
        // Writing Selected on a thing tells nobody, so the bar reacts at the SelectionChanged call
        // after the loop. That call must come last, when the flags are complete.
        for (Thing* thing : c.selection) thing->Selected = 1;
        map->SelectionChanged();
        EXPECT_EQ(Shown(), c.after) << c.name;
    }
}

TEST_F(ControlPanelTest, SelectingTheCameraChangesNothing) {
    ASSERT_NE(map->Camera, nullptr);
    auto* creature = Creature(map);
    SelectOnly(map, {creature});
    bar->SetMode(bar->MoveButton);
    SelectOnly(map, {map->Camera});
    EXPECT_EQ(Shown(), kMovingSegment);
    // The camera may also be selected together with a creature; the moving segment must survive
    // that mix as well as the camera alone.
    SelectOnly(map, {map->Camera, creature});
    EXPECT_EQ(Shown(), kMovingSegment);
}

// Six modes are crossed with six selections, 36 checks in all. While a mode is set it outranks the
// selection, even a flag or an empty selection, which would otherwise leave the player without
// buttons.
TEST_F(ControlPanelTest, ASelectionChangeKeepsTheSegmentOfAMode) {
    auto* one = Creature(map, 1, 1);
    auto* two = Creature(map, 2, 2);
    auto* item = Add<TBaseItem>(map);
    auto* flag = Add<TFlag>(map);
    struct Mode {
        TZPanel* button;
        const std::vector<std::string>* segment;
    };
    const std::vector<std::vector<Thing*>> selections = {{one}, {two}, {one, two}, {item}, {flag}, {}};
    for (auto m : {Mode{bar->MoveButton, &kMovingSegment}, Mode{bar->DoubleMoveButton, &kMovingSegment},
                   Mode{bar->AttackButton, &kCancelSegment}, Mode{bar->RunButton, &kCancelSegment},
                   Mode{bar->FiveFootStepButton, &kCancelSegment}, Mode{bar->UseButton, &kCancelSegment}}) {
        SelectOnly(map, {one});
        bar->SetMode(m.button);
        for (const auto& selection : selections) {
            map->ClearSelection(0);
            for (Thing* thing : selection) thing->Selected = 1;
            map->SelectionChanged();
            EXPECT_EQ(Shown(), *m.segment) << m.button->Caption << ", " << selection.size() << " selected";
        }
        // Ending the mode shows the segment of the selection as it is now.
        bar->SetMode(nullptr);
        // The last entry of selections is empty, so the bar ends up empty too. The main segment
        // here would mean that the bar had remembered the creature selected when the mode began.
        EXPECT_EQ(Shown(), std::vector<std::string>{}) << m.button->Caption;
    }
}

TEST_F(ControlPanelTest, TheAttackModeShowsReachAndEndingAModeClearsTheStatus) {
    SelectOnly(map, {Creature(map)});
    // Click is used instead of SetMode so that the button's own handler is tested: it has to set
    // the mode, the reach display and the hint together. Cancel must then undo all three.
    bar->AttackButton->Click();
    EXPECT_EQ(bar->Mode, bar->AttackButton);
    EXPECT_EQ(map->ShowReach, 1);
    EXPECT_EQ(map->StatusText, "Select target to attack");
    bar->CancelButton->Click();
    EXPECT_EQ(bar->Mode, nullptr);
    EXPECT_EQ(map->ShowReach, 0);
    EXPECT_EQ(map->StatusText, "");
    EXPECT_EQ(Shown(), kMainSegment);
}

TEST_F(ControlPanelTest, TheOtherButtonShowsNoHintAndDoesNothing) {
    // A marker text is put in first, because an empty status could not tell a button that leaves
    // the text alone from one that clears it.
    map->StatusText = "before";
    bar->OtherButton->Click();
    EXPECT_EQ(bar->Mode, nullptr);
    EXPECT_EQ(map->StatusText, "before");
}

// ============================================================================
// Hot keys
// ============================================================================

TEST_F(ControlPanelTest, HotKeysClickTheirButtons) {
    auto* creature = Creature(map);
    SelectOnly(map, {creature});
    struct Case {
        char key;
        TZPanel* startMode;
        TZPanel* mode;
    };
    // Letters work in either case. 'd' and 'f' take effect from Move mode and change nothing with
    // no mode or in another one, as 'd' in Run mode shows. 27 ends a mode just as 'c' does. 'x'
    // ends in Move mode because clearing movement leads there, while 'o' and 'z' leave the mode as
    // it was.
    for (auto c : {Case{'a', nullptr, bar->AttackButton}, Case{'A', bar->MoveButton, bar->AttackButton},
                   Case{'m', nullptr, bar->MoveButton}, Case{'r', nullptr, bar->RunButton},
                   Case{'U', nullptr, bar->UseButton}, Case{'c', bar->RunButton, nullptr},
                   Case{27, bar->MoveButton, nullptr}, Case{'d', nullptr, nullptr},
                   Case{'d', bar->RunButton, bar->RunButton}, Case{'D', bar->MoveButton, bar->DoubleMoveButton},
                   Case{'f', nullptr, nullptr}, Case{'F', bar->AttackButton, bar->AttackButton},
                   Case{'f', bar->MoveButton, bar->FiveFootStepButton}, Case{'x', nullptr, bar->MoveButton},
                   Case{'o', bar->UseButton, bar->UseButton}, Case{'z', nullptr, nullptr}}) {
        // Setting the start mode anew for every row keeps the result of one key from leaking into
        // the next.
        bar->SetMode(c.startMode);
        bar->KeyPress(c.key);
        EXPECT_EQ(bar->Mode, c.mode) << "key " << c.key;
    }
}

TEST_F(ControlPanelTest, FInMoveModeClearsThePlannedPathFirst) {
    auto* creature = Creature(map);
    SelectOnly(map, {creature});
    // Three waypoints are planned first, so a PathCount of 0 after the key proves that the path
    // was dropped and not merely left empty.
    for (int i = 0; i < 3; ++i) creature->AppendWaypoint({});
    bar->SetMode(bar->MoveButton);
    bar->KeyPress('f');
    EXPECT_EQ(creature->PathCount, 0);
    EXPECT_EQ(bar->Mode, bar->FiveFootStepButton);
    EXPECT_EQ(map->StatusText, "Select 5' step destination");
}

TEST_F(ControlPanelTest, XClearsMovementNotTheActivity) {
    auto* creature = Creature(map);
    auto* target = Creature(map, 3, 3);
    SelectOnly(map, {creature});
    // The creature gets both an activity (target and pending attack) and a movement (two
    // waypoints). The key may remove just the second, and since the activity stays, no combat
    // message is due.
    creature->AttackTarget = target;
    creature->PendingActions[0] = actAttack;
    creature->AppendWaypoint({});
    creature->AppendWaypoint({});
    bar->KeyPress('X');
    EXPECT_EQ(creature->PathCount, 0);
    EXPECT_EQ(creature->AttackTarget, target);
    EXPECT_EQ(creature->PendingActions[0], actAttack);
    EXPECT_EQ(bar->Mode, bar->MoveButton);
    EXPECT_EQ(gateway.CountOf("SendCombatAction"), 0);
}

// ============================================================================
// World clicks
// ============================================================================

TEST_F(ControlPanelTest, AnAttackClickOrdersEverySelectedCreature) {
    auto* first = Creature(map, 1, 1);
    auto* second = Creature(map, 2, 1);
    auto* item = Add<TBaseItem>(map);
    auto* target = Creature(map, 5, 5);
    // The item stands between the two creatures to show that it is passed over: three things are
    // selected but two orders go out, in the order first, second.
    SelectOnly(map, {first, item, second});
    bar->SetMode(bar->AttackButton);
    bar->ApplyMode(target);
    auto calls = gateway.CallsOf("SendCombatAction");
    ASSERT_EQ(calls.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].Subject, i == 0 ? first : second);
        EXPECT_EQ(calls[i].Value1, asActing);
        EXPECT_EQ(calls[i].Value2, actAttack);
        // The target travels as its network id, not as a pointer. Value1 carries the action state
        // and Value2 the action.
        EXPECT_EQ(calls[i].Value4, target->NetworkId);
    }
    // One click per mode; the bar shows the selection's segment again.
    EXPECT_EQ(bar->Mode, nullptr);
    EXPECT_EQ(map->ShowReach, 0);
    EXPECT_EQ(Shown(), kMainSegment);
}

TEST_F(ControlPanelTest, AnAttackOnNothingOrOnALocalThingOnlyEndsTheMode) {
    auto* creature = Creature(map);
    SelectOnly(map, {creature});
    auto* panel = Add<TZPanel>(map);
    // The element type is spelled out because null, a panel and the camera have different pointer
    // types, from which the compiler could not deduce one.
    for (Thing* clicked : std::initializer_list<Thing*>{nullptr, panel, map->Camera}) {
        // ApplyMode ends the mode even when it sends nothing, so the mode has to be set again
        // before the next click.
        bar->SetMode(bar->AttackButton);
        bar->ApplyMode(clicked);
        EXPECT_EQ(bar->Mode, nullptr);
    }
    EXPECT_EQ(gateway.CountOf("SendCombatAction"), 0);
}

TEST_F(ControlPanelTest, MoveClicksChooseTheMoveAndRequestPathsForEverySelectedThing) {
    struct Case {
        const char* name;
        TZPanel* button;
        std::int32_t state, action;
        int combatActionsSent;
    };
    // Double move and run share one action state, so the action id is what tells them apart. The
    // last column counts combat messages, and run is the one row that expects any.
    for (auto c : {Case{"move", bar->MoveButton, 8, actMove, 0},
                   Case{"double move", bar->DoubleMoveButton, asDoubleMoveOrRun, actDoubleMove, 0},
                   Case{"run", bar->RunButton, asDoubleMoveOrRun, actRun, 1},
                   Case{"five-foot step", bar->FiveFootStepButton, 9, actFiveFootStep, 0}}) {
        gateway.Clear();
        // Both records are emptied per row, since the checks below count exact numbers. Creatures
        // and crates of earlier rows stay on the map, but SelectOnly drops them from the
        // selection, so two requests are still right.
        PathRequests.clear();
        auto* creature = Creature(map, 1, 1);
        auto* crate = Add<TBaseItem>(map);
        SelectOnly(map, {creature, crate});
        PickCell(map, 7, -4, 1.25f);
        bar->SetMode(c.button);
        // No thing is passed, so the destination comes from the picked terrain cell.
        bar->ApplyMode(nullptr);
        EXPECT_EQ(creature->ActionState, c.state) << c.name;
        EXPECT_EQ(creature->ActionId, c.action) << c.name;
        // The crate is no creature and takes no action, yet it still gets a path request below:
        // movement applies to each selected thing, actions to creatures.
        EXPECT_EQ(crate->ActionId, 0) << c.name;
        ASSERT_EQ(PathRequests.size(), 2u) << c.name;
        EXPECT_EQ(PathRequests[0].Subject, creature) << c.name;
        EXPECT_EQ(PathRequests[1].Subject, crate) << c.name;
        for (const TPathRequest& request : PathRequests) {
            EXPECT_EQ(request.Column, 7) << c.name;
            EXPECT_EQ(request.Row, -4) << c.name;
            // The picked height is sent in tenths and rounded: 1.25 gives 12.5, which becomes 13.
            // Truncation would give 12.
            EXPECT_EQ(request.Tenths, 13) << c.name;
        }
        // Moves reach the host as paths; only the run is an order.
        EXPECT_EQ(gateway.CountOf("SendCombatAction"), c.combatActionsSent) << c.name;
        EXPECT_EQ(bar->Mode, nullptr) << c.name;
    }
}

TEST_F(ControlPanelTest, AFiveFootStepIsOneSquareAndItsPathIsSent) {
    auto* creature = Creature(map);
    SelectOnly(map, {creature});
    // The old path of four waypoints must be replaced, not extended: the expected count is 1,
    // where appending the step would give 5.
    for (int i = 0; i < 4; ++i) creature->AppendWaypoint({});
    PickCell(map, 1, 0, 0.05f);
    bar->SetMode(bar->FiveFootStepButton);
    bar->ApplyMode(nullptr);
    EXPECT_EQ(creature->PathCount, 1);
    auto sent = gateway.CallsOf("SendPath");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Subject, creature);
    EXPECT_EQ(sent[0].Value1, 0);
}

TEST_F(ControlPanelTest, AMoveWithoutTerrainRequestsNoPath) {
    // Without a terrain there is no cell to aim at. The click must cope with the null pointer, ask
    // for no path and still end the mode.
    map->Terrain.reset();
    auto* creature = Creature(map);
    SelectOnly(map, {creature});
    bar->SetMode(bar->MoveButton);
    bar->ApplyMode(nullptr);
    EXPECT_TRUE(PathRequests.empty());
    EXPECT_EQ(bar->Mode, nullptr);
}

TEST_F(ControlPanelTest, UseActsOnlyWithinTheCreaturesReach) {
    struct Case {
        std::int32_t column;
        bool used;
    };
    // The rows sit on both sides of the limit: with the creature in column 0, an item 5 columns
    // away is used and one 6 columns away is not.
    for (auto c : {Case{3, true}, Case{5, true}, Case{6, false}}) {
        gateway.Clear();
        auto* item = Add<TBaseItem>(map);
        auto* creature = Creature(map, 0, 0);
        // A cell is 0.1 wide and the item is put at its centre, so column 5 gives 0.5 + 0.05 =
        // 0.55.
        item->SetX(0.1f * static_cast<float>(c.column) + 0.05f);
        item->SetZ(0.05f);
        // The item is selected along with the creature and is also the thing clicked. A single
        // call is expected, so the item itself must give no order.
        SelectOnly(map, {item, creature});
        bar->SetMode(bar->UseButton);
        bar->ApplyMode(item);
        auto calls = gateway.CallsOf("SendCombatAction");
        ASSERT_EQ(calls.size(), c.used ? 1u : 0u) << c.column;
        if (c.used) {
            EXPECT_EQ(calls[0].Subject, creature);
            EXPECT_EQ(calls[0].Value2, actUse);
            EXPECT_EQ(calls[0].Value4, item->NetworkId);
        }
        EXPECT_EQ(bar->Mode, nullptr);
        // The pair is freed after the last check that reads it, so the next row starts with one
        // item and one creature of its own.
        map->FreeThing(item);
        map->FreeThing(creature);
    }
}

// ============================================================================
// Orders of the buttons
// ============================================================================

TEST_F(ControlPanelTest, ClearMovementSparesTheMoveOfTheCurrentCombatant) {
    auto* current = Creature(map, 1, 1);
    auto* moving = Creature(map, 2, 1);
    auto* acting = Creature(map, 3, 1);
    auto* waiting = Creature(map, 4, 1);
    // The initiative index is set directly, and the assertion after it guards the set-up: if
    // current were not the combatant in turn, the exemption tested here would not apply.
    map->InitiativeList->CurrentIndex = map->InitiativeList->IndexOf(current);
    ASSERT_TRUE(map->InitiativeList->IsCurrent(current));
    current->ActionState = asMoveOrAct;
    current->MoveActionId = actMove;
    moving->ActionState = asMoving;
    acting->ActionState = asActThenMove;
    acting->MoveActionId = actMove;
    waiting->ActionState = asWaiting;
    for (Thing* thing : {static_cast<Thing*>(current), static_cast<Thing*>(moving)}) thing->AppendWaypoint({});
    SelectOnly(map, {current, moving, acting, waiting});
    bar->ClearMovementButton->Click();
    // The combatant in turn keeps its state and its move action, but its waypoints go like those
    // of the others, as the PathCount check shows.
    EXPECT_EQ(current->ActionState, asMoveOrAct);
    EXPECT_EQ(current->MoveActionId, actMove);
    EXPECT_EQ(moving->ActionState, asIdle);
    // A creature that was to act and then move loses just the move half: asActThenMove falls back
    // to asActing and its move action to 0. One that was only moving becomes idle, and a waiting
    // one is untouched.
    EXPECT_EQ(acting->ActionState, asActing);
    EXPECT_EQ(acting->MoveActionId, 0);
    EXPECT_EQ(waiting->ActionState, asWaiting);
    for (Thing* thing : {static_cast<Thing*>(current), static_cast<Thing*>(moving)}) EXPECT_EQ(thing->PathCount, 0);
    // Clear Movement always returns to Move.
    EXPECT_EQ(bar->Mode, bar->MoveButton);
    EXPECT_EQ(Shown(), kMovingSegment);
}

TEST_F(ControlPanelTest, ClearActivityClearsEverySelectedCreatureAndSetsNoMode) {
    auto* first = Creature(map, 1, 1);
    auto* second = Creature(map, 2, 2);
    auto* target = Creature(map, 3, 3);
    for (auto* creature : {first, second}) {
        creature->AttackTarget = target;
        creature->ActionState = asActing;
        creature->ActionId = actAttack;
    }
    SelectOnly(map, {first, second});
    bar->ClearActivityButton->Click();
    for (auto* creature : {first, second}) {
        EXPECT_EQ(creature->AttackTarget, nullptr);
        EXPECT_EQ(creature->ActionState, 0);
        EXPECT_EQ(creature->ActionId, 0);
    }
    auto calls = gateway.CallsOf("SendCombatAction");
    ASSERT_EQ(calls.size(), 2u);
    // The message carries 7 as its state although the creature's own ActionState is 0 afterwards,
    // so the two must not be assumed equal.
    EXPECT_EQ(calls[0].Value1, 7);
    EXPECT_EQ(bar->Mode, nullptr);
}

TEST_F(ControlPanelTest, DoubleMoveGivesCreaturesWithAPathTheDoubleMove) {
    auto* walking = Creature(map, 1, 1);
    auto* standing = Creature(map, 2, 2);
    walking->AppendWaypoint({});
    walking->AppendWaypoint({});
    // The index is put back to the start of the two waypoints so that the creature has path left
    // to walk. That is the condition under which the button turns an existing path into a double
    // move; the standing creature has none and keeps action 0.
    walking->PathIndex = 0;
    ASSERT_TRUE(walking->HasPathLeft());
    SelectOnly(map, {walking, standing});
    ASSERT_EQ(map->PathMarker->GetMobile(), nullptr);
    // The marker is set on the walking creature before the click, to check that changing its
    // action does not take the marker off it.
    map->PathMarker->ShowPath(walking);
    bar->DoubleMoveButton->Click();
    EXPECT_EQ(walking->ActionState, asDoubleMoveOrRun);
    EXPECT_EQ(walking->ActionId, actDoubleMove);
    EXPECT_EQ(standing->ActionId, 0);
    EXPECT_EQ(map->PathMarker->GetMobile(), walking);
    EXPECT_EQ(bar->Mode, bar->DoubleMoveButton);
    EXPECT_EQ(map->StatusText, "Select double move destination");
}

TEST_F(ControlPanelTest, FeatAndMagicOpenTheListsOfTheOneSelectedThing) {
    auto* creature = Creature(map, 1, 1);
    auto* other = Creature(map, 2, 2);
    SelectOnly(map, {creature, other});
    bar->AbilityButton->Click();
    bar->MagicButton->Click();
    // With two things selected it is unclear whose list to show, so neither opens. OnGround is the
    // flag that tells an open list (1) from a closed one (0).
    EXPECT_EQ(bar->FeatsList->OnGround, 0);
    EXPECT_EQ(bar->SpellsList->OnGround, 0);
    SelectOnly(map, {creature});
    bar->AbilityButton->Click();
    EXPECT_EQ(bar->FeatsList->ShownThing, creature);
    EXPECT_EQ(bar->FeatsList->OnGround, 1);
    EXPECT_EQ(map->StatusText, "Ability / Feat");
    bar->MagicButton->Click();
    EXPECT_EQ(bar->SpellsList->ShownThing, creature);
    // Opening a list is not a mode, so the next world click has nothing to apply.
    EXPECT_EQ(bar->Mode, nullptr);
}

// ============================================================================
// Host role
// ============================================================================

// The same bar made while the program holds the host role.
class HostRoleControlPanelTest : public ControlPanelTest {
protected:
    void SetUp() override {
        // The set-up of ControlPanelTest is passed over on purpose: it would make the map while
        // the player role still holds. The role has to be set before NewPanelMap, because the bar
        // shows its flag buttons from the start.
        PanelsTest::SetUp();
        GameMode = kHostRole;
        map = NewPanelMap();
        bar = ControlPanelOf(map);
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        // GameMode is global, so the player role is put back here; otherwise later tests would run
        // as host.
        GameMode = kPlayerRole;
        ControlPanelTest::TearDown();
    }
};

TEST_F(HostRoleControlPanelTest, TheHostPlacesFlagsAndGivesThemRoles) {
    // The two placing buttons have the same caption, so the chain of captions cannot tell them
    // apart. The checks on Mode below do.
    const std::vector<std::string> placing = {"Flag (F)", "Flag (F)"};
    const std::vector<std::string> roles = {"Regular Flag (R)", "Lair (L)", "Chain (H)"};
    EXPECT_EQ(Shown(), placing);
    SelectOnly(map, {Creature(map)});
    EXPECT_EQ(Shown(), kMainSegment);
    map->ClearSelection(0);
    map->SelectionChanged();
    EXPECT_EQ(Shown(), placing);

    // F picks the opponent flag, then the player flag.
    bar->KeyPress('f');
    EXPECT_EQ(bar->Mode, bar->OpponentFlagButton);
    EXPECT_EQ(map->StatusText, "Select placement for Opponent flag");
    bar->KeyPress('F');
    EXPECT_EQ(bar->Mode, bar->PlayerFlagButton);

    PickCell(map, 4, 6, 0.351f);
    bar->ApplyMode(nullptr);
    // A newly placed thing is the last one in the map's array, hence the index ThingCount() - 1.
    auto* placed = dynamic_cast<TFlagP*>(map->GetThing(map->ThingCount() - 1));
    ASSERT_NE(placed, nullptr);
    EXPECT_FLOAT_EQ(placed->Position.x, map->Terrain->GridToWorldX(4));
    EXPECT_FLOAT_EQ(placed->Position.z, map->Terrain->GridToWorldZ(6));
    // Column and row are turned into world positions through the terrain, but the height is taken
    // as picked: 0.351 is not rounded to tenths as it is in a path request.
    EXPECT_FLOAT_EQ(placed->Position.y, 0.351f);
    EXPECT_EQ(bar->Mode, nullptr);

    bar->OpponentFlagButton->Click();
    bar->ApplyMode(nullptr);
    auto* opponent = dynamic_cast<TFlag*>(map->GetThing(map->ThingCount() - 1));
    ASSERT_NE(opponent, nullptr);
    // The cast to TFlag has to succeed and the one to TFlagP to fail; together they tell an
    // opponent flag from a player flag.
    EXPECT_EQ(dynamic_cast<TFlagP*>(opponent), nullptr);

    SelectOnly(map, {opponent});
    EXPECT_EQ(Shown(), roles);
    ASSERT_NE(opponent->Modifiers, nullptr);
    // This modifier is no flag role. It is added so that the Regular Flag button has something to
    // remove.
    opponent->Modifiers->AddModifier("Blessed", "", nullptr, 3, 2, 0);
    ASSERT_NE(map->FieldStrings, nullptr);
    std::vector<std::string> lines;
    // Each click is followed by reading the newest field line. A click that wrote nothing would
    // repeat the line before it and so fail the comparison at the end.
    auto click = [&](TZPanel* button) {
        button->Click();
        lines.push_back(map->FieldStrings->Strings.back());
    };
    click(bar->LairButton);
    click(bar->ChainButton);
    click(bar->ApproachButton);
    click(bar->WithdrawButton);
    TBaseModifierCollection& modifiers = *opponent->Modifiers;
    EXPECT_GE(modifiers.IndexOfName("Lair"), 0);
    EXPECT_GE(modifiers.IndexOfName("Chain"), 0);
    EXPECT_GE(modifiers.IndexOfName("Withdraw"), 0);
    // Approach and Withdraw exclude each other: setting one removes the other, in both directions.
    // Lair and Chain can stand side by side. IndexOfName gives -1 for an absent name.
    EXPECT_EQ(modifiers.IndexOfName("Approach"), -1);
    const TBaseModifierObject* lair = modifiers.Get(modifiers.IndexOfName("Lair"));
    EXPECT_EQ(lair->Kind, 3);
    EXPECT_EQ(lair->Duration, -1);
    click(bar->ApproachButton);
    EXPECT_EQ(modifiers.IndexOfName("Withdraw"), -1);
    // A regular flag keeps only its flag roles.
    click(bar->RegularFlagButton);
    EXPECT_EQ(modifiers.IndexOfName("Blessed"), -1);
    EXPECT_GE(modifiers.IndexOfName("Approach"), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Flag set as Lair", "Flag set as Chain", "Flag set to approach",
                                               "Flag set to withdraw", "Flag set to approach",
                                               "Flag set as regular flag"}));
}

// ============================================================================
// Layout
// ============================================================================

TEST_F(ControlPanelTest, TheLayoutPlacesTheButtonsInTwoRows) {
    ViewportWidth = 640;
    ViewportHeight = 480;
    bar->UpdateLayout();
    // Sizes are pixels divided by half the view: in a 640 x 480 view a 16-pixel button is 16 / 320
    // = 0.05 wide and 16 / 240 = 0.0667 high, and a 21-pixel one 0.0656 by 0.0875.
    const float small = 16.0f / 320.0f, smallH = 16.0f / 240.0f;
    const float large = 21.0f / 320.0f, largeH = 21.0f / 240.0f;
    struct Case {
        TZPanel* button;
        float x, y, w, h;
    };
    // Positions are relative to the bar, with one row at y 0 and the other at the height of a
    // large button. Some buttons share a spot, such as Attack with Clear Movement and Clear
    // Activity with Cancel, so a segment showing both of a pair would stack them.
    for (auto c : {Case{bar->AttackButton, 0, largeH, small, smallH}, Case{bar->MoveButton, small, largeH, small, smallH},
                   Case{bar->OtherButton, 2 * small, largeH, small, smallH}, Case{bar->AbilityButton, 0, 0, small, smallH},
                   Case{bar->UseButton, small, 0, small, smallH}, Case{bar->MagicButton, 2 * small, 0, small, smallH},
                   Case{bar->ClearActivityButton, 3 * small, 0, large, largeH},
                   Case{bar->CancelButton, 3 * small, 0, large, largeH},
                   Case{bar->ClearMovementButton, 0, largeH, large, largeH},
                   Case{bar->DoubleMoveButton, small, largeH, small, smallH},
                   Case{bar->FiveFootStepButton, 2 * small, largeH, small, smallH},
                   Case{bar->RunButton, 3 * small, largeH, small, smallH}}) {
        EXPECT_NEAR(c.button->Position.x, c.x, 1e-6f) << c.button->Caption;
        EXPECT_NEAR(c.button->Position.y, c.y, 1e-6f) << c.button->Caption;
        EXPECT_NEAR(c.button->ViewWidth, c.w, 1e-6f) << c.button->Caption;
        EXPECT_NEAR(c.button->ViewHeight, c.h, 1e-6f) << c.button->Caption;
    }
    // The bar spans both rows and the widest one: 0.0875 + 0.0667 = 0.1542 high and 3 * 0.05 +
    // 0.0656 = 0.2156 wide.
    EXPECT_NEAR(bar->ViewHeight, largeH + smallH, 1e-6f);
    EXPECT_NEAR(bar->ViewWidth, 3 * small + large, 1e-6f);
    EXPECT_FLOAT_EQ(bar->Position.x, 0.7f);
    EXPECT_FLOAT_EQ(bar->Position.y, -0.9f);
}

}  // namespace
}  // namespace zarvo::testing
