// Axis gizmos, flags and their free-cell search, notes, the null object,
// path markers and stored camera positions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/world/living_creatures.h"
#include "client/world/tests/scene_test_support.h"
#include "client/world/thing_record.h"

namespace zarvo::testing {
namespace {

// Checks the map's marker objects through their fields, without drawing: axis pick quads, flags
// and their cell search, notes, the null object, stored camera positions and path marker chains.
// The tests build on the SceneTest fixture; FreeCellTest adds a fresh terrain and a flag on cell
// (3, 4), PathMarkerTest a second map with a player. Things are put on cells by index, behaviour
// is set off through calls such as HandleEvent, FindFreeCell or ShowPath, and the resulting state
// is read back. Cells are 0.1 units wide, so index 3 has its centre at 0.35 and index -1 at -0.05.
float CellCentre(std::int32_t index) { return static_cast<float>(0.1 * index + 0.05); }

// Columns run along x and rows along z; the height is left as it was. The centre lies 0.05 from
// each cell edge, so float rounding cannot tip the thing into a neighbouring cell. Tests that need
// the move event send it themselves afterwards.
void PlaceOnCell(Thing* thing, std::int32_t column, std::int32_t row) {
    thing->SetX(CellCentre(column));
    thing->SetZ(CellCentre(row));
}

using MarkersTest = SceneTest;

// ============================================================================
// Axis gizmos
// ============================================================================

TEST_F(MarkersTest, AxisQuadsFollowThePositiveDirection) {
    using Q = TAxis::TQuad;
    struct Case {
        float dx, dy, dz;
        Q q0, q1, q2;
    };
    // Half the quads' width is a fifth of the axis length: 0.2 * 0.1 = 0.02 for x and z, 0.2 *
    // 0.15 = 0.03 for y. Along the axis the quads reach 1.2 times its length, 0.12 and 0.18.
    const float s2 = 0.02f;
    const float s3 = 0.03f;
    // Corners are compared one by one, so their order counts. The three directions are not
    // rotations of one another: the first x quad is a square across the axis at the origin, while
    // the first y and z quads are flat strips along it.
    const Case cases[] = {
        {0.1f, 0, 0,
         Q{{{0, -s2, -s2}, {0, s2, -s2}, {0, s2, s2}, {0, -s2, s2}}},
         Q{{{0, -s2, -s2}, {0.12f, s2, -s2}, {0.12f, s2, s2}, {0, -s2, s2}}},
         Q{{{0.12f, -s2, -s2}, {0.12f, s2, -s2}, {0, s2, s2}, {0, -s2, s2}}}},
        {0, 0.15f, 0,
         Q{{{0, 0, s3}, {0, 0.18f, s3}, {0, 0.18f, -s3}, {0, 0, -s3}}},
         Q{{{0, 0, s3}, {s3, 0.18f, s3}, {s3, 0.18f, -s3}, {0, 0, -s3}}},
         Q{{{s3, 0, s3}, {s3, 0.18f, s3}, {0, 0.18f, -s3}, {0, 0, -s3}}}},
        {0, 0, 0.1f,
         Q{{{0, -s2, 0}, {0, s2, 0}, {0, s2, 0.12f}, {0, -s2, 0.12f}}},
         Q{{{0, -s2, 0}, {s2, s2, 0}, {s2, s2, 0.12f}, {0, -s2, 0.12f}}},
         Q{{{s2, -s2, 0}, {s2, s2, 0}, {0, s2, 0.12f}, {0, -s2, 0.12f}}}},
        // No positive component: the quads stay zero.
        {-0.1f, 0, 0, Q{}, Q{}, Q{}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TAxis> axis(TAxis::Make("a", c.dx, c.dy, c.dz, 1, 2, 3));
        const Q* expected[3] = {&c.q0, &c.q1, &c.q2};
        for (std::size_t q = 0; q < 3; ++q) {
            for (std::size_t p = 0; p < 4; ++p) {
                const auto& got = axis->PickQuads[q][p];
                const auto& want = (*expected[q])[p];
                EXPECT_NEAR(got.x, want.x, 1e-6) << c.dx << c.dy << c.dz << " quad " << q << " point " << p;
                EXPECT_NEAR(got.y, want.y, 1e-6) << c.dx << c.dy << c.dz << " quad " << q << " point " << p;
                EXPECT_NEAR(got.z, want.z, 1e-6) << c.dx << c.dy << c.dz << " quad " << q << " point " << p;
            }
        }
        // The tip lies a tenth beyond the direction's length, 0.11 for 0.1, and so short of the
        // quads' end at 0.12. It is also set for the negative direction, where it is -0.11
        // although the quads stay zero.
        EXPECT_NEAR(axis->Tip.x, c.dx * 1.1f, 1e-6);
        EXPECT_NEAR(axis->Tip.y, c.dy * 1.1f, 1e-6);
        EXPECT_NEAR(axis->Tip.z, c.dz * 1.1f, 1e-6);
    }
}

TEST_F(MarkersTest, AxisKeepsNameColourAndServiceDefaults) {
    std::unique_ptr<TAxis> axis(TAxis::Make("y", 0, 0.15f, 0, 0, 0, 255));
    EXPECT_EQ(axis->AxisName, "y");
    EXPECT_EQ(axis->Colour[2], 255);
    EXPECT_FLOAT_EQ(axis->Direction.y, 0.15f);
    // -1 means that the place in the map has not been looked up yet. The lookup happens on
    // drawing, and this axis is not drawn.
    EXPECT_EQ(axis->PickName, -1);
    EXPECT_EQ(axis->OnGround, 0);
    EXPECT_EQ(axis->Resettable, 0);
    EXPECT_EQ(axis->LocalOnly, 1);
}

// ============================================================================
// Flags
// ============================================================================

TEST_F(MarkersTest, FlagDefaultsBySide) {
    struct Case {
        const char* className;
        std::int32_t side;
    };
    for (auto c : {Case{"TFlag", 2}, {"TFlagP", 1}, {"TGenericFlag", 2}}) {
        std::unique_ptr<Thing> flag;
        // Compared as a std::string because == on two char pointers would compare addresses. Only
        // the generic flag is made directly; the other two must be found by their class name.
        if (std::string(c.className) == "TGenericFlag")
            flag.reset(NewThing<TGenericFlag>());
        else
            flag.reset(Root->CreateByName(c.className));
        ASSERT_NE(flag, nullptr) << c.className;
        EXPECT_EQ(flag->Name, "Flag") << c.className;
        EXPECT_EQ(flag->ControlValue, c.side) << c.className;
        EXPECT_EQ(flag->AutoPlace, 0) << c.className;
        EXPECT_EQ(flag->LocalOnly, 1) << c.className;
        EXPECT_TRUE(flag->IsMobile()) << c.className;
        EXPECT_EQ(flag->Kind, kindMobile) << c.className;
    }
}

TEST_F(MarkersTest, FlagsLoadTheirColouredModels) {
    // The letter case of both file names differs from the ModelFile values expected below (.cgm
    // against .CGM, flaggreen against FlagGreen), so loading has to find a file regardless of
    // case, even on a case-sensitive file system.
    WriteModelFile(models / "FlagRed.cgm", TModelShape{});
    WriteModelFile(models / "flaggreen.CGM", TModelShape{});
    std::unique_ptr<TFlag> red(NewThing<TFlag>());
    std::unique_ptr<TFlagP> green(NewThing<TFlagP>());
    red->BuildModel();
    green->BuildModel();
    EXPECT_NE(red->CurrentModel(), nullptr);
    EXPECT_NE(green->CurrentModel(), nullptr);
    EXPECT_EQ(red->ModelFile, "FlagRed.CGM");
    EXPECT_EQ(green->ModelFile, "FlagGreen.CGM");
}

TEST_F(MarkersTest, FlagsAreNeverInTheInitiativeList) {
    auto* flag = Add<TFlag>(map);
    EXPECT_FALSE(map->InitiativeList->Contains(flag));
    // Being added and being made visible are checked separately, since neither step may put the
    // flag on the list.
    flag->SetVisible(1);
    EXPECT_FALSE(map->InitiativeList->Contains(flag));
}

class FreeCellTest : public MarkersTest {
protected:
    void SetUp() override {
        MarkersTest::SetUp();
        NewTerrain();
        flag = Add<TFlag>(map);
        PlaceOnCell(flag, 3, 4);
    }
    // A fresh terrain: every cell open.
    void NewTerrain() {
        // The map takes over the terrain, so the raw pointer has to be read before the move.
        // Replacing the terrain also drops every block set on the old one; cell pointers taken
        // earlier must not be used afterwards.
        auto owned = std::make_unique<TNodeTerrain>();
        owned->World = map;
        terrain = owned.get();
        map->Terrain = std::move(owned);
    }
    // Sets the one bit and keeps the cell's other flags.
    void Block(std::int32_t column, std::int32_t row) { terrain->CellAt(column, row)->CellFlags |= kCellBlocked; }
    // The mobile belongs to the map; the standing list only remembers it, so that FreeStanding can
    // take it away again.
    TMobile* Stand(std::int32_t column, std::int32_t row) {
        auto* mobile = Add<TMobile>(map);
        PlaceOnCell(mobile, column, row);
        standing.push_back(mobile);
        return mobile;
    }
    // The list is emptied after the mobiles are freed, otherwise the next case would free them a
    // second time.
    void FreeStanding() {
        for (TMobile* mobile : standing) map->FreeThing(mobile);
        standing.clear();
    }

    TNodeTerrain* terrain = nullptr;
    TFlag* flag = nullptr;
    std::vector<TMobile*> standing;
};

TEST_F(FreeCellTest, AFreeOwnCellIsTheAnswer) {
    EXPECT_EQ(flag->FindFreeCell(), (TGridCell{3, 4}));
    // Local or removed mobiles do not occupy a cell.
    PlaceOnCell(Add<TFlagP>(map), 3, 4);
    // This mobile is still in the map and on the flag's own cell, but its Removed mark is enough
    // to make the search pass over it.
    Stand(3, 4)->Removed = 1;
    EXPECT_EQ(flag->FindFreeCell(), (TGridCell{3, 4}));
}

// Occupied and blocked cells count alike. Around (3, 4) the first ring starts at angle 0, one
// column up at (4, 4), and turns towards higher rows: (4, 5), then (3, 5). With the own cell, (4,
// 4) and (4, 5) taken, the answer is therefore (3, 5).
TEST_F(FreeCellTest, TheFirstFreeCellOfTheSmallestRingByAngleWins) {
    struct Case {
        std::vector<TGridCell> occupied;
        std::vector<TGridCell> blocked;
        TGridCell expected;
    };
    const Case cases[] = {
        {{{3, 4}}, {}, {4, 4}},
        {{}, {{3, 4}}, {4, 4}},
        // Angle 0 is taken: the next angle of the first ring.
        {{{3, 4}}, {{4, 4}}, {4, 5}},
        {{{3, 4}, {4, 4}, {4, 5}}, {}, {3, 5}},
    };
    for (const Case& c : cases) {
        // Each case starts with an open terrain and no mobiles, so blocks and occupants of the
        // case before cannot shift the answer. The flag itself stays on (3, 4).
        NewTerrain();
        FreeStanding();
        for (const TGridCell& cell : c.occupied) Stand(cell.Column, cell.Row);
        for (const TGridCell& cell : c.blocked) Block(cell.Column, cell.Row);
        EXPECT_EQ(flag->FindFreeCell(), c.expected) << "expected " << c.expected.Column << ", " << c.expected.Row;
    }
}

TEST_F(FreeCellTest, WithoutAFreeCellInReachTheOwnCellIsTheAnswer) {
    // Far outside the terrain: nothing within 50 units lies on it.
    PlaceOnCell(flag, 700, 700);
    // The centre of cell 700 is at 70.05 units on both axes, while the last column blocked below,
    // 63, ends at 6.4.
    EXPECT_EQ(flag->FindFreeCell(), (TGridCell{700, 700}));
    // Every cell blocked.
    PlaceOnCell(flag, 3, 4);
    for (int column = -64; column < 64; ++column)
        for (int row = -64; row < 64; ++row) Block(column, row);
    // The own cell comes back although it is blocked too, so a caller cannot tell from the result
    // alone that the cell is free.
    EXPECT_EQ(flag->FindFreeCell(), (TGridCell{3, 4}));
}

TEST_F(FreeCellTest, WithoutTerrainNoCellIsFree) {
    // The search has to cope with a map that holds no terrain and fall back to the flag's own
    // cell.
    map->Terrain.reset();
    EXPECT_EQ(flag->FindFreeCell(), (TGridCell{3, 4}));
}

TEST_F(FreeCellTest, TheGenericFlagSearchesAroundTheCamera) {
    // Only the camera is placed, not the generic flag: the search takes its start from the
    // camera's cell. Once that is occupied, the same ring order applies and the next column, 11,
    // is the answer.
    PlaceOnCell(camera, 10, 12);
    EXPECT_EQ(map->GenericFlag->FindFreeCell(), (TGridCell{10, 12}));
    Stand(10, 12);
    EXPECT_EQ(map->GenericFlag->FindFreeCell(), (TGridCell{11, 12}));
}

TEST_F(FreeCellTest, AMovedFlagRefreshesItsCellAndCallsItsCreaturesHome) {
    auto* homed = Stand(0, 0);
    // AuxRef1 ties a creature to its flag. The move sets RoundStartMove only on creatures that
    // refer to this flag, so the second mobile, which has no such reference, keeps 0.
    homed->AuxRef1 = flag;
    auto* other = Stand(1, 0);
    flag->HandleEvent(evMoved, 0, nullptr);
    EXPECT_EQ(homed->RoundStartMove, 1);
    EXPECT_EQ(other->RoundStartMove, 0);
    // Earlier steps may have left entries in the list, so only the last one is read here. The loop
    // below clears the list first and can therefore demand exactly one.
    ASSERT_FALSE(terrain->Invalidations.empty());
    EXPECT_EQ(terrain->Invalidations.back().Flags, 1);
    EXPECT_EQ(terrain->Invalidations.back().X, 3);
    EXPECT_EQ(terrain->Invalidations.back().Y, 4);

    for (std::int32_t event : {evModifierAdded, evModifierDeleted}) {
        terrain->Invalidations.clear();
        flag->HandleEvent(event, 0, nullptr);
        ASSERT_EQ(terrain->Invalidations.size(), 1u) << event;
        EXPECT_EQ(terrain->Invalidations[0].Flags, 1);
    }
    terrain->Invalidations.clear();
    flag->HandleEvent(evVerbFired, 0, nullptr);
    EXPECT_TRUE(terrain->Invalidations.empty());
}

TEST_F(FreeCellTest, ALairFlagMarksItsNavigationNode) {
    flag->HandleEvent(evMarkPassable, 0, nullptr);
    EXPECT_EQ(terrain->NodeAt(3, 4)->LairMark, 0);
    // The same event is sent before and after this line, so the modifier alone decides whether the
    // node is marked. The neighbouring node at (4, 4) must stay unmarked.
    flag->Modifiers->AddModifier("Lair", "", nullptr, -1, 3, 0);
    flag->HandleEvent(evMarkPassable, 0, nullptr);
    EXPECT_EQ(terrain->NodeAt(3, 4)->LairMark, 1);
    EXPECT_EQ(terrain->NodeAt(4, 4)->LairMark, 0);
}

// ============================================================================
// Notes and the null object
// ============================================================================

TEST_F(MarkersTest, NotesKeepTheirTextAndShowItOnDoubleClick) {
    auto* window = Add<TTestMessageWindow>(map);
    map->MessageWindow = window;
    auto* note = static_cast<TNote*>(map->CreateThing("TNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->NoteText()->Strings, (std::vector<std::string>{"Note Text"}));
    // Both names lead to the same list object, so a change made through one is seen through the
    // other.
    EXPECT_EQ(note->ExtraAbilities, note->NoteText());
    EXPECT_EQ(note->LocalOnly, 0);

    note->NoteText()->Clear();
    note->NoteText()->Add("The door is trapped");
    std::uint8_t handled = 0;
    note->HandleEvent(evDoubleClickSelected, 0, &handled);
    EXPECT_EQ(handled, 255);
    ASSERT_EQ(window->Shown.size(), 1u);
    EXPECT_EQ(window->Shown[0], (std::vector<std::string>{"The door is trapped"}));
    EXPECT_EQ(window->TextChanges, 1);

    // Other events leave the window alone.
    note->HandleEvent(evDoubleClickHovered, 0, &handled);
    EXPECT_EQ(window->Shown.size(), 1u);
}

TEST_F(MarkersTest, ANoteWithoutMessageWindowOnlyMarksTheClick) {
    auto* note = Add<TPrivateNote>(map);
    EXPECT_EQ(note->LocalOnly, 1);
    std::uint8_t handled = 0;
    note->HandleEvent(evDoubleClickSelected, 0, &handled);
    EXPECT_EQ(handled, 255);
    // The handled pointer is optional: the handler has to test it before it writes 255.
    note->HandleEvent(evDoubleClickSelected, 0, nullptr);
}

TEST_F(MarkersTest, ANotesTextTravelsInItsRecord) {
    std::unique_ptr<TNote> note(NewThing<TNote>());
    note->NoteText()->Clear();
    note->NoteText()->Add("Beware");
    // The buffer is sized after the text has been set, so that the size asked for is that of the
    // note being saved.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(note->RecordSize(kThingRecordVersion)));
    TLoadStreamObject context;
    ASSERT_TRUE(note->SaveToRecord(record, context, kThingRecordVersion));
    std::unique_ptr<TNote> copy(NewThing<TNote>());
    ASSERT_TRUE(copy->LoadFromRecord(record, context, kThingRecordVersion));
    // A new note starts with the line "Note Text", so this also shows that loading replaces the
    // list and does not append to it.
    EXPECT_EQ(copy->NoteText()->Strings, (std::vector<std::string>{"Beware"}));
    // The shared list of things that are not living is untouched.
    EXPECT_EQ(Root->SharedExtraAbilities.Count(), 0);
}

TEST_F(MarkersTest, TheRootKeepsOneNullObject) {
    auto nullObjects = [] {
        int count = 0;
        for (Thing* thing : Root->OwnedThings.Items)
            if (dynamic_cast<TNullObject*>(thing)) {
                ++count;
                EXPECT_EQ(thing->LocalOnly, 1);
            }
        return count;
    };
    EXPECT_EQ(nullObjects(), 1);
    // A second initialisation has to find the existing null object and not add another to the
    // root.
    InitSceneObjects();
    EXPECT_EQ(nullObjects(), 1);
}

// ============================================================================
// Stored camera positions
// ============================================================================

TEST_F(MarkersTest, StoredPositionsNameTheirModelAfterTheDigit) {
    // The key is a character code, and its digit goes into the file name: '3' is kept in KeyCode
    // as 51 and gives StoredC3.cgm.
    struct Case {
        std::uint16_t key;
        const char* model;
    };
    for (auto c : {Case{'0', "StoredC0.cgm"}, {'3', "StoredC3.cgm"}, {'9', "StoredC9.cgm"}}) {
        auto* stored = Add<TStoredCoord>(map);
        EXPECT_EQ(stored->AutoPlace, 0);
        EXPECT_EQ(stored->LocalOnly, 1);
        stored->SetHotKey(c.key);
        EXPECT_EQ(stored->KeyCode, c.key);
        EXPECT_EQ(stored->ModelFile, c.model);
    }
}

// ============================================================================
// Path markers
// ============================================================================

class PathMarkerTest : public MarkersTest {
protected:
    void SetUp() override {
        MarkersTest::SetUp();
        // A map made once the marker model exists.
        WriteModelFile(models / "PathGreen.cgm", TModelShape{});
        // The base fixture's map was made before the file was written, so the path tests take
        // their first marker from this one.
        pathMap = NewMap();
        first = MarkerOf(pathMap);
        ASSERT_NE(first, nullptr);
        player = NewThing<TPlayer>();
        pathMap->AddThing(player);
    }

    // Resetting the count makes the next append start at the first record. The offsets put each
    // waypoint off its cell's centre but inside the cell, so that snapping shows: waypoint 2 lies
    // at x 0.26 and z -0.17, in cell (2, -2) with its centre at 0.25 and -0.15.
    void GivePath(Thing* creature, int waypoints) {
        creature->PathCount = 0;
        for (int i = 0; i < waypoints; ++i)
            creature->AppendWaypoint({CellCentre(i) + 0.01f, 0.25f, CellCentre(-i) - 0.02f, i, -i});
    }

    std::vector<TPathNode*> Chain() const {
        std::vector<TPathNode*> nodes;
        // The limit ends the walk if the links ever form a loop, so a broken chain fails a check
        // and does not hang the test.
        for (TPathNode* node = first; node && nodes.size() < 500; node = node->Next()) nodes.push_back(node);
        return nodes;
    }

    // OnGround is 1 for a shown marker and 0 for a hidden one, so the sum is the number shown.
    int Shown() const {
        int shown = 0;
        for (TPathNode* node : Chain()) shown += node->OnGround;
        return shown;
    }

    TWorld* pathMap = nullptr;
    TPathNode* first = nullptr;
    TPlayer* player = nullptr;
};

TEST_F(PathMarkerTest, FirstNodeLoadsTheTwoScaledMeshes) {
    ASSERT_TRUE(first->Meshes());
    ASSERT_TRUE(first->Meshes()->Large);
    ASSERT_TRUE(first->Meshes()->Small);
    EXPECT_NEAR(first->Meshes()->Large->BoundsMax.y, 0.1f, 1e-6);
    EXPECT_NEAR(first->Meshes()->Small->BoundsMax.y, 0.04f, 1e-6);
    EXPECT_EQ(first->WaypointIndex, 0);
    // The node draws with a mesh shared by the chain and must not free it as its own.
    EXPECT_EQ(first->OwnsModel, 0);
    EXPECT_EQ(first->Kind, kindPathNode);
    EXPECT_EQ(first->OnGround, 0);
    EXPECT_EQ(first->LocalOnly, 1);
}

TEST_F(PathMarkerTest, ALongPathShowsAHundredAndOneMarkers) {
    GivePath(player, 150);
    player->SquaresLeft = 6;
    first->ShowPath(player);
    const auto nodes = Chain();
    // The chain is capped: of 150 waypoints, those with index 0 to 100 get a marker.
    ASSERT_EQ(nodes.size(), 101u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        TPathNode* node = nodes[i];
        EXPECT_EQ(node->WaypointIndex, static_cast<std::int32_t>(i));
        EXPECT_EQ(node->OnGround, 1) << i;
        EXPECT_EQ(node->GetMobile(), player);
        EXPECT_EQ(node->Meshes(), first->Meshes());
        // SquaresLeft is 6, so markers 0 to 5 use the large mesh and those from 6 on the small
        // one.
        EXPECT_EQ(node->CurrentModel(), i < 6 ? first->Meshes()->Large.get() : first->Meshes()->Small.get()) << i;
        // On the waypoint's cell centre, at its height.
        EXPECT_EQ(node->GetGridCell(), (TGridCell{static_cast<std::int32_t>(i), -static_cast<std::int32_t>(i)}));
        // The waypoint was appended 0.01 to the right of the centre, far more than the tolerance,
        // so this holds only if the marker is snapped to its cell.
        EXPECT_NEAR(node->Position.x, CellCentre(static_cast<std::int32_t>(i)), 1e-5);
        EXPECT_FLOAT_EQ(node->Position.y, 0.25f);
        EXPECT_GE(pathMap->IndexOfThing(node), 0);
    }
}

TEST_F(PathMarkerTest, AShorterPathHidesTheRestAndKeepsTheChain) {
    GivePath(player, 12);
    first->ShowPath(player);
    ASSERT_EQ(Shown(), 12);
    // The length is remembered and not taken to be 12, because the chain can hold a spare hidden
    // node: 8 waypoints give 9 nodes in the mesh test below.
    const std::size_t length = Chain().size();
    GivePath(player, 3);
    first->ShowPath(player);
    EXPECT_EQ(Shown(), 3);
    EXPECT_EQ(Chain().size(), length);
    for (TPathNode* node : Chain()) EXPECT_EQ(node->OnGround, node->WaypointIndex < 3 ? 1 : 0);

    first->ShowPath(nullptr);
    EXPECT_EQ(Shown(), 0);
    for (TPathNode* node : Chain()) EXPECT_EQ(node->GetMobile(), nullptr);
}

TEST_F(PathMarkerTest, PlayersSeeOnlyThePathsOfPlayerCharacters) {
    GivePath(player, 5);
    first->ShowPath(player);
    ASSERT_EQ(Shown(), 5);

    auto* monster = NewThing<TMonster>();
    pathMap->AddThing(monster);
    GivePath(monster, 9);
    // The call is ignored as a whole: the player's five markers stay, whereas a call with null
    // would hide them.
    first->ShowPath(monster);
    EXPECT_EQ(Shown(), 5);
    EXPECT_NEAR(Chain()[4]->Position.x, CellCentre(4), 1e-5);

    // The host sees every path.
    GameMode = kHostRole;
    first->ShowPath(monster);
    EXPECT_EQ(Shown(), 9);
}

TEST_F(PathMarkerTest, ACreatureWithoutPathChangesNothing) {
    GivePath(player, 4);
    first->ShowPath(player);
    auto* idle = NewThing<TPlayer>();
    pathMap->AddThing(idle);
    // An empty path does not count as a request to hide the markers, so the four of the other
    // player remain.
    first->ShowPath(idle);
    EXPECT_EQ(Shown(), 4);
    // A count beyond the path array (which grows by ten records) shows the
    // records that exist.
    idle->AppendWaypoint({CellCentre(1), 0, CellCentre(1), 1, 1});
    ASSERT_EQ(idle->Path.size(), 10u);
    // The number shown is the smaller of the count and the array's size, here 10 of 40; trusting
    // the count would read past the array's end.
    idle->PathCount = 40;
    first->ShowPath(idle);
    EXPECT_EQ(Shown(), 10);
}

TEST_F(PathMarkerTest, DraggingAMarkerSplicesThePath) {
    struct Splice {
        Thing* thing;
        std::int32_t index, x, y;
    };
    // Static, because the lambda below captures nothing and can still reach it. A static keeps its
    // content between runs of the test, hence the clear.
    static std::vector<Splice> splices;
    splices.clear();
    Root->SplicePathProc = [](Thing* thing, std::int32_t index, std::int32_t x, std::int32_t y) {
        splices.push_back({thing, index, x, y});
    };
    GivePath(player, 6);
    first->ShowPath(player);
    // The marker at place 3 of the chain stands for waypoint 3, the index the splice has to report
    // along with the new cell.
    TPathNode* third = Chain()[3];
    PlaceOnCell(third, 7, 9);
    third->HandleEvent(evMoved, 0, nullptr);
    ASSERT_EQ(splices.size(), 1u);
    EXPECT_EQ(splices[0].thing, player);
    EXPECT_EQ(splices[0].index, 3);
    EXPECT_EQ(splices[0].x, 7);
    EXPECT_EQ(splices[0].y, 9);

    // Without a creature shown nothing is spliced; without the procedure
    // nothing happens either.
    first->ShowPath(nullptr);
    third->HandleEvent(evMoved, 0, nullptr);
    Root->SplicePathProc = nullptr;
    first->ShowPath(player);
    third->HandleEvent(evMoved, 0, nullptr);
    EXPECT_EQ(splices.size(), 1u);
}

TEST_F(PathMarkerTest, TheMeshesGoWithTheLastNodeOfTheChain) {
    GivePath(player, 8);
    first->ShowPath(player);
    // A weak pointer watches the meshes without keeping them alive; a shared one here would stop
    // them from ever expiring during the test.
    std::weak_ptr<TPathMeshes> meshes = first->Meshes();
    // The nodes are copied before any is freed. Later the chain is cut and its first node is gone,
    // so walking it from there would no longer work.
    auto nodes = Chain();
    ASSERT_EQ(nodes.size(), 9u);

    // A node in the middle goes: the chain is cut there and the rest keep
    // drawing with the shared meshes.
    pathMap->FreeThing(nodes[4]);
    EXPECT_EQ(nodes[3]->Next(), nullptr);
    EXPECT_EQ(nodes[5]->Previous(), nullptr);
    EXPECT_FALSE(meshes.expired());

    // The first node goes before the others: still in use.
    pathMap->FreeThing(nodes[0]);
    EXPECT_FALSE(meshes.expired());
    EXPECT_EQ(nodes[5]->CurrentModel(), meshes.lock()->Small.get());

    // Nodes 0 and 4 are left out because they are already freed. The meshes go only once the last
    // of the others has released its share.
    for (std::size_t i : {1u, 2u, 3u, 5u, 6u, 7u, 8u}) pathMap->FreeThing(nodes[i]);
    EXPECT_TRUE(meshes.expired());
}

TEST_F(PathMarkerTest, AFreedCreatureIsForgottenByEveryMarker) {
    GivePath(player, 5);
    first->ShowPath(player);
    // Freeing the player must reach the markers, or they would keep a pointer to a dead creature.
    // They stay in the chain, hidden and without a mobile.
    pathMap->FreeThing(player);
    for (TPathNode* node : Chain()) {
        EXPECT_EQ(node->GetMobile(), nullptr);
        EXPECT_EQ(node->OnGround, 0);
    }
}

}  // namespace
}  // namespace zarvo::testing
