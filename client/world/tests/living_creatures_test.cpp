// Living creatures: registration and defaults, combat orders and the
// messages they send, approaching, the start of a round, interaction, the
// controller's link, the sheet exchange of event 1 and the record block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/world/action_gateway.h"
#include "client/world/root.h"
#include "client/world/tests/rules_fixture.h"
#include "client/world/thing_record.h"
#include "client/world/verbs.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

// Puts a player and a monster on one fresh rules map. Their NetworkIds differ (501 and 777), so a
// test can tell from a recorded call which creature was meant as the target.
class LivingCreaturesTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        map = NewRulesMap();
        hero = Creature<TPlayer>(map, 14, 12, 12);
        hero->Speed = 30;
        hero->NetworkId = 501;
        foe = Creature<TMonster>(map);
        foe->NetworkId = 777;
        // Drops what the setup itself may have recorded; the tests below check exact call counts
        // and index the calls from zero.
        gateway.Clear();
    }

    // Filters the recorder by call name, so other gateway traffic cannot shift the indexes or
    // counts that the tests rely on. The result is a copy and has to be fetched again after new
    // orders.
    std::vector<TGatewayCall> CombatActions() const { return gateway.CallsOf("SendCombatAction"); }

    // SetUp assigns these three anew for each test. The fixture itself never deletes them.
    TWorld* map = nullptr;
    TPlayer* hero = nullptr;
    TMonster* foe = nullptr;
};

// ============================================================================
// Classes
// ============================================================================

TEST_F(LivingCreaturesTest, TheThreeKindsAreCreatableByNameWithTheirModels) {
    struct Case {
        const char* name;
        const char* className;
        const char* model;
    };
    // The first two names are written in the wrong case on purpose: lookup by name must ignore
    // case, while ClassName() still returns the declared spelling.
    for (auto [name, className, model] : std::initializer_list<Case>{
             {"tplayer", "TPlayer", "PyramidGreen.cgm"},
             {"TMONSTER", "TMonster", "PyramidRed.cgm"},
             {"TNpc", "TNPC", "PyramidBlue.cgm"},
         }) {
        // The caller owns what CreateByName returns, so each object is freed at the end of its
        // pass.
        std::unique_ptr<Thing> thing(Root->CreateByName(name));
        ASSERT_NE(thing, nullptr) << name;
        EXPECT_STREQ(thing->ClassName(), className);
        EXPECT_EQ(thing->ModelFile, model);
        EXPECT_EQ(thing->Kind, kindMobile);
        EXPECT_TRUE(thing->IsMobile());
        // A Thing pointer is what creation hands back; the cast shows that the three kinds share
        // TLiveMobile as a base, and it gives access to the creature fields.
        auto* creature = dynamic_cast<TLiveMobile*>(thing.get());
        ASSERT_NE(creature, nullptr);
        EXPECT_EQ(creature->HeadTextureSlot(), nullptr);
        EXPECT_EQ(creature->MoveActionId, 0);
        EXPECT_EQ(creature->RoundStartMove, 0);
    }
    // The shared base is not meant to be created by name; only the three concrete kinds are
    // registered.
    EXPECT_FALSE(Root->IsRegistered("TLiveMobile"));
    // Registering again adds nothing.
    const int classes = Root->ClassCount();
    InitLivingCreatures();
    EXPECT_EQ(Root->ClassCount(), classes);
}

TEST_F(LivingCreaturesTest, AGivenModelFileIsKept) {
    // Built directly instead of by name because the model has to be set before Create() runs.
    // Create() may fill in the default model only when none was given.
    auto* npc = new TNPC();
    npc->ModelFile = "Guard.cgm";
    npc->Create();
    std::unique_ptr<Thing> owned(npc);
    EXPECT_EQ(npc->ModelFile, "Guard.cgm");
}

// ============================================================================
// Combat orders
// ============================================================================

TEST_F(LivingCreaturesTest, ActionsOtherThanMovesGoToTheHost) {
    // Stands for a move chosen earlier in the turn. Each message that goes out has to carry it
    // along as Value3, whatever action is being ordered.
    hero->MoveActionId = 201;
    struct Case {
        std::int32_t state;
        std::int32_t action;
        bool withTarget;
        bool sent;
    };
    // The three plain moves change only the local state and send nothing, whereas a run is
    // reported even without a target. An attack is also reported with no target, so a missing
    // target does not hold the message back.
    for (auto [state, action, withTarget, sent] : std::initializer_list<Case>{
             {8, actMove, false, false},
             {6, actDoubleMove, false, false},
             {9, actFiveFootStep, false, false},
             {6, actRun, false, true},
             {3, actAttack, true, true},
             {3, actAttack, false, true},
             {3, actUse, true, true},
         }) {
        gateway.Clear();
        hero->SetAction(state, action, withTarget ? foe : nullptr);
        // State and action are stored locally in each case, whether or not a message follows.
        EXPECT_EQ(hero->ActionState, state);
        EXPECT_EQ(hero->ActionId, action);
        auto calls = CombatActions();
        ASSERT_EQ(calls.size(), sent ? 1u : 0u) << action;
        if (!sent) continue;
        EXPECT_EQ(calls[0].Subject, hero);
        EXPECT_EQ(calls[0].Value1, state);
        EXPECT_EQ(calls[0].Value2, action);
        EXPECT_EQ(calls[0].Value3, 201);
        // The target travels as its NetworkId, not as a pointer; -1 means that there is none.
        EXPECT_EQ(calls[0].Value4, withTarget ? 777 : -1);
    }
}

