// TWorld: the thing array, finding, clicks and selection, group moves, the
// map-state reset (no dangling references afterwards), the step and the
// environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "client/world/tests/world_test_support.h"
#include "client/world/verbs.h"
#include "platform/system_services.h"

namespace zarvo::testing {
namespace {

// Exercises a TWorld from the outside: the fixture makes a new map for each test, the test adds
// things and sets their fields directly, calls one or more map methods, then reads back fields or
// the events and calls recorded by test doubles. Tests that use the camera, the axes or the path
// marker call InstallServices first, and those that need cells or regions also call
// InstallTerrain. Setting Selected by hand only marks a thing, so SelectionChanged must run before
// the list and count can be relied on. The doubles declared first stand in for the notification,
// light and environment containers and own what is put into them.
class WorldMapTest : public WorldCoreTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up before NewMap is called.
        WorldCoreTest::SetUp();
        map = NewMap();
    }
    TWorld* map = nullptr;
};

class TTestNotifications : public TBaseFloatingNotificationList {
public:
    // The list keeps ownership; the returned pointer is valid only until its entry is deleted or
    // cleared. An index outside 0 to Count() - 1 gives null.
    TFloatingNotification* Get(int index) const override {
        return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
    }
    void Put(int, std::unique_ptr<TFloatingNotification>) override {}
    void Clear() override { Items.clear(); }
    // Entries behind the deleted one move down by one index, so a caller deleting while it walks
    // forward would skip an entry. An index out of range is ignored.
    void Delete(int index) override {
        if (index >= 0 && index < Count()) Items.erase(Items.begin() + index);
    }
    // The age of an entry is counted from the tick read here, so a test must install its fake
    // clock before adding. The integer argument is dropped.
    void Add(const std::string& text, std::int32_t, float x, float y, float z) override {
        auto entry = std::make_unique<TFloatingNotification>();
        entry->Text = text;
        entry->X = x;
        entry->Y = y;
        entry->Z = z;
        entry->CreationTime = platform::GetTickCount();
        Items.push_back(std::move(entry));
    }
};

// Serves both as a light and as a weather effect, since the tests only need to see which events
// arrive and in what order.
class TTestLight : public TBaseLight {
    ZARVO_THING_CLASS(TTestLight)
public:
    void SetLevel(std::int32_t level) override { Level = level; }
    void Apply() override {}
    // Only the id is kept; the parameter and the sender cannot be checked through this double.
    void HandleEvent(std::int32_t id, std::int32_t, TEventSender) override { Events.push_back(id); }
    std::vector<std::int32_t> Events;
};

// Owns its lights: the destructor deletes each item, so a light appended here must have no other
// owner.
class TTestLightList : public TBaseLightList {
public:
    ~TTestLightList() override {
        for (Thing* light : Items) delete light;
    }
    void DisableLight2() override {}
    void DisableLighting() override {}
    void DisableTexturing() override {}
    void EnableLight2() override {}
    void EnableLighting() override {}
    void EnableTexturing() override {}
};

// Deletes through Effects alone. Rain and Snow point at things that are also in Effects, so
// deleting them separately would free them twice.
class TTestEnvironment : public TBaseWorldEnvironment {
public:
    ~TTestEnvironment() override {
        for (Thing* effect : Effects.Items) delete effect;
    }
};

// ============================================================================
// The thing array and finding
// ============================================================================

TEST_F(WorldMapTest, TheArrayGrowsByAThousandAtThe2001stThing) {
    EXPECT_EQ(map->ThingCapacity(), 2000);
    for (int i = 0; i < 2000; ++i) Add<Thing>(map);
    EXPECT_EQ(map->ThingCapacity(), 2000);
    // Kept across the growth to show that enlarging the array moves neither the thing nor its
    // index.
    Thing* first = map->GetThing(0);
    Add<Thing>(map);
    EXPECT_EQ(map->ThingCount(), 2001);
    EXPECT_EQ(map->ThingCapacity(), 3000);
    EXPECT_EQ(map->GetThing(0), first);
    for (int i = 0; i < map->ThingCount(); ++i) ASSERT_EQ(map->GetThing(i)->MapIndex, i);
    // With 2001 things the last valid index is 2000. Index 2001 still lies within the capacity of
    // 3000, so this shows that the bound is the count and not the capacity.
    EXPECT_EQ(map->GetThing(2001), nullptr);
    EXPECT_EQ(map->GetThing(-1), nullptr);
}

