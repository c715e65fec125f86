// The initiative list: order and the turn it keeps, turns and rounds,
// movement budgets, timed modifiers, the power triggers it raises and the
// messages it sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/world/living_creatures.h"
#include "client/world/tests/scene_test_support.h"

namespace zarvo::testing {
namespace {

// Runs the initiative list of a test map through its changes and checks what it does to creatures
// and messages. Each test starts from the empty list that SetUp finds, and Creature() fills it by
// way of the map, so that sorting and entering happen as they do for other map things. Calls on
// the list then write to the creatures' fields, their recorded Scripts and the recording gateway,
// which the tests read back. The recorders keep growing, so a test clears them just before the
// call it wants to measure.
class InitiativeTest : public SceneTest {
protected:
    // The base SetUp has to run first because it provides the map the list is looked up from. A
    // fatal failure here makes GoogleTest skip the test body, so the tests can use list without
    // checking it.
    void SetUp() override {
        SceneTest::SetUp();
        list = InitiativeOf(map);
        ASSERT_NE(list, nullptr);
    }

    // A creature added to the map (which enters it in the list).
    TScriptedMobile* Creature(std::int32_t initiative, std::int32_t dexterity = 10, std::int32_t speed = 30) {
        // The values are set before AddThing because joining the list sorts by them; a later
        // change needs Sort(). ActAnswer true makes the creature hold the turn when it is asked to
        // act, whereas with false NextTurn would go on to the next entry.
        auto* creature = NewThing<TScriptedMobile>();
        creature->InitiativeTotal = initiative;
        creature->Dexterity = dexterity;
        creature->Speed = speed;
        creature->ActAnswer = true;
        map->AddThing(creature);
        return creature;
    }

    // Returns a copy of the entries, so an order kept by a test does not follow later changes of
    // the list.
    std::vector<Thing*> Order() const { return list->Items; }