// Outside the host role these orders are requests only: a message goes out, but the hero's own
// target, use object and action state stay as they were. TheHostRoleAppliesOrdersItself shows the
// opposite side.
TEST_F(LivingCreaturesTest, AttackAndUseOrdersOnlyTellTheHost) {
    hero->ChooseAttackTarget(foe);
    Thing* chest = Add<TBaseItem>(map);
    chest->NetworkId = 900;
    hero->ChooseUseObject(chest);
    // Choosing no target is an order too and must still produce a message, the third one, with -1
    // as its target.
    hero->ChooseAttackTarget(nullptr);
    auto calls = CombatActions();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Value1, 3);
    EXPECT_EQ(calls[0].Value2, actAttack);
    EXPECT_EQ(calls[0].Value4, 777);
    EXPECT_EQ(calls[1].Value2, actUse);
    EXPECT_EQ(calls[1].Value4, 900);
    EXPECT_EQ(calls[2].Value4, -1);
    // Going through Thing* picks the member as Thing knows it; a plain hero-> would find a member
    // of the same name in a derived class first, if there is one.
    EXPECT_EQ(static_cast<Thing*>(hero)->AttackTarget, nullptr);
    EXPECT_EQ(static_cast<Thing*>(hero)->UseObject, nullptr);
    EXPECT_EQ(hero->ActionState, 0);
}

TEST_F(LivingCreaturesTest, ClearingTheActivityResetsTheTurnChoices) {
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "current combatant" : "waiting");
        gateway.Clear();
        // An index of -1 means that nobody has the turn. The second pass makes the hero the
        // current combatant, which changes only what happens to SquaresLeft.
        map->InitiativeList->CurrentIndex = current ? map->InitiativeList->IndexOf(hero) : -1;
        hero->PathCount = 4;
        hero->ActionState = 5;
        hero->MoveActionId = 201;
        hero->ActionId = 101;
        static_cast<Thing*>(hero)->AttackTarget = foe;
        // Fills each slot with a nonzero value, so a reset that misses a later slot is noticed.
        std::fill(std::begin(hero->PendingActions), std::end(hero->PendingActions), 301);
        hero->SquaresLeft = 2;
        hero->ClearActivity();
        EXPECT_EQ(hero->PathCount, 0);
        EXPECT_EQ(hero->ActionState, 0);
        EXPECT_EQ(hero->MoveActionId, 0);
        EXPECT_EQ(hero->ActionId, 0);
        EXPECT_EQ(static_cast<Thing*>(hero)->AttackTarget, nullptr);
        for (std::int32_t pending : hero->PendingActions) EXPECT_EQ(pending, 0);
        // A waiting creature gets its full allowance back, 6 squares at speed 30. The one whose
        // turn it is keeps the 2 squares it has left, otherwise clearing the activity would hand
        // out free movement in mid-turn.
        EXPECT_EQ(hero->SquaresLeft, current ? 2 : 6);
        auto calls = CombatActions();
        ASSERT_EQ(calls.size(), 1u);
        // The message carries state 7, although the hero's own ActionState ends at 0. Exactly one
        // message is sent in both passes.
        EXPECT_EQ(calls[0].Value1, 7);
        EXPECT_EQ(calls[0].Value2, 0);
        EXPECT_EQ(calls[0].Value3, 0);
        EXPECT_EQ(calls[0].Value4, -1);
    }
}

// When a path is solved, the stored state, action and move are sent again. Which object is named
// as the target depends on the action: AttackTarget for an attack, UseObject for a use.
TEST_F(LivingCreaturesTest, ASolvedPathResendsTheChosenAction) {
    hero->ActionState = 5;
    hero->ActionId = actAttack;
    hero->MoveActionId = 201;
    static_cast<Thing*>(hero)->AttackTarget = foe;
    hero->HandleEvent(evPathSolved, 0, nullptr);
    Thing* chest = Add<TBaseItem>(map);
    chest->NetworkId = 900;
    hero->ActionId = actUse;
    static_cast<Thing*>(hero)->UseObject = chest;
    // AttackTarget still points at the foe here, yet 900, the chest, must be sent, because the
    // action is now a use.
    hero->HandleEvent(evPathSolved, 0, nullptr);
    static_cast<Thing*>(hero)->AttackTarget = nullptr;
    hero->ActionId = 0;
    // With no action and no attack target the message names no object (-1), even though UseObject
    // still holds the chest.
    hero->HandleEvent(evPathSolved, 0, nullptr);
    auto calls = CombatActions();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Value1, 5);
    EXPECT_EQ(calls[0].Value2, actAttack);
    EXPECT_EQ(calls[0].Value3, 201);
    EXPECT_EQ(calls[0].Value4, 777);
    EXPECT_EQ(calls[1].Value4, 900);
    EXPECT_EQ(calls[2].Value4, -1);
}