TEST_F(WorldMapTest, AddingNumbersThingsAndPreparesRegionThings) {
    // Read before anything is added, because adding takes numbers from this counter: the first
    // thing gets next, the second next + 1.
    std::int32_t next = Root->NextNetworkId;
    auto* a = Add<Thing>(map);
    auto* b = Add<Thing>(map);
    Thing* given = NewThing<Thing>();
    // An id set before AddThing is kept instead of being replaced by the next number.
    given->NetworkId = 500;
    map->AddThing(given);
    EXPECT_EQ(a->NetworkId, next);
    EXPECT_EQ(b->NetworkId, next + 1);
    EXPECT_EQ(given->NetworkId, 500);
    EXPECT_EQ(a->OwnerMap, map);
    // With numbering off, a thing that arrives without an id stays at 0.
    Root->NumberThings = 0;
    EXPECT_EQ(Add<Thing>(map)->NetworkId, 0);

    auto* scenery = Add<TTerrainObject>(map);
    EXPECT_EQ(scenery->InRegion, 1);
    auto* loose = Add<TBaseItem>(map);
    EXPECT_EQ(loose->InRegion, 0);
    // Made with NewThing rather than Add because RegionBound must be set before AddThing looks at
    // it. The loose item above shows the result without it.
    TBaseItem* bound = NewThing<TBaseItem>();
    bound->RegionBound = 1;
    map->AddThing(bound);
    EXPECT_EQ(bound->InRegion, 1);
    EXPECT_EQ(map->ChangedFlag, 1);

    // The same thing is never in the array twice.
    int count = map->ThingCount();
    map->AddThing(a);
    EXPECT_EQ(map->ThingCount(), count);
}

TEST_F(WorldMapTest, LivingThingsJoinTheInitiativeListWhenAdded) {
    auto* list = new TOrderedInitiative();
    map->InitiativeList = list;
    auto* creature = Add<TMobile>(map);
    auto* local = NewThing<TMobile>();
    // Has to be set before AddThing, since the list is joined during the add.
    local->LocalOnly = 1;
    map->AddThing(local);
    Add<Thing>(map);
    // Two things stay out for different reasons: one is a creature but local only, the other is
    // not a creature.
    EXPECT_EQ(list->Items, std::vector<Thing*>{creature});
}

TEST_F(WorldMapTest, FindByNetIdPrefersTheNewestThingNotRemoved) {
    auto* older = Add<Thing>(map);
    auto* newer = Add<Thing>(map);
    // The ids are overwritten after the add to force a duplicate, which normal numbering would not
    // give.
    older->NetworkId = 9;
    newer->NetworkId = 9;
    // Of two things with the same id the one added later wins. Marking it removed uncovers the
    // older one, and once both are removed nothing is found, though both are still in the array.
    EXPECT_EQ(map->FindByNetId(9), newer);
    newer->Removed = 1;
    EXPECT_EQ(map->FindByNetId(9), older);
    older->Removed = 1;
    EXPECT_EQ(map->FindByNetId(9), nullptr);
}

TEST_F(WorldMapTest, FindMobileAtSkipsInactiveLocalAndEarlierThings) {
    auto* first = Add<TMobile>(map);
    auto* item = Add<TBaseItem>(map);
    auto* hidden = Add<TMobile>(map);
    auto* second = Add<TMobile>(map);
    for (Thing* t : {static_cast<Thing*>(first), static_cast<Thing*>(item), static_cast<Thing*>(hidden),
                     static_cast<Thing*>(second)}) {
        // Cells are 0.1 wide, so 0.25 and 0.35 fall in the middle of cells 2 and 3, where float
        // rounding cannot tip them into a neighbour.
        t->SetX(0.25f);
        t->SetZ(0.35f);
    }
    hidden->Visible = 0;
    EXPECT_EQ(map->FindMobileAt(2, 3, nullptr), first);
    // The third argument is the thing to continue after, which lets a caller walk through all
    // creatures on a cell. From first, the search passes the item (not a creature) and hidden (not
    // visible) and stops at second.
    EXPECT_EQ(map->FindMobileAt(2, 3, first), second);
    EXPECT_EQ(map->FindMobileAt(2, 3, second), nullptr);
    EXPECT_EQ(map->FindMobileAt(3, 3, nullptr), nullptr);
    first->LocalOnly = 1;
    EXPECT_EQ(map->FindMobileAt(2, 3, nullptr), second);
}

// ============================================================================
// Clicks and selection
// ============================================================================