    TInitiativeList* list = nullptr;
};

TEST_F(InitiativeTest, StartsEmptyAtRoundOne) {
    EXPECT_EQ(list->Count(), 0);
    // A fresh list has index 0 although it has no entry, while -1 is the state with no current
    // turn. NextTurn treats the two differently on an empty list: from 0 the round stays, from -1
    // it ends.
    EXPECT_EQ(list->CurrentIndex, 0);
    EXPECT_EQ(list->Round, 1);
    EXPECT_EQ(list->HighestRound, 1);
    EXPECT_EQ(list->Remembered, nullptr);
    EXPECT_EQ(list->OwnerMap, map);
}

TEST_F(InitiativeTest, SortsByInitiativeThenDexterityThenNetworkId) {
    struct Entry {
        std::int32_t initiative, dexterity, networkId;
    };
    struct Case {
        std::vector<Entry> entries;
        // Indexes into entries, in the expected order.
        std::vector<int> order;
    };
    // Higher values go first for all three keys, each key deciding only when those before it are
    // equal. In the third case initiative and dexterity tie, so the network ids 7, 9, 8 sort to 9,
    // 8, 7, which are indexes 1, 2, 0. In the last, 0 beats both -3 entries despite dexterity 1,
    // and 31 then beats 30.
    const Case cases[] = {
        {{{10, 10, 1}, {15, 10, 2}, {12, 10, 3}}, {1, 2, 0}},
        {{{15, 12, 1}, {15, 14, 2}}, {1, 0}},
        {{{15, 14, 7}, {15, 14, 9}, {15, 14, 8}}, {1, 2, 0}},
        {{{-3, 30, 1}, {0, 1, 2}, {-3, 31, 3}}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        list->Clear();
        std::vector<Thing*> things;
        for (const Entry& e : c.entries) {
            auto* creature = NewThing<TScriptedMobile>();
            creature->InitiativeTotal = e.initiative;
            creature->Dexterity = e.dexterity;
            creature->NetworkId = e.networkId;
            things.push_back(creature);
            list->Add(creature);
        }
        std::vector<Thing*> expected;
        for (int index : c.order) expected.push_back(things[static_cast<std::size_t>(index)]);
        EXPECT_EQ(Order(), expected);
        // These creatures were never added to the map, so the test has to delete them. The list is
        // emptied first so that it keeps no pointers to freed creatures.
        list->ClearList();
        for (Thing* thing : things) delete thing;
    }
}

TEST_F(InitiativeTest, AddingTheFirstCreatureLeavesNoCurrentTurn) {
    TScriptedMobile* a = Creature(10);
    EXPECT_EQ(list->Count(), 1);
    // Joining does not start a turn, so the index goes from 0 to -1. The first NextTurn needs this
    // to begin entry 0 instead of moving past it.
    EXPECT_EQ(list->CurrentIndex, -1);
    EXPECT_GE(gateway.CountOf("SendInitiativeOrder"), 1);
    EXPECT_EQ(gateway.CallsOf("SendInitiativeOrder").back().Map, map);

    // The next turn begins entry 0 without ending a turn or a round.
    InstallTriggerPowers();
    // Scripts records the trigger names raised for a creature that has this feat. It is given
    // after joining, so the record starts with what NextTurn raises.
    a->Feats->Add("Trigger Feat");
    gateway.Clear();
    list->NextTurn();
    EXPECT_EQ(list->CurrentIndex, 0);
    EXPECT_EQ(list->Round, 1);
    EXPECT_EQ(a->Scripts, (std::vector<std::string>{"begin combat", "before begin turn", "begin turn"}));
    EXPECT_EQ(gateway.CountOf("SendTurn"), 1);
}

TEST_F(InitiativeTest, AddAnswersTheIndexAndRefusesLocalThings) {
    TScriptedMobile* a = Creature(10);
    TScriptedMobile* b = Creature(20);
    EXPECT_EQ(list->IndexOf(b), 0);
    // Initiative 20 puts b at index 0 and a at 1. Adding a again answers its present index and
    // makes no second entry, which is why the count further down is still 2.
    EXPECT_EQ(list->Add(a), 1);

    auto* local = NewThing<TScriptedMobile>();
    // A local thing is refused with -1, and no order is sent since nothing changed.
    local->LocalOnly = 1;
    gateway.Clear();
    EXPECT_EQ(list->Add(local), -1);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(gateway.CountOf("SendInitiativeOrder"), 0);
    EXPECT_EQ(list->Add(nullptr), -1);
    delete local;
}

TEST_F(InitiativeTest, ChangesOfOrderKeepTheTurnWithItsCreature) {
    TScriptedMobile* a = Creature(10);
    TScriptedMobile* b = Creature(5);
    // The first call goes from no turn to a at index 0, the second to b at index 1.
    list->NextTurn();
    list->NextTurn();
    ASSERT_TRUE(list->IsCurrent(b));

    // A faster creature joins before both.
    TScriptedMobile* c = Creature(20);
    // With c in front, b moves from index 1 to 2. The current index must move along, or the turn
    // would jump to a.
    EXPECT_EQ(Order(), (std::vector<Thing*>{c, a, b}));
    EXPECT_TRUE(list->IsCurrent(b));

    // Re-sorting after a change of initiative.
    b->InitiativeTotal = 30;
    // A changed InitiativeTotal has no effect on the order until Sort runs. The values 30, 20, 10
    // then give b, c, a, and the current index follows b from 2 to 0.
    list->Sort();
    EXPECT_EQ(list->CurrentIndex, 0);
    EXPECT_TRUE(list->IsCurrent(b));

    // Removing an entry before the current one.
    list->Remove(list->IndexOf(c));
    EXPECT_TRUE(list->IsCurrent(b));
    EXPECT_EQ(Order(), (std::vector<Thing*>{b, a}));
}

TEST_F(InitiativeTest, RemovingTheCurrentEntryPassesTheTurnToTheOneInItsPlace) {
    Creature(30);
    TScriptedMobile* b = Creature(20);
    TScriptedMobile* c = Creature(10);
    list->NextTurn();
    list->NextTurn();
    ASSERT_TRUE(list->IsCurrent(b));
    // b is at index 1 and c at 2. Removing b shifts c down to 1 while the index stays there, so c
    // becomes current without a call of NextTurn.
    list->Remove(1);
    EXPECT_TRUE(list->IsCurrent(c));
    // An index outside the list removes nothing.
    list->Remove(7);
    list->Remove(-1);
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(InitiativeTest, WithOneEntryWhoseTurnItIsSortingDropsTheTurn) {
    Creature(10);
    list->NextTurn();
    ASSERT_EQ(list->CurrentIndex, 0);
    // With a single entry Sort ends in the same state as adding the first creature: index -1. The
    // next NextTurn would therefore begin entry 0 anew.
    list->Sort();
    EXPECT_EQ(list->CurrentIndex, -1);
}

TEST_F(InitiativeTest, ClearEmptiesTheList) {
    TScriptedMobile* a = Creature(10);
    Creature(5);
    list->NextTurn();
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    // TurnTakers is a second list of pointers to the same creatures, so it has to be emptied
    // together with the entries.
    EXPECT_EQ(list->TurnTakers.Count(), 0);
    // No entry was remembered since the last change: no current turn.
    EXPECT_EQ(list->CurrentIndex, -1);
    EXPECT_FALSE(list->IsCurrent(a));
}

TEST_F(InitiativeTest, TurnTakersFollowTheListOrder) {
    TScriptedMobile* a = Creature(10);
    TScriptedMobile* b = Creature(20);
    TScriptedMobile* c = Creature(15);
    b->TakesTurns = 0;
    // TakesTurns was changed after b had joined, so TurnTakers still has to be rebuilt, which this
    // call does. The full order is b 20, c 15, a 10; leaving out b gives c, a.
    list->SyncCurrentFromSelected();
    EXPECT_EQ(list->TurnTakers.Items, (std::vector<Thing*>{c, a}));
}

TEST_F(InitiativeTest, IsCurrentOnlyForTheEntryAtTheCurrentIndex) {
    TScriptedMobile* a = Creature(10);
    TScriptedMobile* b = Creature(5);
    struct Case {
        std::int32_t index;
        bool a, b;
    };
    // The index is written directly to reach values outside the two entries. For 2, -1 and -7 no
    // creature is current, and null is never current, not even at -1.
    for (auto c : {Case{0, true, false}, {1, false, true}, {-1, false, false}, {2, false, false}, {-7, false, false}}) {
        list->CurrentIndex = c.index;
        EXPECT_EQ(list->IsCurrent(a), c.a) << c.index;
        EXPECT_EQ(list->IsCurrent(b), c.b) << c.index;
        EXPECT_FALSE(list->IsCurrent(nullptr));
    }
}

TEST_F(InitiativeTest, RootHooksHearOfChanges) {
    std::vector<std::string> calls;
    Root->OnInitiativeChanging = [&](TBaseInitiativeList* l) { calls.push_back(l == list ? "changing" : "?"); };
    Root->OnInitiativeChanged = [&](TBaseInitiativeList* l) { calls.push_back(l == list ? "changed" : "?"); };
    Root->OnTurnChanged = [&](TBaseInitiativeList* l) { calls.push_back(l == list ? "turn" : "?"); };
    // SelectCurrent and SyncCurrentFromSelected bracket a change of the list: the first remembers
    // whose turn it is, the second finds that entry again. Each raises its own hook, and the turn
    // hook comes from PreviousTurn, here even with no entries.
    list->SelectCurrent();
    list->SyncCurrentFromSelected();
    list->PreviousTurn();
    EXPECT_EQ(calls, (std::vector<std::string>{"changing", "changed", "turn"}));
}

// ============================================================================
// Turns and rounds
// ============================================================================

TEST_F(InitiativeTest, NextTurnEndsTheRoundAfterTheLastEntry) {
    InstallTriggerPowers();
    TScriptedMobile* a = Creature(20);
    TScriptedMobile* b = Creature(10);
    // Both creatures need the feat, because the round triggers are raised for all creatures of the
    // map and not just for the one whose turn it is.
    for (auto* c : {a, b}) c->Feats->Add("Trigger Feat");
    list->NextTurn();
    list->NextTurn();
    ASSERT_TRUE(list->IsCurrent(b));
    a->Scripts.clear();
    b->Scripts.clear();
    gateway.Clear();

    // b is the last entry, so this one call ends its turn, closes round 1, opens round 2 and
    // begins a's turn, in that order. The two script lists below show the halves of that sequence.
    list->NextTurn();
    EXPECT_EQ(list->Round, 2);
    EXPECT_EQ(list->HighestRound, 2);
    EXPECT_TRUE(list->IsCurrent(a));
    EXPECT_EQ(b->Scripts, (std::vector<std::string>{"end turn", "end round", "begin round"}));
    // Entry a is in combat already: no second "begin combat".
    EXPECT_EQ(a->Scripts, (std::vector<std::string>{"end round", "begin round", "before begin turn", "begin turn"}));
    EXPECT_EQ(gateway.CountOf("SendTurn"), 1);
}

TEST_F(InitiativeTest, EndingATurnResetsTheActionAndTheMovement) {
    TScriptedMobile* a = Creature(20, 10, 40);
    Creature(10);
    list->NextTurn();
    // These are the leftovers of a turn in progress. The creature's action must not carry over to
    // its next turn.
    a->ActionState = asActing;
    a->MoveActionId = actMove;
    a->ActionId = actAttack;
    a->SquaresLeft = 1;
    list->NextTurn();
    EXPECT_EQ(a->ActionState, 0);
    EXPECT_EQ(a->MoveActionId, 0);
    EXPECT_EQ(a->ActionId, 0);
    // The budget is filled again when the turn ends and not only when the next one begins: speed
    // 40 at 5 per square gives 8.
    EXPECT_EQ(a->SquaresLeft, 8);
}

TEST_F(InitiativeTest, NextTurnClosesTheAttackRollWindow) {
    auto* window = Add<TTestAttackPanel>(map);
    // The list finds the window through the map, so it has to be registered there as well as
    // added.
    map->AttackPanel = window;
    window->SetVisible(1);
    Creature(20);
    list->NextTurn();
    EXPECT_EQ(window->Visible, 0);
}

TEST_F(InitiativeTest, PreviousTurnAtTheFirstEntryGoesBackARound) {
    Creature(30);
    Creature(20);
    TScriptedMobile* c = Creature(10);
    // With three entries, call 1 begins entry 0 of round 1, call 4 entry 0 of round 2 and call 7
    // entry 0 of round 3.
    for (int i = 0; i < 7; ++i) list->NextTurn();
    ASSERT_EQ(list->Round, 3);
    ASSERT_EQ(list->CurrentIndex, 0);
    gateway.Clear();
    list->PreviousTurn();
    EXPECT_EQ(list->Round, 2);
    EXPECT_TRUE(list->IsCurrent(c));
    EXPECT_EQ(gateway.CountOf("SendTurn"), 1);
    // Going back lowers Round but not HighestRound, which records how far play has ever come.
    EXPECT_EQ(list->HighestRound, 3);
}

TEST_F(InitiativeTest, ANewRoundMovesCreaturesOnlyTheFirstTimeItIsReached) {
    auto* homed = NewThing<TPlayer>();
    // Initiative 5 puts this player after the creature with 10, so after two calls it has the last
    // turn of round 1 and the next call starts round 2.
    homed->InitiativeTotal = 5;
    homed->BehaviourMode = 2;
    map->AddThing(homed);
    Creature(10);
    list->NextTurn();
    list->NextTurn();
    ASSERT_EQ(list->Round, 1);

    // RoundStartMove serves as a probe: the round start sets it back to 0, so its value tells
    // whether that step ran for the creature.
    homed->RoundStartMove = 1;
    list->NextTurn();
    ASSERT_EQ(list->Round, 2);
    // The creature's round start ran (and used its order up).
    EXPECT_EQ(homed->RoundStartMove, 0);

    // Back into round 1 and forward into round 2 again: no second move.
    list->PreviousTurn();
    ASSERT_EQ(list->Round, 1);
    homed->RoundStartMove = 1;
    list->NextTurn();
    ASSERT_EQ(list->Round, 2);
    // The order is still unused, since round 2 had been reached before. Without that rule,
    // stepping back and forth would move creatures again each time.
    EXPECT_EQ(homed->RoundStartMove, 1);
}

TEST_F(InitiativeTest, WhenNoEntryTakesTurnsTheTurnWrapsOnceAndStopsAtTheFirst) {
    std::vector<TScriptedMobile*> creatures{Creature(30), Creature(20), Creature(10)};
    for (auto* c : creatures) c->TakesTurns = 0;
    list->SyncCurrentFromSelected();
    list->NextTurn();
    ASSERT_EQ(list->CurrentIndex, 0);
    gateway.Clear();
    // From entry 0 the turn runs through 1 and 2, wraps into round 2 and stops at 0. With no turn
    // taker to find, a search without this stop would never end.
    list->NextTurn();
    EXPECT_EQ(list->CurrentIndex, 0);
    EXPECT_EQ(list->Round, 2);
    // Turns of entries 1, 2 and 0 began, each reported.
    EXPECT_EQ(gateway.CountOf("SendTurn"), 3);
}

TEST_F(InitiativeTest, TurnPassesOverCreaturesThatDoNotWait) {
    TScriptedMobile* a = Creature(30);
    TScriptedMobile* b = Creature(20);
    TScriptedMobile* c = Creature(10);
    // This creature is asked to act but does not hold the turn. NextTurn therefore goes on to c in
    // the same call, and Acts counts the one time it was asked.
    b->ActAnswer = false;
    list->NextTurn();
    ASSERT_TRUE(list->IsCurrent(a));
    list->NextTurn();
    EXPECT_TRUE(list->IsCurrent(c));
    EXPECT_EQ(b->Acts, 1);

    // Entry 0 that does not take turns is passed at the start of a round.
    list->SelectCurrent();
    // TakesTurns is changed between SelectCurrent and SyncCurrentFromSelected, so that TurnTakers
    // is rebuilt while c keeps the turn.
    a->TakesTurns = 0;
    b->ActAnswer = true;
    list->SyncCurrentFromSelected();
    ASSERT_TRUE(list->IsCurrent(c));
    list->NextTurn();
    EXPECT_EQ(list->Round, 2);
    // After c the round ends and entry 0 comes up, which takes no turns, so the turn lands on b.
    // It stays there because b now waits.
    EXPECT_TRUE(list->IsCurrent(b));
}

TEST_F(InitiativeTest, NextTurnEndsWhenNoCreatureEverWaits) {
    // Entry 0 takes no turns and the only turn taker never acts: the turn
    // goes round the list once and stops instead of going on for ever.
    TScriptedMobile* a = Creature(30);
    TScriptedMobile* b = Creature(20);
    a->TakesTurns = 0;
    b->ActAnswer = false;
    list->SyncCurrentFromSelected();
    list->NextTurn();
    list->NextTurn();
    // Only limits are checked: the calls must return, the rounds must stay few and the index must
    // point at one of the two entries.
    EXPECT_LE(list->Round, 3);
    EXPECT_GE(list->CurrentIndex, 0);
    EXPECT_LT(list->CurrentIndex, 2);
}

TEST_F(InitiativeTest, AnIndexBeyondTheListEndsTheRound) {
    TScriptedMobile* a = Creature(30);
    Creature(20);
    // Index 9 with two entries counts as past the last one, so the round ends and play restarts at
    // entry 0.
    list->CurrentIndex = 9;
    list->NextTurn();
    EXPECT_EQ(list->Round, 2);
    EXPECT_TRUE(list->IsCurrent(a));
}

TEST_F(InitiativeTest, NextTurnOnAnEmptyListBeginsNothing) {
    // The new list has index 0, so this is not the case of a missing current entry and no round
    // ends.
    list->NextTurn();
    EXPECT_EQ(list->Round, 1);
    EXPECT_EQ(gateway.CountOf("SendTurn"), 0);
}

TEST_F(InitiativeTest, NextTurnOnAnEmptyListWithoutACurrentEntryEndsTheRound) {
    InstallTriggerPowers();
    // A creature of the map that has left the list: the list is empty and
    // has no current entry.
    TScriptedMobile* bystander = Creature(10);
    bystander->Feats->Add("Trigger Feat");
    // Remove takes the creature out of the list only; it stays in the map and can still receive
    // the round's scripts.
    list->Remove(0);
    ASSERT_EQ(list->Count(), 0);
    ASSERT_EQ(list->CurrentIndex, -1);
    bystander->Scripts.clear();
    // The creature may have acted before, so the test compares with this count instead of with 0.
    const int acts = bystander->Acts;
    gateway.Clear();

    list->NextTurn();
    EXPECT_EQ(list->Round, 2);
    EXPECT_EQ(list->HighestRound, 2);
    // The round's scripts run for the map's creatures; no turn begins.
    EXPECT_EQ(bystander->Scripts, (std::vector<std::string>{"end round", "begin round"}));
    EXPECT_EQ(bystander->Acts, acts);
    EXPECT_EQ(gateway.CountOf("SendTurn"), 0);

    // The list now has a current index again: the next call ends no round.
    list->NextTurn();
    EXPECT_EQ(list->Round, 2);
}

// ============================================================================
// Beginning a turn
// ============================================================================

TEST_F(InitiativeTest, MovementBudgetFollowsSpeedAndTheChosenMove) {
    struct Case {
        std::int32_t speed, state, action;
        float runFactor;
        std::int32_t squares;
    };
    // The base is speed / 5 with the fraction dropped, so 34 gives 6 and 4 gives 0. A double move
    // doubles it and a run multiplies it by the run factor, but only in the matching state: the
    // idle creature with actRun stays at 6. A half is rounded to the even number: 25 gives 5 x 1.5
    // = 7.5, so 8, and 35 gives 7 x 1.5 = 10.5, so 10.
    const Case cases[] = {
        {30, asIdle, 0, 4.0f, 6},
        {30, asDoubleMoveOrRun, actDoubleMove, 4.0f, 12},
        {30, asDoubleMoveOrRun, actRun, 4.0f, 24},
        {25, asDoubleMoveOrRun, actRun, 1.5f, 8},
        {35, asDoubleMoveOrRun, actRun, 1.5f, 10},
        {34, asIdle, actRun, 4.0f, 6},
        {4, asIdle, 0, 4.0f, 0},
        {-10, asIdle, 0, 4.0f, -2},
    };
    TScriptedMobile* a = Creature(10);
    for (const Case& c : cases) {
        a->Speed = c.speed;
        a->ActionState = c.state;
        a->ActionId = c.action;
        a->RunFactor = c.runFactor;
        // The short form of the turn start, with false, still works out the budget.
        list->BeginTurn(0, false);
        EXPECT_EQ(a->SquaresLeft, c.squares) << "speed " << c.speed << " action " << c.action;
    }
}

TEST_F(InitiativeTest, BeginningATurnClearsTheTurnState) {
    TScriptedMobile* a = Creature(10);
    a->PathCut = 1;
    a->TurnDone = 1;
    a->AttackStarted = 1;
    a->StepsTaken = 4;
    a->ActionState = asWaiting;
    a->AppendWaypoint({});
    a->AppendWaypoint({});
    // With two waypoints and index 0 there is path left, which turns the waiting state into moving
    // below.
    a->PathIndex = 0;
    list->BeginTurn(0, false);
    EXPECT_EQ(a->PathCut, 0);
    EXPECT_EQ(a->TurnDone, 0);
    EXPECT_EQ(a->AttackStarted, 0);
    EXPECT_EQ(a->StepsTaken, 0);
    // A creature with path left and nothing else to do moves.
    EXPECT_EQ(a->ActionState, asMoving);
    EXPECT_EQ(a->MoveActionId, actMove);

    // Acting creatures keep their state; indexes outside do nothing.
    a->ActionState = asActing;
    a->MoveActionId = 0;
    list->BeginTurn(0, false);
    EXPECT_EQ(a->ActionState, asActing);
    EXPECT_EQ(a->MoveActionId, 0);
    list->BeginTurn(1, true);
    list->BeginTurn(-1, true);
}

TEST_F(InitiativeTest, ADyingCreatureBleedsUnlessStable) {
    TScriptedMobile* a = Creature(10);
    a->Constitution = 12;
    a->HitPoints = -3;
    a->Conditions[condDying] = 1;
    list->BeginTurn(0, false);
    // One point is lost for each turn begun, from -3 to -4, even in the short form without
    // triggers.
    EXPECT_EQ(a->HitPoints, -4);

    // Duration -1 makes the modifier endless, so the start of the turn cannot remove it before the
    // bleeding is decided.
    a->Modifiers->AddModifier("Stable", "", nullptr, -1, 2, 0);
    list->BeginTurn(0, false);
    EXPECT_EQ(a->HitPoints, -4);
}

TEST_F(InitiativeTest, FullBeginRaisesTheTriggersInOrderAndEntersCombatOnce) {
    InstallTriggerPowers();
    TScriptedMobile* a = Creature(10);
    a->Feats->Add("Trigger Feat");
    list->BeginTurn(0, true);
    // The flag set by the first full start is what keeps "begin combat" from being raised by the
    // second.
    EXPECT_EQ(a->Conditions[condInCombat], 1);
    EXPECT_EQ(a->Scripts, (std::vector<std::string>{"begin combat", "before begin turn", "begin turn"}));
    a->Scripts.clear();
    list->BeginTurn(0, true);
    EXPECT_EQ(a->Scripts, (std::vector<std::string>{"before begin turn", "begin turn"}));
    a->Scripts.clear();
    list->BeginTurn(0, false);
    EXPECT_TRUE(a->Scripts.empty());
}

TEST_F(InitiativeTest, ActAllLetsEveryoneActButThoseStillWalking) {
    TScriptedMobile* a = Creature(20);
    TScriptedMobile* b = Creature(10);
    // Having squares left and walking together mark b as still under way. It is skipped
    // completely, so its StepsTaken stays at 2 while a's is reset.
    b->SquaresLeft = 3;
    b->Walking = 1;
    a->StepsTaken = 2;
    b->StepsTaken = 2;
    list->ActAll();
    EXPECT_EQ(a->Acts, 1);
    EXPECT_EQ(a->StepsTaken, 0);
    EXPECT_EQ(b->Acts, 0);
    EXPECT_EQ(b->StepsTaken, 2);
}

// ============================================================================
// Timed modifiers
// ============================================================================

class ModifierExpiryTest : public InitiativeTest {
protected:
    // The cast is unchecked: it relies on the creature having a TNamedModifiers object, so it must
    // not be used on a creature whose modifiers were reset. Names come in list order, which lets
    // tests pair them with Get(i).
    std::vector<std::string> NamesOf(Thing* thing) const {
        return static_cast<TNamedModifiers*>(thing->Modifiers.get())->Names();
    }
};

TEST_F(ModifierExpiryTest, OwnModifiersLoseARoundWhenTheTurnBegins) {
    struct Case {
        std::int32_t mode;
        std::vector<std::string> left;
        std::vector<std::int32_t> durations;
        bool sent;
    };
    // Mode 3 is the start of a turn: it takes a round off, so "one" runs out along with "zero",
    // and "two" is left with 1. Mode 5 is the end: it removes what is already at 0 and ages
    // nothing. Duration -1 is untouched by both.
    const Case cases[] = {
        {3, {"two", "endless"}, {1, -1}, true},
        {5, {"one", "two", "endless"}, {1, 2, -1}, true},
    };
    for (const Case& c : cases) {
        TScriptedMobile* a = Creature(10);
        for (auto [name, duration] : {std::pair{"zero", 0}, {"one", 1}, {"two", 2}, {"endless", -1}})
            a->Modifiers->AddModifier(name, "", nullptr, duration, 2, 0);
        gateway.Clear();
        list->ExpireModifiers(a, c.mode);
        EXPECT_EQ(NamesOf(a), c.left) << "mode " << c.mode;
        for (std::size_t i = 0; i < c.durations.size() && i < NamesOf(a).size(); ++i)
            EXPECT_EQ(a->Modifiers->Get(static_cast<int>(i))->Duration, c.durations[i]) << "mode " << c.mode;
        // The modifiers are sent once per pass, not once per removed entry: mode 3 drops two names
        // here and still makes one call.
        EXPECT_EQ(gateway.CountOf("SendModifiers"), c.sent ? 1 : 0) << "mode " << c.mode;
    }
}

TEST_F(ModifierExpiryTest, NothingExpiredSendsNothing) {
    TScriptedMobile* a = Creature(10);
    a->Modifiers->AddModifier("endless", "", nullptr, -1, 2, 0);
    a->Modifiers->AddModifier("long", "", nullptr, 5, 2, 0);
    gateway.Clear();
    list->ExpireModifiers(a, 3);
    list->ExpireModifiers(a, 5);
    EXPECT_EQ(gateway.CountOf("SendModifiers"), 0);
    // Only the start of the turn aged it, from 5 to 4. A shorter duration alone is not sent; a
    // removal is what causes the message.
    EXPECT_EQ(a->Modifiers->Get(1)->Duration, 4);
}

TEST_F(ModifierExpiryTest, ImposedModifiersGoAtTheStartOfTheImposersTurn) {
    TScriptedMobile* caster = Creature(20);
    TScriptedMobile* target = Creature(10);
    TScriptedMobile* bystander = Creature(5);
    // The third argument is the imposer, and its turn ages the modifier, not the turn of the
    // creature that carries it. "own" has no imposer and "blessed" comes from target, so the
    // caster's turns must leave both alone.
    target->Modifiers->AddModifier("hold", "", caster, 1, 2, 0);
    target->Modifiers->AddModifier("curse", "", caster, -1, 2, 0);
    target->Modifiers->AddModifier("slow", "", caster, 3, 2, 0);
    target->Modifiers->AddModifier("own", "", nullptr, 1, 2, 0);
    bystander->Modifiers->AddModifier("blessed", "", target, 1, 2, 0);

    // The end of the caster's turn keeps all of them.
    gateway.Clear();
    list->ExpireModifiers(caster, 5);
    EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"hold", "curse", "slow", "own"}));
    EXPECT_EQ(gateway.CountOf("SendModifiers"), 0);