TEST_F(LivingCreaturesTest, TheHostRoleAppliesOrdersItself) {
    GameMode = kHostRole;
    // Nobody has the turn, so the results below do not depend on the hero being the current
    // combatant.
    map->InitiativeList->CurrentIndex = -1;
    struct Case {
        std::int32_t stateBefore;
        std::int32_t action;
        std::int32_t stateAfter;
        std::int32_t actionAfter;
        std::int32_t squares;
    };
    // At speed 30 a single move is 6 squares, so a double move sets 12 and a run 24. A plain move
    // leaves the 3 squares as they are. In the last row an attack was chosen first: the move is
    // combined with it, giving state 5, and the attack is kept as the action.
    for (auto [before, action, after, actionAfter, squares] : std::initializer_list<Case>{
             {0, actDoubleMove, 6, actDoubleMove, 12},
             {1, actRun, 6, actRun, 24},
             {0, actMove, 2, 0, 3},
             {3, actMove, 5, actAttack, 3},
         }) {
        hero->ActionState = before;
        hero->ActionId = before == 3 ? actAttack : 0;
        hero->SquaresLeft = 3;
        // The state passed is 0 in each row, yet the hero ends in state 6, 2 or 5. The host works
        // the new state out from the action and the state before.
        hero->SetAction(0, action, nullptr);
        EXPECT_EQ(hero->ActionState, after) << action;
        EXPECT_EQ(hero->ActionId, actionAfter) << action;
        EXPECT_EQ(hero->SquaresLeft, squares) << action;
    }
    // Nothing in this test sets MoveActionId directly; the move orders themselves filled it in.
    EXPECT_EQ(hero->MoveActionId, 201);
    // A five-foot step is stored in the first pending slot.
    hero->SetAction(9, actFiveFootStep, nullptr);
    EXPECT_EQ(hero->PendingActions[0], actFiveFootStep);
    // Starts again from a neutral state, so that state 3 below can only come from choosing the
    // attack target.
    hero->ActionState = 0;
    hero->ChooseAttackTarget(foe);
    EXPECT_EQ(static_cast<Thing*>(hero)->AttackTarget, foe);
    EXPECT_EQ(hero->ActivityKind, akAttack);
    EXPECT_EQ(hero->ActionState, 3);
    EXPECT_EQ(hero->ActionId, actAttack);
    EXPECT_TRUE(CombatActions().empty());
    // Returns to the role under which the neighbouring tests expect orders to be sent instead of
    // applied.
    GameMode = kPlayerRole;
}

// ============================================================================
// Approaching and the start of a round
// ============================================================================

struct TPathRequest {
    // Arguments of one resolver call, in the order the resolver receives them: the height stands
    // between the two grid coordinates.
    Thing* Mover;
    std::int32_t X, Height, Y;
};
// SolveAtOnce is a free function without access to the fixture, so its log and its path length
// live out here. ApproachTest clears the log before each test but not pathLength; a test has to
// set the length itself.
std::vector<TPathRequest> pathRequests;
int pathLength = 0;

// A path resolver that answers at once with a straight path.
void SolveAtOnce(Thing* thing, std::int32_t x, std::int32_t height, std::int32_t y) {
    pathRequests.push_back({thing, x, height, y});
    // Waypoints are only appended; nothing here removes an older path. Dropping the old path is up
    // to the code that asks for a new one.
    for (int i = 0; i < pathLength; ++i) thing->AppendWaypoint({0.1f * i, 0, 0, i, 0});
}

class ApproachTest : public LivingCreaturesTest {
protected:
    void SetUp() override {
        LivingCreaturesTest::SetUp();
        pathRequests.clear();
        // The answer arrives inside the request call itself, so PathCount is final as soon as
        // ApproachThing or StartOfRoundMove returns.
        Root->RequestPathProc = SolveAtOnce;
    }
};

TEST_F(ApproachTest, ThePathStopsBesideTheThingWithinTheSpeed) {
    // The request must come out as X 3, Y 7 and Height 3. The grid's Y is taken from the world's
    // Z, and its Height from the world's Y. 0.35 and 0.75 fall into cells 3 and 7, while a height
    // of 0.26 gives 3, so the height is not simply cut down.
    foe->SetX(0.35f);
    foe->SetY(0.26f);
    foe->SetZ(0.75f);
    struct Case {
        int length;
        std::int32_t speed;
        std::int32_t count;
    };
    // The last waypoint is dropped so that the mover stops beside the thing, and the rest is
    // capped at the speed. 5 steps leave 4; 40 leave 39, capped to 30; 10 at speed 5 leave 9,
    // capped to 5. An empty path and a negative speed both give 0 and never a negative count.
    for (auto [length, speed, count] :
         {Case{1, 30, 0}, {5, 30, 4}, {40, 30, 30}, {0, 30, 0}, {10, 5, 5}, {10, -5, 0}}) {
        pathLength = length;
        hero->Speed = speed;
        // A leftover from an earlier path. Even when the resolver adds nothing (length 0) the
        // count has to end at 0, not 7.
        hero->PathCount = 7;
        hero->ApproachThing(foe);
        EXPECT_EQ(hero->PathCount, count) << length << " steps at speed " << speed;
    }
    ASSERT_FALSE(pathRequests.empty());
    EXPECT_EQ(pathRequests[0].Mover, hero);
    EXPECT_EQ(pathRequests[0].X, 3);
    EXPECT_EQ(pathRequests[0].Y, 7);
    EXPECT_EQ(pathRequests[0].Height, 3);
}