TEST_F(WorldMapTest, AHoveredAxisIsGrabbedBeforeAnythingIsSelected) {
    InstallServices(map);
    auto* creature = Add<TMobile>(map);
    creature->Hovered = 1;
    map->AxisX->Hovered = 1;
    // Two axes are hovered at once to fix the precedence: Z is taken over X.
    map->AxisZ->Hovered = 1;
    map->HandleClick();
    EXPECT_EQ(map->GrabbedAxis, map->AxisZ);
    // Grabbing an axis uses up the click, so the hovered creature is not selected as well.
    EXPECT_EQ(creature->Selected, 0);
    EXPECT_EQ(map->SelectedCount, 0);
}

TEST_F(WorldMapTest, TheLowestKindAmongHoveredThingsIsSelected) {
    InstallServices(map);
    auto* scenery = Add<TTerrainObject>(map);
    auto* firstCreature = Add<TMobile>(map);
    auto* secondCreature = Add<TMobile>(map);
    auto* item = Add<TBaseItem>(map);
    // The scenery was added first yet loses to the creatures, so kind counts before array order.
    // Between the two creatures, which are of the same kind, the one added first wins.
    for (Thing* t : {static_cast<Thing*>(scenery), static_cast<Thing*>(firstCreature),
                     static_cast<Thing*>(secondCreature), static_cast<Thing*>(item)})
        t->Hovered = 1;
    map->HandleClick();
    EXPECT_EQ(firstCreature->Selected, 1);
    EXPECT_EQ(secondCreature->Selected, 0);
    EXPECT_EQ(scenery->Selected, 0);
    EXPECT_EQ(map->SelectedCount, 1);
    EXPECT_EQ(map->SelectedList.Items, std::vector<Thing*>{firstCreature});
    EXPECT_EQ(static_cast<TTestCamera*>(map->Camera)->Followed, firstCreature);
    EXPECT_EQ(static_cast<TTestPathNode*>(map->PathMarker)->Shown, firstCreature);
    // Players activate only creatures they control.
    EXPECT_EQ(map->ActiveCreature, nullptr);
}

TEST_F(WorldMapTest, ActivateOnClickPicksTheActiveCreature) {
    Root->ActivateOnClick = 1;
    auto* foreign = Add<TMobile>(map);
    foreign->Hovered = 1;
    map->HandleClick();
    EXPECT_EQ(map->ActiveCreature, nullptr);
    // For a player the creature's behaviour mode decides: the same click that left it inactive at
    // mode 0 makes it active at mode 3.
    foreign->BehaviourMode = 3;
    map->HandleClick();
    EXPECT_EQ(map->ActiveCreature, foreign);
    // Cleared so that the last check can only pass through the host's click. The mode goes back to
    // 0, which shows that the host needs no such permission.
    map->ActiveCreature = nullptr;
    foreign->BehaviourMode = 0;
    GameMode = kHostRole;
    map->HandleClick();
    EXPECT_EQ(map->ActiveCreature, foreign);
}

TEST_F(WorldMapTest, PanelsAndPathMarkersAreNeverSelectedByAClick) {
    InstallServices(map);
    auto* panel = Add<TTestPanel>(map);
    auto* creature = Add<TMobile>(map);
    panel->Hovered = 1;
    creature->Hovered = 1;
    map->HandleClick();
    // The panel receives the click itself, and the creature hovered behind it is left alone.
    EXPECT_EQ(panel->Clicks, 1);
    EXPECT_EQ(creature->Selected, 0);

    panel->Hovered = 0;
    map->PathMarker->Hovered = 1;
    map->HandleClick();
    // A hovered path marker becomes the held thing instead of a selected one, so later moves act
    // on it.
    EXPECT_EQ(map->HeldThing, map->PathMarker);
    EXPECT_EQ(creature->Selected, 0);

    map->PathMarker->Hovered = 0;
    creature->Hovered = 0;
    panel->Hovered = 0;
    map->HandleClick();
    EXPECT_EQ(map->SelectedCount, 0);
}

TEST_F(WorldMapTest, ClickingEmptyGroundDropsTheSelection) {
    auto* creature = Add<TMobile>(map);
    creature->SelectExclusive(1);
    // Without this check the zero count at the end would also hold if nothing had ever been
    // selected.
    ASSERT_EQ(map->SelectedList.Count(), 1);
    map->HandleClick();
    EXPECT_EQ(creature->Selected, 0);
    EXPECT_EQ(map->SelectedList.Count(), 0);
}

// The hook below is a lambda without captures, so it reports through this variable.
TWorld* gChangedMap = nullptr;