    // The start of its next turn removes the one-round one and ages the rest.
    list->ExpireModifiers(caster, 3);
    EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"curse", "slow", "own"}));
    EXPECT_EQ(target->Modifiers->Get(0)->Duration, -1);
    EXPECT_EQ(target->Modifiers->Get(1)->Duration, 2);
    EXPECT_EQ(NamesOf(bystander), (std::vector<std::string>{"blessed"}));
    // Target alone lost a modifier, so it is the only creature sent.
    ASSERT_EQ(gateway.CountOf("SendModifiers"), 1);
    EXPECT_EQ(gateway.CallsOf("SendModifiers")[0].Subject, target);

    // Modifiers whose rounds ran out go at the end of the imposer's turn.
    target->Modifiers->Get(1)->Duration = 0;
    list->ExpireModifiers(caster, 5);
    EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"curse", "own"}));
}

TEST_F(ModifierExpiryTest, TurnsNeverRemoveEndlessModifiers) {
    TScriptedMobile* a = Creature(20);
    TScriptedMobile* b = Creature(10);
    a->Modifiers->AddModifier("endless own", "", nullptr, -1, 2, 0);
    b->Modifiers->AddModifier("endless imposed", "", a, -1, 2, 0);
    // Ten calls over two entries give each creature five turns, so both the own and the imposed
    // modifier meet several starts and ends.
    for (int i = 0; i < 10; ++i) list->NextTurn();
    EXPECT_EQ(NamesOf(a), (std::vector<std::string>{"endless own"}));
    EXPECT_EQ(NamesOf(b), (std::vector<std::string>{"endless imposed"}));
}