// At the start of a round a creature in behaviour 2 heads for its bound creature or its home flag,
// but only if the goal is farther than it could move in one go. In behaviour 0 no path is
// requested.
TEST_F(ApproachTest, ANewRoundMovesCreaturesOnFlagOrders) {
    Thing* home = Add<TMobile>(map);
    // In cells of 0.1 the foe is ten cells from the hero and the home flag twenty. Speed 30 is too
    // little for either, so a path is requested; 60 is enough for the foe and 150 for the flag, so
    // none is.
    hero->SetX(0.05f);
    hero->SetZ(0.05f);
    foe->SetX(1.05f);
    foe->SetZ(0.05f);
    home->SetX(0.05f);
    home->SetZ(2.05f);
    pathLength = 3;
    struct Case {
        const char* what;
        std::int32_t behaviour;
        std::int32_t activity;
        bool foeInCombat;
        bool roundStartMove;
        std::int32_t speed;
        std::size_t requests;
        Thing* towards;
        std::int32_t activityAfter;
    };
    // The bound creature is sought while approaching or following, the home flag when
    // RoundStartMove is set and there is no activity. If the bound creature has left combat, the
    // activity is given up and no path is requested.
    for (const Case& c : std::initializer_list<Case>{
             {"no flag orders", 0, akApproach, true, true, 30, 0, nullptr, akApproach},
             {"toward the bound creature", 2, akApproach, true, false, 30, 1, foe, akApproach},
             {"following", 2, akFollow, true, false, 30, 1, foe, akFollow},
             {"bound creature out of combat", 2, akApproach, false, false, 30, 0, nullptr, akNone},
             {"bound creature within a move", 2, akApproach, true, false, 60, 0, nullptr, akApproach},
             {"home flag", 2, akNone, true, true, 30, 1, home, akNone},
             {"home flag within a move", 2, akNone, true, true, 150, 0, nullptr, akNone},
         }) {
        SCOPED_TRACE(c.what);
        pathRequests.clear();
        // StartOfRoundMove changes the activity, the path and RoundStartMove, so each case sets
        // its whole starting position again.
        hero->BehaviourMode = c.behaviour;
        hero->ActivityKind = c.activity;
        hero->BoundFlag = foe;
        hero->AuxRef1 = home;
        hero->RoundStartMove = c.roundStartMove ? 1 : 0;
        hero->Speed = c.speed;
        hero->PathCount = 0;
        // Several cases in a row call Add for a foe that is already listed. A single RemoveThing
        // must still take it out of combat for the fourth case.
        if (c.foeInCombat)
            map->InitiativeList->Add(foe);
        else
            map->InitiativeList->RemoveThing(foe);
        hero->StartOfRoundMove();
        ASSERT_EQ(pathRequests.size(), c.requests);
        if (c.towards) {
            // The expected cell is computed from the goal, so the positions above can be changed
            // without editing numbers here.
            TGridCell cell = c.towards->GetGridCell();
            EXPECT_EQ(pathRequests[0].X, cell.Column);
            EXPECT_EQ(pathRequests[0].Y, cell.Row);
        }
        EXPECT_EQ(hero->ActivityKind, c.activityAfter);
        // Under behaviour 2 the flag is used up by the call, whether or not a path was needed. For
        // behaviour 0 nothing is claimed about it.
        if (c.behaviour == 2) {
            EXPECT_EQ(hero->RoundStartMove, 0);
        }
    }
}

// ============================================================================
// Interaction
// ============================================================================

class TCountingVerb : public TBaseVerb {
public:
    // The counter belongs to the test because the verb is handed over to an item and cannot be
    // asked afterwards. The int has to outlive each Execute call; destroying the verb does not
    // touch it.
    explicit TCountingVerb(int* runs) : runs_(runs) { Caption = "Open"; }
    void Execute(Thing* thing) override {
        TBaseVerb::Execute(thing);
        ++*runs_;
    }

private:
    int* runs_;
};

// Interact does the next possible thing: pick up what is light enough, wield what is already
// carried, and otherwise run the thing's verb. The dagger goes through these three stages in three
// calls.
TEST_F(LivingCreaturesTest, InteractingPicksUpWieldsOrUsesThings) {
    int runs = 0;
    auto* dagger = Add<TBaseItem>(map);
    dagger->Weight = 1.0f;
    dagger->Verbs->Add(std::make_unique<TCountingVerb>(&runs));
    auto* chest = Add<TBaseItem>(map);
    // Too heavy for this hero to pick up, unlike the dagger at 1, so the first interaction already
    // runs the verb.
    chest->Weight = 10.0f;
    chest->Verbs->Add(std::make_unique<TCountingVerb>(&runs));
    auto* boulder = Add<TBaseItem>(map);
    boulder->Weight = 500.0f;

    hero->Interact(dagger);
    EXPECT_EQ(dagger->Container, hero);
    EXPECT_TRUE(hero->CarriedItems->Contains(dagger));
    EXPECT_EQ(hero->WieldedItem, nullptr);
    hero->Interact(dagger);
    EXPECT_EQ(hero->WieldedItem, dagger);
    // Picking up and wielding must not run the verb as well; only the third interaction does.
    EXPECT_EQ(runs, 0);
    hero->Interact(dagger);
    EXPECT_EQ(runs, 1);

    hero->Interact(chest);
    EXPECT_EQ(chest->Container, nullptr);
    // Both verbs share one counter: one run from the dagger and one from the chest.
    EXPECT_EQ(runs, 2);
    hero->Interact(boulder);
    EXPECT_EQ(boulder->Container, nullptr);

    // Something another creature carries is left alone.
    foe->AddCarriedItem(boulder);
    hero->Interact(boulder);
    EXPECT_EQ(boulder->Container, foe);
    EXPECT_EQ(runs, 2);
    // Nothing is checked afterwards; the call only has to return when there is no thing.
    hero->Interact(nullptr);
}