TEST_F(WorldMapTest, SelectionChangesReachPanelsRegionsAndTheHook) {
    InstallServices(map);
    TTestTerrain* terrain = InstallTerrain(map);
    auto* panel = Add<TTestPanel>(map);
    auto* a = Add<TMobile>(map);
    auto* b = Add<TMobile>(map);
    // Gives the creature a region, which the highlight check below reads through a->Region.
    terrain->AttachThing(a);
    gChangedMap = nullptr;
    SelectionChangedProc = [](TWorld* m) { gChangedMap = m; };
    a->Selected = 1;
    b->Selected = 1;
    map->SelectionChanged();
    EXPECT_EQ(map->SelectedCount, 2);
    EXPECT_EQ(map->SelectedList.Items, (std::vector<Thing*>{a, b}));
    EXPECT_EQ(a->Region->Highlight, 1);
    EXPECT_EQ(panel->Events, std::vector<std::int32_t>{evSelectionChanged});
    EXPECT_EQ(gChangedMap, map);
    // Two selected things, neither the camera: the marker shows nothing.
    EXPECT_EQ(static_cast<TTestPathNode*>(map->PathMarker)->Shown, nullptr);
    EXPECT_FALSE(map->NothingSelected());

    // With argument 1 the selection survives; only argument 0 drops it.
    map->ClearSelection(1);
    EXPECT_EQ(map->SelectedCount, 2);
    map->ClearSelection(0);
    EXPECT_EQ(a->Selected, 0);
    EXPECT_TRUE(map->NothingSelected());
    // A selected camera alone still counts as nothing selected.
    map->Camera->Selected = 1;
    map->SelectionChanged();
    EXPECT_TRUE(map->NothingSelected());
}

TEST_F(WorldMapTest, ArrivalTellsTheMoverAndTheThingsOnItsCell) {
    auto* mover = Add<TEventMobile>(map);
    auto* below = Add<TEventThing>(map);
    auto* elsewhere = Add<TEventThing>(map);
    // The mover stands at x = 0, so 0.01 shares its cell 0, while 0.55 lies in cell 5 and must
    // hear nothing.
    below->SetX(0.01f);
    elsewhere->SetX(0.55f);
    mover->Selected = 1;
    map->SignalSelectedArrival();
    EXPECT_EQ(mover->Events, (std::vector<std::pair<std::int32_t, std::int32_t>>{{evMoved, 0}}));
    ASSERT_EQ(below->Events.size(), 1u);
    EXPECT_EQ(below->Events[0].first, evArrivedOnCell);
    EXPECT_EQ(below->Senders[0], mover);
    EXPECT_TRUE(elsewhere->Events.empty());

    // A held thing takes the place of the selection: it alone gets the event, and the mover's
    // count stays at 1.
    map->HeldThing = elsewhere;
    map->SignalSelectedArrival();
    EXPECT_EQ(elsewhere->Events.size(), 1u);
    EXPECT_EQ(mover->Events.size(), 1u);
}

// ============================================================================
// Group moves
// ============================================================================

TEST_F(WorldMapTest, PlayersMoveNoSelectionLedByACreature) {
    // Added before the item, so the creature comes first in the gathered selection and leads it.
    // That blocks the whole move for a player, the item included.
    auto* creature = Add<TMobile>(map);
    auto* item = Add<TBaseItem>(map);
    creature->Selected = 1;
    item->Selected = 1;
    map->SelectionChanged();
    map->MoveSelectedBy(0.2f, 0, 0);
    EXPECT_EQ(creature->Position.x, 0.0f);
    EXPECT_EQ(item->Position.x, 0.0f);
}

TEST_F(WorldMapTest, ASelectionLedByAnItemMovesEverySelectedThingAndDropsPaths) {
    InstallServices(map);
    // Here the item is added first and leads, so the creature behind it moves too.
    auto* item = Add<TBaseItem>(map);
    auto* creature = Add<TMobile>(map);
    // Gives the creature a path that the move has to drop, since its waypoints no longer fit the
    // place it was moved to.
    creature->AppendWaypoint({1, 0, 1, 10, 10});
    creature->AppendWaypoint({2, 0, 2, 20, 20});
    creature->PathIndex = 0;
    item->Selected = 1;
    creature->Selected = 1;
    map->SelectionChanged();
    // Set by hand because two selected things leave the marker empty; otherwise the null check at
    // the end would prove nothing.
    static_cast<TTestPathNode*>(map->PathMarker)->Shown = creature;
    map->MoveSelectedBy(0.2f, 0, -0.1f);
    EXPECT_FLOAT_EQ(item->Position.x, 0.2f);
    EXPECT_FLOAT_EQ(creature->Position.x, 0.2f);
    EXPECT_FLOAT_EQ(creature->Position.z, -0.1f);
    EXPECT_EQ(creature->PathCount, 0);
    EXPECT_EQ(static_cast<TTestPathNode*>(map->PathMarker)->Shown, nullptr);
}