TEST_F(ModifierExpiryTest, ACreatureWithoutModifiersIsSkipped) {
    TScriptedMobile* a = Creature(10);
    // The creature now has no modifier object at all, which both the direct call and a full turn
    // start must accept, as they must a null creature.
    a->Modifiers.reset();
    list->ExpireModifiers(a, 3);
    list->ExpireModifiers(nullptr, 3);
    list->BeginTurn(0, true);
    EXPECT_EQ(gateway.CountOf("SendModifiers"), 0);
}

// ============================================================================
// Freed entries
// ============================================================================

TEST_F(InitiativeTest, AFreedCreatureLeavesTheListAndIsForgotten) {
    TScriptedMobile* a = Creature(20);
    TScriptedMobile* b = Creature(10);
    list->NextTurn();
    // Makes the list hold the creature as its remembered one, in addition to the entries and
    // TurnTakers. Freeing it has to clear all three, or the list would be left with a dangling
    // pointer.
    list->SelectCurrent();
    ASSERT_EQ(list->Remembered, a);
    map->FreeThing(a);
    EXPECT_EQ(list->Remembered, nullptr);
    EXPECT_EQ(Order(), (std::vector<Thing*>{b}));
    EXPECT_FALSE(list->TurnTakers.Contains(a));
}

}  // namespace
}  // namespace zarvo::testing