// ============================================================================
// Controller
// ============================================================================

TEST_F(LivingCreaturesTest, TheControllerLinkDecidesWhoRollsTheAttack) {
    struct Case {
        const char* controller;
        std::vector<std::string> links;
        std::int32_t kind;
        bool result;
        int requests;
    };
    // The result is true when the controller's name is among the linked names, at any position and
    // in any case. An empty controller or an empty list gives false. Only kind 1 also sends an
    // attack request; kinds 0 and 2 just report the link.
    for (const Case& c : std::initializer_list<Case>{
             {"", {"Alice"}, 1, false, 0},
             {"Alice", {}, 1, false, 0},
             {"Alice", {"Bob"}, 1, false, 0},
             {"Alice", {"Bob", "ALICE"}, 0, true, 0},
             {"Alice", {"alice"}, 2, true, 0},
             {"Alice", {"alice"}, 1, true, 1},
         }) {
        gateway.Clear();
        gateway.LinkNames = c.links;
        foe->ControllerName = c.controller;
        EXPECT_EQ(foe->SendOwnerRecord(c.kind), c.result) << c.controller << " kind " << c.kind;
        EXPECT_EQ(gateway.CountOf("SendAttackRequest"), c.requests);
    }
    // Without a gateway nobody is linked.
    ActionGateway = nullptr;
    // This has to stay an EXPECT: an ASSERT that failed here would leave the test before the
    // gateway is put back.
    EXPECT_FALSE(foe->SendOwnerRecord(1));
    ActionGateway = &gateway;
}

// ============================================================================
// Sheet
// ============================================================================

TEST_F(LivingCreaturesTest, SheetFieldsOfEventOneStoreTheirTexts) {
    struct Case {
        std::int32_t field;
        const char* text;
    };
    // The field number alone decides where a text goes, and numeric fields are converted from
    // text. Field 14 is sent but has no expectation below because it stores nothing; the next test
    // lists it among the unknown fields.
    for (auto [field, text] : std::initializer_list<Case>{
             {1, "notes"},  {2, "more notes"}, {3, "Smith"},   {4, "first"},  {5, "second"},   {6, "7"},
             {7, "Elf"},    {8, "120"},        {9, "Female"},  {10, "Calm"},  {11, "Curious"}, {12, "short"},
             {13, "3"},     {14, "9"},         {15, "2"},      {16, "4"},     {17, "5"},       {18, "6"},
             {19, "31"},    {20, "x"},         {21, "1"},
         }) {
        // The string lives for one pass only, while the fields are checked after the loop, so the
        // hero must keep copies of its own.
        std::string value = text;
        hero->HandleEvent(evSetCharacterText, field, &value);
    }
    EXPECT_EQ(hero->AuxText1, "notes");
    EXPECT_EQ(hero->Notes2, "more notes");
    EXPECT_EQ(hero->Profession, "Smith");
    EXPECT_EQ(hero->L1, "first");
    EXPECT_EQ(hero->L2, "second");
    EXPECT_EQ(hero->Level, 7);
    EXPECT_EQ(hero->Race, "Elf");
    EXPECT_EQ(hero->Age, 120);
    EXPECT_EQ(hero->Gender, "Female");
    EXPECT_EQ(hero->PersonalityMajor, "Calm");
    EXPECT_EQ(hero->PersonalityMinor, "Curious");
    EXPECT_EQ(hero->ShortNotes, "short");
    EXPECT_EQ(hero->BodyStyle, 3);
    EXPECT_EQ(hero->FaceStyle, 2);
    EXPECT_EQ(hero->FacePattern, 4);
    EXPECT_EQ(hero->HairStyle, 5);
    EXPECT_EQ(hero->HairPattern, 6);
    EXPECT_EQ(hero->ArmLength, 31.0f);
    // Field 20 was sent as "x"; text that is not a number counts as 0.
    EXPECT_EQ(hero->LegLength, 0.0f);
    EXPECT_EQ(hero->ImageFlags, 1u);
}

TEST_F(LivingCreaturesTest, EmptyTextsAndUnknownFieldsChangeNothing) {
    std::string empty;
    std::string value = "Changed";
    hero->Race = "Dwarf";
    // An empty text does not clear a field; the race stays as it is.
    hero->HandleEvent(evSetCharacterText, 7, &empty);
    for (std::int32_t field : {0, 14, 22, 100, -5}) hero->HandleEvent(evSetCharacterText, field, &value);
    hero->HandleEvent(evSetCharacterText, 7, nullptr);
    // -1 asks for a sheet record to be written. Without a buffer to write into, the request must
    // be ignored.
    hero->HandleEvent(evSetCharacterText, -1, nullptr);
    EXPECT_EQ(hero->Race, "Dwarf");
    EXPECT_EQ(hero->AuxText1, "");
    EXPECT_EQ(hero->Name, "");
}