TEST_F(WorldMapTest, MovingAlongAnAxisLiftsOnlyIntoAHigherCell) {
    InstallServices(map);
    TTestTerrain* terrain = InstallTerrain(map);
    // Raises only cell (1, 0), so the crate starts beside a step.
    terrain->SetFloor(1, 0, 0.3f);
    auto* crate = Add<TBaseItem>(map);
    crate->SetX(0.02f);
    crate->Conditions[condTerrainBits] = 1;
    crate->Selected = 1;
    map->SelectionChanged();
    map->GrabbedAxis = map->AxisX;
    // 0.1 * 0.4 = 0.04: still in cell 0.
    map->MoveSelectedAlongAxis(0.4f);
    EXPECT_FLOAT_EQ(crate->Position.x, 0.06f);
    EXPECT_EQ(crate->Position.y, 0.0f);
    EXPECT_TRUE(terrain->Invalidations.empty());
    // Into cell 1, whose floor is above the crate.
    map->MoveSelectedAlongAxis(0.6f);
    // 0.1 * 0.6 = 0.06 on top of 0.06 gives 0.12, which is in cell 1.
    EXPECT_FLOAT_EQ(crate->Position.x, 0.12f);
    EXPECT_FLOAT_EQ(crate->Position.y, 0.3f + kStandingHeight);
    // The earlier move inside cell 0 added no entry, so this single one belongs to the change of
    // cell.
    ASSERT_EQ(terrain->Invalidations.size(), 1u);
    EXPECT_EQ(terrain->Invalidations[0].Flags, 1);
    EXPECT_EQ(terrain->Invalidations[0].X, 1);
    // Back down: nothing lowers it.
    map->MoveSelectedAlongAxis(-1.0f);
    // The crate is back at x = 0.02 in cell 0, but keeps the height it gained on cell 1.
    EXPECT_FLOAT_EQ(crate->Position.y, 0.3f + kStandingHeight);

    // A held thing moves alone, without the ground test.
    map->HeldThing = map->PathMarker;
    map->GrabbedAxis = map->AxisY;
    map->MoveSelectedAlongAxis(1.0f);
    // One unit along Y brings the marker to 0.15, whereas X moves are scaled by 0.1. The crate is
    // still selected and stays put because the held thing takes the move.
    EXPECT_FLOAT_EQ(map->PathMarker->Position.y, 0.15f);
    EXPECT_FLOAT_EQ(crate->Position.y, 0.3f + kStandingHeight);
}

TEST_F(WorldMapTest, SnappingSkipsTheCamera) {
    InstallServices(map);
    auto* item = Add<TBaseItem>(map);
    item->SetX(0.12f);
    item->SetZ(0.27f);
    map->Camera->SetX(0.12f);
    item->Selected = 1;
    map->Camera->Selected = 1;
    map->SelectionChanged();
    map->SnapSelectedToCells();
    // Snapping goes to the centre of the cell the thing is in: 0.12 is in cell 1, centre 0.15, and
    // 0.27 is in cell 2, centre 0.25.
    EXPECT_FLOAT_EQ(item->Position.x, 0.15f);
    EXPECT_FLOAT_EQ(item->Position.z, 0.25f);
    EXPECT_FLOAT_EQ(map->Camera->Position.x, 0.12f);
}

TEST_F(WorldMapTest, TheSelectedPathIsShownOnlyForTheFollowedThing) {
    InstallServices(map);
    auto* marker = static_cast<TTestPathNode*>(map->PathMarker);
    auto* creature = Add<TMobile>(map);
    creature->AppendWaypoint({0.5f, 0, 0.5f, 5, 5});
    creature->AppendWaypoint({0.6f, 0, 0.5f, 6, 5});
    creature->PathIndex = -1;
    creature->Selected = 1;
    map->SelectionChanged();
    ASSERT_EQ(marker->Shown, creature);
    map->ShowSelectedPath();
    EXPECT_EQ(marker->Shown, creature);
    // Index 1 is the last of the two waypoints, and from there the marker is emptied.
    creature->PathIndex = 1;
    map->ShowSelectedPath();
    EXPECT_EQ(marker->Shown, nullptr);
    // The next call finds the marker already empty and must not call it again.
    int calls = marker->ShowCalls;
    map->ShowSelectedPath();
    EXPECT_EQ(marker->ShowCalls, calls);
}

// ============================================================================
// Reset and freeing
// ============================================================================

TEST_F(WorldMapTest, AResetFreesOnlyTheTrailingResettableThings) {
    InstallServices(map);
    auto* early = Add<TMobile>(map);
    auto* local = Add<Thing>(map);
    // The reset frees from the end of the array back to the first local-only thing, so this one
    // shields everything added before it.
    local->LocalOnly = 1;
    auto* localResettable = local;
    auto* lateA = Add<TMobile>(map);
    auto* lateB = Add<TBaseItem>(map);
    (void)lateA;
    (void)lateB;
    int before = map->ThingCount();
    map->ResetForMapState();
    // Only the two things added after the local one are gone. The early creature stays in the
    // array and is just marked removed.
    EXPECT_EQ(map->ThingCount(), before - 2);
    EXPECT_EQ(map->GetThing(map->ThingCount() - 1), local);
    EXPECT_EQ(early->Removed, 1);
    // Being local only protects a thing from being freed, not from being marked removed.
    EXPECT_EQ(localResettable->Removed, 1);
    // The camera and the other services are local and not resettable.
    EXPECT_EQ(map->Camera->Removed, 0);
    EXPECT_EQ(static_cast<TOrderedInitiative*>(map->InitiativeList)->ClearCount, 1);
    EXPECT_EQ(gateway.CountOf("SendResetMapState"), 1);
}

TEST_F(WorldMapTest, AResetLeavesNoReferenceToAFreedThing) {
    InstallServices(map);
    TTestTerrain* terrain = InstallTerrain(map);
    // The things up to the stopper outlive the reset. They are given references to things that do
    // not, so each such pointer has to be cleared.
    auto* keyFocus = Add<TTestPanel>(map);
    auto* keeper = Add<TMobile>(map);
    auto* door = Add<TBaseItem>(map);
    auto* stopper = Add<Thing>(map);
    stopper->LocalOnly = 1;
    map->ControlPanel = keyFocus;
    // Everything after the local-only stopper is freed by the reset.
    auto* victim = Add<TMobile>(map);
    auto* loot = Add<TBaseItem>(map);
    auto* focusPanel = Add<TTestPanel>(map);
    auto* scenery = Add<TTerrainObject>(map);

    victim->AfterPlacement();
    scenery->OwnsModel = 0;
    scenery->AfterPlacement();
    // Puts a thing that will be freed into a region, so the region check at the end has something
    // to find.
    terrain->AttachThing(scenery);
    // The opposite direction: the carried door survives its carrier, so its Container must be
    // cleared.
    victim->AddCarriedItem(door);
    keeper->WieldedItem = loot;
    keeper->AttackTarget = victim;
    keeper->UseObject = victim;
    keeper->Container = victim;
    keeper->Verbs->LinkedThing = loot;
    keeper->Modifiers->AddModifier("Frightened", "", victim, 3, 2, 0);
    victim->Selected = 1;
    map->SelectionChanged();
    map->Camera->Follow(victim);
    map->ActiveCreature = victim;
    map->ContextTarget = loot;
    map->KeyFocusPanel = focusPanel;
    keyFocus->AddChild(focusPanel);
    static_cast<TTestPathNode*>(map->PathMarker)->Shown = victim;
    // This list hangs on Root and not on the map, so the reset has to reach beyond the map's own
    // fields.
    Root->ThingListA.Append(loot);
    // The keeper, added earlier, is at 0 and the victim at 1; items and panels do not join. This
    // proves the list was filled before the reset empties it.
    ASSERT_EQ(map->InitiativeList->IndexOf(victim), 1);

    map->ResetForMapState();

    ASSERT_EQ(map->GetThing(map->ThingCount() - 1), stopper);
    EXPECT_FALSE(map->ObjectList.Contains(victim));
    EXPECT_EQ(map->SelectedList.Count(), 0);
    EXPECT_EQ(map->SelectedCount, 0);
    EXPECT_EQ(static_cast<TTestCamera*>(map->Camera)->Followed, nullptr);
    EXPECT_EQ(static_cast<TTestPathNode*>(map->PathMarker)->Shown, nullptr);
    EXPECT_EQ(map->ActiveCreature, nullptr);
    EXPECT_EQ(map->ContextTarget, nullptr);
    EXPECT_EQ(map->KeyFocusPanel, nullptr);
    EXPECT_EQ(keyFocus->FirstChild, nullptr);
    EXPECT_EQ(door->Container, nullptr);
    EXPECT_EQ(keeper->WieldedItem, nullptr);
    EXPECT_EQ(keeper->AttackTarget, nullptr);
    EXPECT_EQ(keeper->UseObject, nullptr);
    EXPECT_EQ(keeper->Container, nullptr);
    EXPECT_EQ(keeper->Verbs->LinkedThing, nullptr);
    // The modifier itself stays on the keeper; only its link to the freed source is cut.
    EXPECT_EQ(keeper->Modifiers->Items[0]->Source, nullptr);
    EXPECT_EQ(Root->ThingListA.Count(), 0);
    EXPECT_EQ(map->InitiativeList->Count(), 0);
    terrain->ForEachRegion([](TBaseTerrainRegion* region) {
        // A region may have no list at all, which counts as empty.
        EXPECT_TRUE(!region->Things || region->Things->Count() == 0);
    });

    // The map keeps working (the sanitizer run checks every access).
    map->SelectionChanged();
    map->Step();
    map->ClearHighlights();
    // An id that no thing has makes the search go through the whole array, so a stale entry would
    // be touched.
    EXPECT_EQ(map->FindByNetId(-5), nullptr);
    keeper->Tick();
    EXPECT_EQ(keeper->CellDistance(door), 0.0f);
}