// Fills a creature with every field the sheet records carry.
void FillSheet(TLiveMobile& c) {
    c.Name = "Aldra";
    c.OwnerPlayerName = "Alice";
    c.AuxText1 = "Notes of Aldra";
    c.InitiativeBonus = 3;
    c.Strength = 15;
    c.Dexterity = 17;
    c.Constitution = 11;
    c.Intelligence = 9;
    c.Wisdom = 13;
    c.Charisma = 8;
    c.Fae = 4;
    c.SetHitPoints(27);
    c.SetArmourValue(-3);
    c.SetSpeed(35);
    c.ModelFile = "Aldra.cgm";
    c.AvatarFile = "aldra.bmp";
    // Written with a slash on purpose: the attack list gives it back in its own form, "Rapier
    // +5,+0; bite +1", which is the text the records carry.
    c.Attacks->SetAttacksText("Rapier +5/+0; bite +1");
    c.Damage = "Rapier 1d6";
    c.Feats->SetJoinedText("Dodge, Weapon Finesse");
    c.Skills->SetJoinedText("Hide 7, Spot 4");
    c.Gender = "Female";
    c.Age = 117;
    c.Race = "Half-elf";
    c.Profession = "Scout";
    c.Level = 4;
}

TEST_F(LivingCreaturesTest, SheetRecordsTravelBetweenCreatures) {
    FillSheet(*hero);
    struct Case {
        std::int32_t write, read;
        std::size_t size;
    };
    // The numbers come in pairs: -1 writes and -2 reads the first kind of record, -3 and -4 the
    // second. Reading with the wrong partner would apply the other layout.
    for (auto [write, read, size] : {Case{-1, -2, kSheetBufferASize}, Case{-3, -4, kSheetRecordBSize}}) {
        SCOPED_TRACE(write);
        std::vector<std::uint8_t> bytes(size, 0);
        // The first byte of the buffer is not part of the sheet, and writing must leave it alone.
        // The sheet starts at byte 1 with the name: length 5, then the five letters in bytes 2 to
        // 6.
        bytes[0] = 0xAB;
        TSheetBuffer buffer{bytes};
        hero->HandleEvent(evSetCharacterText, write, TEventSender::Object(&buffer));
        EXPECT_EQ(bytes[0], 0xAB);
        EXPECT_EQ(bytes[1], 5);
        EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 7), "Aldra");

        // A new creature for each pass, so that fields filled by the first record cannot hide a
        // gap in the second. It is also of another class than the hero, which the record must not
        // mind.
        auto* copy = Creature<TNPC>(map);
        copy->Constitution = 0;
        TSheetBuffer in{bytes};
        copy->HandleEvent(evSetCharacterText, read, TEventSender::Object(&in));
        EXPECT_EQ(copy->Name, "Aldra");
        EXPECT_EQ(copy->InitiativeBonus, 3);
        EXPECT_EQ(copy->HitPoints, 27);
        EXPECT_EQ(copy->MaxHitPoints, 27);
        EXPECT_EQ(copy->ArmourValue(), -3);
        EXPECT_EQ(copy->Strength, 15);
        EXPECT_EQ(copy->Fae, 4);
        EXPECT_EQ(copy->Speed, 35);
        EXPECT_EQ(copy->ModelFile, "Aldra.cgm");
        EXPECT_EQ(copy->Attacks->GetAttacksText(), "Rapier +5,+0; bite +1");
        EXPECT_EQ(copy->Damage, "Rapier 1d6");
        EXPECT_EQ(copy->Feats->GetJoinedText(), "Dodge, Weapon Finesse");
        EXPECT_EQ(copy->Skills->GetJoinedText(), "Hide 7, Spot 4");
        EXPECT_EQ(copy->Gender, "Female");
        EXPECT_EQ(copy->Age, 117);
        EXPECT_EQ(copy->Race, "Half-elf");
        // The two records do not carry the same fields: the first has the owning player's name but
        // no avatar file, the second has the notes, the avatar, the profession and the level.
        if (read == -2) {
            EXPECT_EQ(copy->OwnerPlayerName, "Alice");
            EXPECT_EQ(copy->AvatarFile, "");
        } else {
            EXPECT_EQ(copy->AuxText1, "Notes of Aldra");
            EXPECT_EQ(copy->AvatarFile, "aldra.bmp");
            EXPECT_EQ(copy->Profession, "Scout");
            EXPECT_EQ(copy->Level, 4);
        }
    }
}

TEST_F(LivingCreaturesTest, SheetRecordFieldsSitAtTheirOffsets) {
    FillSheet(*hero);
    std::vector<std::uint8_t> a(kSheetRecordASize, 0);
    ASSERT_TRUE(hero->WriteSheetRecordA(a));
    platform::BinaryReader ra(a);
    struct IntAt {
        std::size_t offset;
        std::int32_t value;
    };
    // These positions are a fixed layout shared by writer and reader. The strength sits at 525 and
    // six abilities of 4 bytes each follow one another, so Fae is at 525 + 24 = 549.
    for (auto [offset, value] : {IntAt{513, 3}, {517, 27}, {521, -3}, {525, 15}, {549, 4}, {553, 35}, {1847, 117}}) {
        ra.seek(offset);
        EXPECT_EQ(ra.i32(), value) << "A at " << offset;
    }
    // A short string takes one length byte plus its full capacity, whatever the text. Gender uses
    // 1 + 9 bytes from 1837, so the age starts at 1847, and its 4 bytes put the race at 1851.
    ra.seek(1837);
    EXPECT_EQ(ra.shortString(9), "Female");
    ra.seek(1851);
    EXPECT_EQ(ra.shortString(25), "Half-elf");
    ra.seek(813);
    EXPECT_EQ(ra.shortString(255), "Rapier +5,+0; bite +1");

    std::vector<std::uint8_t> b(kSheetRecordBSize, 0);
    ASSERT_TRUE(hero->WriteSheetRecordB(b));
    platform::BinaryReader rb(b);
    // The same sums hold here: the avatar file takes 1 + 100 bytes from 849, which puts the
    // initiative bonus at 950, and the profession from 1978 puts the level at 2079.
    for (auto [offset, value] : {IntAt{523, 117}, {553, 15}, {581, 27}, {585, -3}, {589, 35}, {950, 3}, {2079, 4}}) {
        rb.seek(offset);
        EXPECT_EQ(rb.i32(), value) << "B at " << offset;
    }
    rb.seek(849);
    EXPECT_EQ(rb.shortString(100), "aldra.bmp");
    rb.seek(1978);
    EXPECT_EQ(rb.shortString(100), "Scout");
}

TEST_F(LivingCreaturesTest, ShortSheetBuffersAreRefusedAndLongTextsCut) {
    FillSheet(*hero);
    hero->Gender = "Androgynous being";
    // One byte too short, and filled with a pattern to show that the size is checked before
    // anything is written: a refused write leaves each byte as it was.
    std::vector<std::uint8_t> small(kSheetRecordASize - 1, 0x11);
    EXPECT_FALSE(hero->WriteSheetRecordA(small));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0x11; }));
    EXPECT_FALSE(hero->WriteSheetRecordB(std::span<std::uint8_t>(small).first(100)));

    auto* copy = Creature<TNPC>(map);
    copy->Name = "Kept";
    std::vector<std::uint8_t> record(kSheetRecordBSize, 0);
    ASSERT_TRUE(hero->WriteSheetRecordB(record));
    // A refused read must not change the creature either; the name is checked after both attempts.
    EXPECT_FALSE(copy->ReadSheetRecordB(std::span<const std::uint8_t>(record).first(kSheetRecordBSize - 1)));
    EXPECT_FALSE(copy->ReadSheetRecordA(std::span<const std::uint8_t>(record).first(10)));
    EXPECT_EQ(copy->Name, "Kept");
    EXPECT_TRUE(copy->ReadSheetRecordB(record));
    // The field holds nine characters, so the rest of the longer text is cut off without making
    // the write fail.
    EXPECT_EQ(copy->Gender, "Androgyno");
}

TEST_F(LivingCreaturesTest, ReadingASheetKeepsTheOtherArmourEntries) {
    auto* copy = Creature<TNPC>(map);
    // The sheet holds a single armour number, -3, and reading puts it into the Misc entry only.
    // The total is then 4 - 3 + 1 = 2, not the -3 of the sheet.
    copy->ArmourClass->SetText("+4 Armour, +1 Misc, +1 Shield");
    FillSheet(*hero);
    std::vector<std::uint8_t> record(kSheetRecordASize, 0);
    ASSERT_TRUE(hero->WriteSheetRecordA(record));
    ASSERT_TRUE(copy->ReadSheetRecordA(record));
    EXPECT_EQ(copy->ArmourClass->GetText(), "+4 Armour, -3 Misc, +1 Shield");
    EXPECT_EQ(copy->ArmourClass->ItemsTotal, 2);
}

// ============================================================================
// Record block
// ============================================================================

void FillBlock(TLiveMobile& c) {
    // Gives the fields distinct values so that swapped ones show up. ArmLength and ControllerName
    // are set although the record has no place for them, to prove that they stay behind.
    c.ActivityKind = 3;
    c.Notes2 = "second\r\nnotes";
    c.ShortNotes = "brief";
    c.L1 = "l one";
    c.L2 = "l two";
    c.Profession = "Scout";
    c.Level = 6;
    c.Race = "Gnome";
    c.Age = 80;
    c.Gender = "Male";
    c.PersonalityMajor = "Bold";
    c.PersonalityMinor = "Greedy";
    c.ImageFlags = 0;
    c.BodyStyle = 3;
    c.FaceStyle = 2;
    c.FacePattern = 5;
    c.HairStyle = 4;
    c.HairPattern = 7;
    c.ArmLength = 3;
    c.ControllerName = "Bob";
}