TEST_F(WorldMapTest, AFreedThingThatIsBusyIsKeptUntilItsMarkIsGone) {
    auto* thing = Add<TEventThing>(map);
    thing->BeginBusy();
    map->FreeThing(thing);
    // FreeThing does not delete a busy thing but sets it aside, because another thread may still
    // be using it.
    EXPECT_EQ(map->RetiredThingCount(), 1);
    // Still alive for the thread that holds the mark.
    EXPECT_TRUE(thing->Events.empty());
    map->CollectRetiredThings();
    // Collecting while the mark is held must leave the thing where it is.
    EXPECT_EQ(map->RetiredThingCount(), 1);
    thing->EndBusy();
    // The step collects retired things by itself once the mark is gone. From here on the pointer
    // must not be used.
    map->Step();
    EXPECT_EQ(map->RetiredThingCount(), 0);
}

TEST_F(WorldMapTest, UnlinkingTakesAPanelOutOfItsParentsChain) {
    auto* window = Add<TTestPanel>(map);
    auto* a = Add<TTestPanel>(map);
    auto* b = Add<TTestPanel>(map);
    auto* c = Add<TTestPanel>(map);
    window->AddChild(a);
    window->AddChild(b);
    window->AddChild(c);
    // Taking out the middle of a, b, c has to join a to c and lower the count from 3 to 2.
    map->UnlinkThing(b);
    EXPECT_EQ(window->FirstChild, a);
    EXPECT_EQ(a->NextSibling, c);
    EXPECT_EQ(window->ChildCount, 2);
    // Removing the head is a separate case: the parent's FirstChild has to move on to c.
    map->UnlinkThing(a);
    EXPECT_EQ(window->FirstChild, c);
    EXPECT_EQ(c->ParentPanel, window);
}

// ============================================================================
// Step and environment
// ============================================================================

TEST_F(WorldMapTest, TheStepTicksActiveThingsThatAreNotBusy) {
    auto* moving = Add<Thing>(map);
    auto* busy = Add<Thing>(map);
    auto* removed = Add<Thing>(map);
    // All three get a target to move to, so one that stays at 0 was not ticked, rather than having
    // nowhere to go.
    for (Thing* t : {moving, busy, removed}) t->MoveTarget.x = 1.0f;
    busy->BeginBusy();
    removed->Removed = 1;
    map->Step();
    EXPECT_EQ(map->Started, 1);
    EXPECT_GT(moving->Position.x, 0.0f);
    EXPECT_EQ(busy->Position.x, 0.0f);
    EXPECT_EQ(removed->Position.x, 0.0f);
    busy->EndBusy();
}

TEST_F(WorldMapTest, FloatingNotificationsRiseAndExpireAfterFiveSeconds) {
    platform::FakeSystemServices services;
    platform::ScopedServices scoped(services);
    services.SetTick(10000);
    map->FloatingNotifications = std::make_unique<TTestNotifications>();
    map->FloatingNotifications->Add("old", 1, 0, 0, 0);
    services.SetTick(12000);
    map->FloatingNotifications->Add("new", 1, 0, 1.0f, 0);
    // The old entry is now exactly 5000 ms old and still kept; one tick later, at 5001, it goes.
    // The new one is 3000 ms old.
    services.SetTick(15000);
    map->Step();
    ASSERT_EQ(map->FloatingNotifications->Count(), 2);
    // It was added at height 1.0, so this step raised it by 0.0015.
    EXPECT_FLOAT_EQ(map->FloatingNotifications->Get(1)->Y, 1.0015f);
    services.SetTick(15001);
    map->Step();
    ASSERT_EQ(map->FloatingNotifications->Count(), 1);
    // The remaining entry has moved from index 1 to index 0.
    EXPECT_EQ(map->FloatingNotifications->Get(0)->Text, "new");
}

TEST_F(WorldMapTest, EnvironmentChangesReachLightsEffectsCameraAndTerrain) {
    InstallServices(map);
    TTestTerrain* terrain = InstallTerrain(map);
    auto lights = std::make_unique<TTestLightList>();
    // The light is not added to the map's array, so the event can reach it only through LightList.
    auto* sun = NewThing<TTestLight>();
    lights->Append(sun);
    map->LightList = std::move(lights);
    auto environment = std::make_unique<TTestEnvironment>();
    auto* rain = NewThing<TTestLight>();
    auto* snow = NewThing<TTestLight>();
    environment->Effects.Append(rain);
    environment->Effects.Append(snow);
    // Rain and Snow must name things that are also in Effects, which owns them.
    environment->Rain = rain;
    environment->Snow = snow;
    map->Environment = std::move(environment);

    map->SetHourOfDay(20);
    EXPECT_EQ(map->HourOfDay, 20);
    EXPECT_EQ(sun->Events, std::vector<std::int32_t>{evHourChanged});
    EXPECT_EQ(static_cast<TTestCamera*>(map->Camera)->FrustumUpdates, 1);
    ASSERT_EQ(terrain->Invalidations.size(), 1u);
    EXPECT_EQ(terrain->Invalidations[0].Flags, 32);

    map->SetWeather(2);
    // Choosing weather 2 sends a stop to the rain although it was never started, and a start to
    // the snow. Weather 0 then stops the snow.
    EXPECT_EQ(rain->Events, std::vector<std::int32_t>{evEffectStop});
    EXPECT_EQ(snow->Events, std::vector<std::int32_t>{evEffectStart});
    map->SetWeather(0);
    EXPECT_EQ(snow->Events.back(), evEffectStop);

    map->SetFogOfWar(2);
    terrain->ForEachRegion([](TBaseTerrainRegion* region) { EXPECT_EQ(region->Hidden, 2); });
    map->SetFogOfWar(0);
    terrain->ForEachRegion([](TBaseTerrainRegion* region) { EXPECT_EQ(region->Hidden, 0); });

    // An axis is grabbed beforehand to show that SetDrawAxes lets go of it even when the axes are
    // being switched on.
    map->GrabbedAxis = map->AxisX;
    map->SetDrawAxes(1);
    EXPECT_EQ(map->DrawAxes, 1);
    EXPECT_EQ(map->GrabbedAxis, nullptr);
}

TEST_F(WorldMapTest, TheFrameRateAveragesTheTwoCompletedCounters) {
    Root->SetShowFPS(1);
    // CurrentFrameCounter runs from 1 to 3 while the array starts at 0, so value 1 means that
    // FrameCounters[0] is being filled. The completed ones are 30 and 31, and (30 + 31) / 2 is cut
    // to 30.
    Root->CurrentFrameCounter = 1;
    Root->FrameCounters[0] = 12;
    Root->FrameCounters[1] = 30;
    Root->FrameCounters[2] = 31;
    EXPECT_EQ(map->FrameRateText(), "FPS: 30");
    // Moves on to FrameCounters[1] and clears it before use. The completed ones are now 12 and 31,
    // and 43 / 2 is cut to 21.
    Root->NextFrameCounter();
    EXPECT_EQ(Root->CurrentFrameCounter, 2);
    EXPECT_EQ(Root->FrameCounters[1], 0);
    EXPECT_EQ(map->FrameRateText(), "FPS: 21");
    Root->NextFrameCounter();
    // The second of these two steps wraps the counter from 3 back to 1.
    Root->NextFrameCounter();
    EXPECT_EQ(Root->CurrentFrameCounter, 1);
    Root->SetShowFPS(0);
    Root->SetShowFPS(1);
    EXPECT_EQ(Root->CurrentFrameCounter, 1);
    EXPECT_EQ(map->FrameRateText(), "FPS: 0");
    // Without terrain the origin reads as zero; once terrain is installed it comes from there.
    EXPECT_EQ(map->GridOriginText(), "[0, 0]");
    InstallTerrain(map);
    EXPECT_EQ(map->GridOriginText(), "[-64, -64]");
}

}  // namespace
}  // namespace zarvo::testing