TEST_F(LivingCreaturesTest, TheRecordCarriesTheCreatureBlockFromVersionFive) {
    struct Case {
        std::int32_t version;
        std::int32_t size;
    };
    // From version 5 on, 200 bytes for the creature are added behind the 300 bytes that a version
    // 4 record has, so the creature block starts at 300.
    for (auto [version, size] : {Case{2, 256}, {4, 300}, {5, 500}, {6, 500}}) EXPECT_EQ(hero->RecordSize(version), size);

    FillBlock(*hero);
    TLoadStreamObject writer;
    std::vector<std::uint8_t> record(500, 0);
    ASSERT_TRUE(hero->SaveToRecord(record, writer, 6));
    platform::BinaryReader in(record);
    in.seek(300);
    EXPECT_EQ(in.i32(), 3);
    // Six style numbers from ImageFlags to HairPattern, 4 bytes each, end at 356 + 24 = 380. The
    // remaining 120 bytes of the block must stay zero.
    in.seek(300 + 56);
    for (std::int32_t value : {0, 3, 2, 5, 4, 7}) EXPECT_EQ(in.i32(), value);
    EXPECT_TRUE(std::all_of(record.begin() + 380, record.end(), [](std::uint8_t b) { return b == 0; }));

    auto* copy = Creature<TNPC>(map);
    TLoadStreamObject reader;
    // The record holds only indexes for its texts, so the table has to be passed on in the same
    // order. The qualified call runs TStringList's own Add even if the table's class overrides it.
    for (const std::string& text : writer.StringTable.Strings) reader.StringTable.TStringList::Add(text);
    ASSERT_TRUE(copy->LoadFromRecord(record, reader, 6));
    EXPECT_EQ(copy->ActivityKind, 3);
    EXPECT_EQ(copy->Notes2, "second\r\nnotes");
    EXPECT_EQ(copy->ShortNotes, "brief");
    EXPECT_EQ(copy->L1, "l one");
    EXPECT_EQ(copy->L2, "l two");
    EXPECT_EQ(copy->Profession, "Scout");
    EXPECT_EQ(copy->Level, 6);
    EXPECT_EQ(copy->Race, "Gnome");
    EXPECT_EQ(copy->Age, 80);
    EXPECT_EQ(copy->Gender, "Male");
    EXPECT_EQ(copy->PersonalityMajor, "Bold");
    EXPECT_EQ(copy->PersonalityMinor, "Greedy");
    EXPECT_EQ(copy->BodyStyle, 3);
    EXPECT_EQ(copy->FaceStyle, 2);
    EXPECT_EQ(copy->FacePattern, 5);
    EXPECT_EQ(copy->HairStyle, 4);
    EXPECT_EQ(copy->HairPattern, 7);
    // Not stored.
    EXPECT_EQ(copy->ArmLength, 0.0f);
    EXPECT_EQ(copy->ControllerName, "");
}

TEST_F(LivingCreaturesTest, RecordsBetweenParticipantsCarryOnlyTheStyleNumbers) {
    FillBlock(*hero);
    // Not zero, so that its arrival in the copy can be told from a default.
    hero->ImageFlags = 2;
    TLoadStreamObject writer;
    writer.SkipBaseBlocks = 1;
    std::vector<std::uint8_t> record(500, 0);
    ASSERT_TRUE(hero->SaveToRecord(record, writer, 6));
    // The block is written whole although the base block is skipped.
    EXPECT_TRUE(std::all_of(record.begin(), record.begin() + 300, [](std::uint8_t b) { return b == 0; }));
    // The first byte of the activity kind, written although the reader below will not take it
    // over.
    EXPECT_EQ(record[300], 3);

    auto* copy = Creature<TNPC>(map);
    copy->Race = "Orc";
    TLoadStreamObject reader;
    reader.SkipBaseBlocks = 1;
    ASSERT_TRUE(copy->LoadFromRecord(record, reader, 6));
    // With the base blocks skipped, the reader takes only the style numbers from the block. The
    // race, a text, and the activity kind keep the values the copy had before.
    EXPECT_EQ(copy->Race, "Orc");
    EXPECT_EQ(copy->ActivityKind, 0);
    EXPECT_EQ(copy->ImageFlags, 2u);
    EXPECT_EQ(copy->HairPattern, 7);
    // A player client gives a creature without a gender the female body.
    EXPECT_EQ(copy->Gender, "Female");
}

TEST_F(LivingCreaturesTest, OlderAndShorterRecordsLeaveTheCreatureBlockAlone) {
    FillBlock(*hero);
    TLoadStreamObject writer;
    std::vector<std::uint8_t> v4(300, 0);
    ASSERT_TRUE(hero->SaveToRecord(v4, writer, 4));
    auto* copy = Creature<TNPC>(map);
    copy->Notes2 = "kept";
    TLoadStreamObject reader;
    ASSERT_TRUE(copy->LoadFromRecord(v4, reader, 4));
    EXPECT_EQ(copy->Notes2, "kept");
    // The female default for a missing gender is not applied here: a version 4 record ends before
    // the creature block, so that step is not reached.
    EXPECT_EQ(copy->Gender, "");
    // A version-6 record of the plain thing's size is refused whole.
    std::vector<std::uint8_t> shortRecord(499, 0);
    // One byte below the 500 that version 6 needs is enough to refuse both loading and saving, and
    // the copy must not be left half loaded.
    copy->Name = "Kept";
    EXPECT_FALSE(copy->LoadFromRecord(shortRecord, reader, 6));
    EXPECT_FALSE(hero->SaveToRecord(shortRecord, writer, 6));
    EXPECT_EQ(copy->Name, "Kept");
    EXPECT_EQ(copy->Notes2, "kept");
}

TEST_F(LivingCreaturesTest, TextIndexesOutsideTheTableReadAsEmpty) {
    FillBlock(*hero);
    TLoadStreamObject writer;
    std::vector<std::uint8_t> record(500, 0);
    ASSERT_TRUE(hero->SaveToRecord(record, writer, 6));
    platform::BinaryWriter patch;
    patch.i32(123456);
    // The index of Notes2 sits at 304, directly behind the activity kind at 300. It now points far
    // beyond any entry in the table.
    std::memcpy(record.data() + 304, patch.data().data(), 4);
    auto* copy = Creature<TNPC>(map);
    TLoadStreamObject reader;
    ASSERT_TRUE(copy->LoadFromRecord(record, reader, 6));
    EXPECT_EQ(copy->Notes2, "");
    // The level is stored as a number, not as an index, so it still loads; a bad text index does
    // not make the whole record fail.
    EXPECT_EQ(copy->Level, 6);
}

}  // namespace
}  // namespace zarvo::testing
