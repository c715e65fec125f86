// The terrain of a map without GL: creation, cell, height and node queries,
// the passability refresh with its events, invalidation, fog of war, the
// regions' thing lists, pick decoding, the cursor marker's cells, the ground
// models and the unit's hook.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client/world/ground_shaping.h"
#include "client/world/terrain.h"
#include "client/world/tests/terrain_test_support.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

namespace zarvo::testing {

// A thing that marks the cell it stands on as blocked when the terrain's
// refresh asks, as walls do.
class TMarkingThing : public Thing {
    ZARVO_THING_CLASS(TMarkingThing)
public:
    // Records each event id before any check, so tests can compare the full sequence of events.
    // The cell is changed only for evMarkBlocking, and only while the thing's world has a terrain.
    void HandleEvent(std::int32_t id, std::int32_t, TEventSender) override {
        Events.push_back(id);
        TWorld* map = GetWorld();
        if (id == evMarkBlocking && map && map->Terrain) {
            TGridCell at = GetGridCell();
            // CellAt gives null off the grids, so a thing standing outside them marks nothing. The
            // bit is or-ed in, which keeps the cell's other flags.
            if (TTerrainCell* cell = map->Terrain->CellAt(at.Column, at.Row)) cell->CellFlags |= kCellBlocked;
        }
    }
    std::vector<std::int32_t> Events;
};

namespace {

using TerrainQueryTest = TerrainTest;

// Puts a thing on the centre of a cell.
void PlaceAt(Thing* thing, std::int32_t x, std::int32_t y) {
    // Cells are 0.1 wide and cell 0 starts at 0, so x = 5 gives 0.55. Aiming at the centre leaves
    // half a cell on either side, so rounding to float cannot move the thing to a neighbour.
    thing->SetX(static_cast<float>(0.1 * x + 0.05));
    thing->SetZ(static_cast<float>(0.1 * y + 0.05));
    // Inside a helper a failed ASSERT returns only from the helper. The calling test is marked as
    // failed but runs on.
    ASSERT_EQ(thing->GetGridCell(), (TGridCell{x, y}));
}

// ============================================================================
// Creation and queries
// ============================================================================

TEST_F(TerrainQueryTest, TheFirstGridIsCentredOnTheOrigin) {
    struct Case {
        std::int32_t width, height, minX, minY;
        int regions;
    };
    // The lower bound is minus half the size, with the half truncated: 255 gives -127 and 31 gives
    // -15. Regions are whole blocks of 32 by 32 cells: 255 by 100 gives 7 * 3 = 21, and a width of
    // 31 holds no whole block, so 0.
    for (auto [width, height, minX, minY, regions] :
         {Case{256, 256, -128, -128, 64}, {255, 100, -127, -50, 21}, {31, 64, -15, -32, 0}}) {
        TWorld* m = Root->NewWorld(width, height);
        TTerrain* terrain = MakeTerrain(m);
        ASSERT_EQ(terrain->GridCount(), 1);
        TMap* grid = terrain->Grid(0);
        EXPECT_EQ(grid->MinX(), minX) << width;
        EXPECT_EQ(grid->MinY(), minY) << width;
        // MaxX is exclusive: a width of 256 starting at -128 gives 128, while the last column is
        // 127. The InsideAnyMap checks below test both sides of that edge.
        EXPECT_EQ(grid->MaxX(), minX + width) << width;
        EXPECT_EQ(grid->Terrain, terrain);
        EXPECT_EQ(grid->Regions->Count(), regions) << width;
    }
    TTerrain* terrain = MakeTerrain(Root->NewWorld(256, 256));
    EXPECT_EQ(terrain->MarkerRadius, -1);
    EXPECT_EQ(terrain->MarkerMode, 0);
    EXPECT_EQ(terrain->TerrainStyle, 0);
    EXPECT_EQ(terrain->TextureScale, 1.0f);
    EXPECT_EQ(terrain->Dirty, 0);
    EXPECT_EQ(terrain->WaterTexture, 0u);
    EXPECT_NE(terrain->Highlight, nullptr);
    EXPECT_NE(terrain->PickRegions, nullptr);
    EXPECT_TRUE(terrain->InsideAnyMap(-128, 127));
    EXPECT_FALSE(terrain->InsideAnyMap(128, 0));
}

TEST_F(TerrainQueryTest, AMapWithoutWidthGetsATerrainWithoutGrids) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(0, 0));
    EXPECT_EQ(terrain->GridCount(), 0);
    EXPECT_EQ(terrain->CellAt(0, 0), nullptr);
    EXPECT_EQ(terrain->CellAtHeight(0, 0, 0), nullptr);
    EXPECT_EQ(terrain->CellAtHeightAny(0, 0, 0), nullptr);
    // Without a cell the floor height falls back to 0, so callers cannot tell "no ground" from a
    // height of 0 by this value alone.
    EXPECT_EQ(terrain->FloorHeightAt(0, 0), 0.0f);
    EXPECT_EQ(terrain->FindRegionAt(0, 0), nullptr);
    EXPECT_EQ(terrain->NodeAt(0, 0), nullptr);
    EXPECT_EQ(terrain->NodeAtHeight(0, 0, 0), nullptr);
    EXPECT_EQ(terrain->CountThingsOfClassAt("Thing", 0, 0), 0);
    EXPECT_FALSE(terrain->InsideAnyMap(0, 0));
    EXPECT_TRUE(terrain->MarkerCells().empty());
    // Updates, invalidation, fog and edits have nothing to act on.
    terrain->Update();
    // 63 sets all six invalidation bits at once, so every kind of invalidation meets the empty
    // grid list.
    terrain->Invalidate(63, 0, 0);
    terrain->UpdateFogOfWar();
    terrain->Dig(0, 0);
    terrain->Raise(0, 0);
    terrain->RelaxAll();
    EXPECT_EQ(terrain->VisibleRegionCount, 0);
}

TEST_F(TerrainQueryTest, GridCoordinatesMapToCellCentres) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 32, 32);
    struct Case {
        std::int32_t cell;
        float centre;
    };
    // The centre is 0.1 * cell + 0.05. Cell -1 spans -0.1 to 0 and is centred on -0.05, so
    // negative cells are not mirror images of the positive ones: -128 gives -12.75 and 127 gives
    // 12.75.
    for (auto [cell, centre] : {Case{0, 0.05f}, {1, 0.15f}, {-1, -0.05f}, {-128, -12.75f}, {127, 12.75f}, {10, 1.05f}}) {
        EXPECT_FLOAT_EQ(terrain->GridToWorldX(cell), centre) << cell;
        EXPECT_FLOAT_EQ(terrain->GridToWorldZ(cell), centre) << cell;
    }
    // A thing placed at a cell centre is found on that cell again.
    for (std::int32_t cell : {-128, -1, 0, 1, 37, 127}) {
        Thing probe;
        probe.Position.x = terrain->GridToWorldX(cell);
        // The row gets the negated cell, so a mix-up of column and row shows for every value but
        // 0.
        probe.Position.z = terrain->GridToWorldZ(-cell);
        EXPECT_EQ(probe.GetGridCell(), (TGridCell{cell, -cell})) << cell;
    }
}

TEST_F(TerrainQueryTest, CellAtPrefersGroundOverVoidInGridOrder) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 32, 32);
    TMap* lower = terrain->Grid(0);
    // The second grid overlaps the first, so each cell queried here exists in both and the choice
    // between them is what is tested.
    auto* upper = static_cast<TMap*>(terrain->AddMap(32, 32));
    lower->CellAddress(3, 3)->CellType = kCellVoid;
    upper->CellAddress(4, 4)->CellType = kCellVoid;
    lower->CellAddress(5, 5)->CellType = kCellVoid;
    upper->CellAddress(5, 5)->CellType = kCellVoid;
    EXPECT_EQ(terrain->CellAt(1, 1), lower->CellAddress(1, 1));
    EXPECT_EQ(terrain->CellAt(3, 3), upper->CellAddress(3, 3));
    EXPECT_EQ(terrain->CellAt(4, 4), lower->CellAddress(4, 4));
    // Void everywhere: the first grid's void cell.
    EXPECT_EQ(terrain->CellAt(5, 5), lower->CellAddress(5, 5));
    // Column 32 is the first one past both grids, whose columns run from 0 to 31.
    EXPECT_EQ(terrain->CellAt(32, 0), nullptr);
    lower->CellAddress(6, 6)->Floor = 0.75f;
    // The reported height lies 0.051 above the cell's Floor: 0.75 + 0.051 = 0.801. The pick
    // result's height carries the same offset.
    EXPECT_FLOAT_EQ(terrain->FloorHeightAt(6, 6), 0.801f);
    EXPECT_EQ(terrain->FloorHeightAt(-1, 6), 0.0f);
}

TEST_F(TerrainQueryTest, CellAtHeightFindsTheHighestFloorNotAboveTheHeight) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 32, 32);
    TMap* lower = terrain->Grid(0);
    auto* upper = static_cast<TMap*>(terrain->AddMap(32, 32));
    lower->CellAddress(1, 1)->Floor = 0.0f;
    upper->CellAddress(1, 1)->Floor = 1.0f;
    struct Case {
        float h;
        TTerrainCell* expected;
    };
    // A floor qualifies when it is at most h + 0.09. For 0.91 the limit is 1.00 and the upper
    // floor still counts; for 0.5 it is 0.59, leaving the lower one. For -0.08 it is 0.01, which
    // admits floor 0; for -0.2 it is -0.11, which admits nothing.
    for (auto [h, expected] : {Case{0.95f, upper->CellAddress(1, 1)}, {0.91f, upper->CellAddress(1, 1)},
                               {0.5f, lower->CellAddress(1, 1)}, {-0.08f, lower->CellAddress(1, 1)},
                               {-0.2f, nullptr}}) {
        EXPECT_EQ(terrain->CellAtHeight(1, 1, h), expected) << h;
    }
    // A floor of exactly h + 0.09 is found.
    lower->CellAddress(2, 2)->Floor = static_cast<float>(0.5f + 0.09);
    // A floor of 5 is far over the limit of 0.59, so only the lower cell can answer and the test
    // rests on the boundary value alone.
    upper->CellAddress(2, 2)->Floor = 5.0f;
    EXPECT_EQ(terrain->CellAtHeight(2, 2, 0.5f), lower->CellAddress(2, 2));
    // Equal floors: the earlier grid wins.
    lower->CellAddress(3, 3)->Floor = 0.3f;
    upper->CellAddress(3, 3)->Floor = 0.3f;
    EXPECT_EQ(terrain->CellAtHeight(3, 3, 0.3f), lower->CellAddress(3, 3));
    // Void cells only for the "any" query.
    upper->CellAddress(1, 1)->CellType = kCellVoid;
    // The upper floor of 1.0 is still within the limit of 1.04. Only its void type makes the
    // search fall back to the lower grid.
    EXPECT_EQ(terrain->CellAtHeight(1, 1, 0.95f), lower->CellAddress(1, 1));
    EXPECT_EQ(terrain->CellAtHeightAny(1, 1, 0.95f), upper->CellAddress(1, 1));
    // Nothing lies below the lowest floor the search starts from.
    lower->CellAddress(4, 4)->Floor = -200000.0f;
    // The upper floor of 3 is over the limit of 0.09, so the very deep lower floor is the only
    // candidate left, and it must not be found.
    upper->CellAddress(4, 4)->Floor = 3.0f;
    EXPECT_EQ(terrain->CellAtHeight(4, 4, 0.0f), nullptr);
}

TEST_F(TerrainQueryTest, NodesAreFoundOverGroundAndAtStandingHeight) {
    // Set before the grids are made, so that both already carry a box mesh when the nodes are
    // pushed into them.
    CreateNavigationMesh = [](TMap*) -> std::unique_ptr<TBaseNavigationMesh> { return std::make_unique<TBoxMesh>(); };
    TTerrain* terrain = TerrainWithGrid(0, 0, 32, 32);
    TMap* lower = terrain->Grid(0);
    auto* upper = static_cast<TMap*>(terrain->AddMap(32, 32));
    // Both nodes cover the low cells, including (1, 1), (2, 2) and (3, 3), but not (20, 20). This
    // makes the grid the deciding factor first and the absence of a node later.
    auto* a = new TBoxNode(0, 0, 9, 9, 0.08f);
    auto* b = new TBoxNode(0, 0, 9, 9, 1.08f);
    lower->NavMesh->Items.push_back(a);
    upper->NavMesh->Items.push_back(b);

    // Ground below: the first grid's node.
    EXPECT_EQ(terrain->NodeAt(1, 1), a);
    // Void below, ground above: the upper grid's node.
    lower->CellAddress(2, 2)->CellType = kCellVoid;
    EXPECT_EQ(terrain->NodeAt(2, 2), b);
    // Void in both: the first node met.
    upper->CellAddress(2, 2)->CellType = kCellVoid;
    EXPECT_EQ(terrain->NodeAt(2, 2), a);
    // Ground without a node stops the search with nothing.
    EXPECT_EQ(terrain->NodeAt(20, 20), nullptr);
    // With the lower cell void, the search no longer ends at the first grid and goes on to the
    // upper one, which now has a node there.
    lower->CellAddress(20, 20)->CellType = kCellVoid;
    upper->NavMesh->Items.push_back(new TBoxNode(15, 15, 25, 25, 2.0f));
    EXPECT_EQ(terrain->NodeAt(20, 20), upper->NavMesh->Items[1]);

    // The highest node whose cell floor lies below the standing height.
    lower->CellAddress(3, 3)->Floor = 0.0f;
    upper->CellAddress(3, 3)->Floor = 1.0f;
    // The height is the middle argument and counts in tenths. The limit is 0.1 * height + 0.06:
    // for 9 it is 0.96, below the upper floor of 1.0, so the lower node is chosen. For 10 it is
    // 1.06 and the upper node qualifies.
    EXPECT_EQ(terrain->NodeAtHeight(3, 9, 3), a);
    EXPECT_EQ(terrain->NodeAtHeight(3, 10, 3), b);
    // Floor 1.059 lies below 0.1 * 10 + 0.06, a floor of 1.06 does not.
    upper->CellAddress(3, 3)->Floor = 1.059f;
    EXPECT_EQ(terrain->NodeAtHeight(3, 10, 3), b);
    upper->CellAddress(3, 3)->Floor = 1.06f;
    EXPECT_EQ(terrain->NodeAtHeight(3, 10, 3), a);
    // The limit is 0.1 * -10 + 0.06 = -0.94, below both floors, so no node is found.
    EXPECT_EQ(terrain->NodeAtHeight(3, -10, 3), nullptr);
    EXPECT_EQ(terrain->NodeAtHeight(40, 10, 3), nullptr);
}

// ============================================================================
// Refresh, invalidation, dirty state
// ============================================================================

TEST_F(TerrainQueryTest, TheBlockingRefreshResetsFlagsAndAsksThingsToMarkCells) {
    CreateNavigationMesh = [](TMap*) -> std::unique_ptr<TBaseNavigationMesh> { return std::make_unique<TBoxMesh>(); };
    TTerrain* terrain = TerrainWithGrid(0, 0, 32, 32);
    TMap* grid = terrain->Grid(0);
    auto* node = new TBoxNode(3, 3, 28, 28);
    // The mark, and MeshBuilt below, start as set so that the refresh clearing them can be seen.
    node->LairMark = 1;
    grid->NavMesh->Items.push_back(node);
    grid->MeshBuilt = 1;
    grid->CellAddress(1, 1)->CellType = kCellVoid;
    // The void cell starts with the wrong flags: the refresh must take away passable and set
    // blocked. The ground cell at (2, 2) starts with both bits and must lose both.
    grid->CellAddress(1, 1)->CellFlags = kCellPassable;
    grid->CellAddress(2, 2)->CellFlags = kCellBlocked | kCellPassable;
    auto* first = Add<TEventThing>(map);
    auto* removed = Add<TEventThing>(map);
    removed->Removed = 1;
    auto* wall = Add<TMarkingThing>(map);
    // The wall is placed but never attached to a region. Marking works from the thing's grid cell,
    // so it does not depend on the region lists.
    PlaceAt(wall, 7, 7);

    // Nothing requested: no events.
    terrain->Update();
    EXPECT_TRUE(first->Events.empty());

    terrain->Invalidate(2, 0, 0);
    terrain->Update();
    EXPECT_EQ(grid->CellAddress(1, 1)->CellFlags, kCellBlocked);
    EXPECT_EQ(grid->CellAddress(2, 2)->CellFlags, 0u);
    // This bit comes from the wall's answer to the event. The refresh must therefore reset the
    // flags before it sends the event, or the mark would be wiped again.
    EXPECT_EQ(grid->CellAddress(7, 7)->CellFlags, kCellBlocked);
    EXPECT_EQ(grid->MeshBuilt, 0);
    EXPECT_EQ(grid->RefreshBlocking, 0);
    EXPECT_EQ(grid->RefreshDoors, 0);
    EXPECT_EQ(node->LairMark, 0);
    // A blocking refresh also sends the door event, after its own, so one request for blocking
    // brings 5 and then 6.
    EXPECT_EQ(first->Events, (std::vector<std::pair<std::int32_t, std::int32_t>>{{5, 0}, {6, 0}}));
    EXPECT_TRUE(removed->Events.empty());
    EXPECT_EQ(wall->Events, (std::vector<std::int32_t>{5, 6}));

    // Doors only: the passable bit goes, the blocking bit stays, event 6.
    first->Events.clear();
    // Set again because the blocking refresh cleared it. A door refresh must leave the mesh as it
    // is.
    grid->MeshBuilt = 1;
    grid->CellAddress(7, 7)->CellFlags |= kCellPassable;
    terrain->Invalidate(1, 7, 7);
    terrain->Update();
    EXPECT_EQ(grid->CellAddress(7, 7)->CellFlags, kCellBlocked);
    EXPECT_EQ(grid->MeshBuilt, 1);
    EXPECT_EQ(first->Events, (std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 0}}));
}

TEST_F(TerrainQueryTest, InvalidationActsOnEveryGridByFlag) {
    CreateNavigationMesh = [](TMap*) -> std::unique_ptr<TBaseNavigationMesh> { return std::make_unique<TBoxMesh>(); };
    TTerrain* terrain = TerrainWithGrid(0, 0, 64, 64);
    terrain->AddMap(32, 32);
    // Puts every state into the opposite of what invalidation leaves behind, so each case shows
    // exactly which states its flag touches. The node is added only once per grid and its mark is
    // set again on later passes.
    auto reset = [&] {
        for (int i = 0; i < terrain->GridCount(); ++i) {
            TMap* g = terrain->Grid(i);
            g->RefreshDoors = g->RefreshBlocking = 0;
            g->MeshBuilt = 1;
            if (g->NavMesh->Items.empty()) g->NavMesh->Items.push_back(new TBoxNode(0, 0, 1, 1));
            g->NavMesh->Items[0]->SearchMark = 1;
            for (TBaseTerrainRegion* r : g->Regions->Items) r->CellsListValid = r->GridListValid = r->ThingsListValid = 1;
        }
        // No count can be negative, so -7 tells "not culled" apart from a fresh count.
        terrain->VisibleRegionCount = -7;
    };
    struct Case {
        std::int32_t flags;
        bool doors, blocking, marksCleared, meshStale, listsStale, culled;
    };
    // Each flag is one bit: 1 doors, 2 blocking, 4 search marks, 8 mesh, 16 cell and grid lists,
    // 32 culling. The last case, 63, is their sum and must do everything together.
    for (const Case& c : {Case{1, true, false, false, false, false, false}, {2, false, true, false, false, false, false},
                          {4, false, false, true, false, false, false}, {8, false, false, false, true, false, false},
                          {16, false, false, false, false, true, false}, {32, false, false, false, false, false, true},
                          {63, true, true, true, true, true, true}}) {
        reset();
        // Cell (5, 5) lies in just one region of the 64 by 64 grid, yet the lists of all its
        // regions are expected to become stale, so the position does not narrow these flags.
        terrain->Invalidate(c.flags, 5, 5);
        for (int i = 0; i < terrain->GridCount(); ++i) {
            TMap* g = terrain->Grid(i);
            EXPECT_EQ(g->RefreshDoors, c.doors ? 1 : 0) << c.flags;
            EXPECT_EQ(g->RefreshBlocking, c.blocking ? 1 : 0) << c.flags;
            EXPECT_EQ(g->NavMesh->Items[0]->SearchMark, c.marksCleared ? 0 : 1) << c.flags;
            EXPECT_EQ(g->MeshBuilt, c.meshStale ? 0 : 1) << c.flags;
            for (TBaseTerrainRegion* r : g->Regions->Items) {
                EXPECT_EQ(r->CellsListValid, c.listsStale ? 0 : 1) << c.flags;
                EXPECT_EQ(r->GridListValid, c.listsStale ? 0 : 1) << c.flags;
                // The things' lists are kept: only things entering or leaving
                // a region make them stale.
                EXPECT_EQ(r->ThingsListValid, 1) << c.flags;
            }
        }
        // No camera: every region passes culling.
        EXPECT_EQ(terrain->VisibleRegionCount, c.culled ? 5 : -7) << c.flags;
    }
}

TEST_F(TerrainQueryTest, CommittingChangesCullsAgainAndMarksTheMapChanged) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 64, 64);
    // Cleared first, so that the 1 checked below can only come from the commit.
    map->ChangedFlag = 0;
    terrain->SetDirty();
    EXPECT_EQ(terrain->Dirty, 1);
    terrain->CommitChanges();
    EXPECT_EQ(terrain->Dirty, 0);
    EXPECT_EQ(map->ChangedFlag, 1);
    EXPECT_EQ(terrain->VisibleRegionCount, 4);
    EXPECT_EQ(terrain->Grid(0)->VisibleRegions->Count(), 4);
    terrain->SetStyle(3);
    EXPECT_EQ(terrain->TerrainStyle, 3);
}

// ============================================================================
// Fog of war
// ============================================================================

TEST_F(TerrainQueryTest, FogHidesRegionsWithoutACountingCreature) {
    // 128 by 32 cells make four regions in one row, so a region's index is simply the column
    // divided by 32.
    TTerrain* terrain = TerrainWithGrid(0, 0, 128, 32);
    TMap* grid = terrain->Grid(0);
    // Region k covers columns 32k .. 32k + 31.
    auto* keeper = Add<TMobile>(map);
    PlaceAt(keeper, 5, 5);
    auto* localOnly = Add<TMobile>(map);
    PlaceAt(localOnly, 40, 5);
    // This creature is alone in region 1, and the controlled one is alone in region 2. Each
    // region's state therefore tests one reason for not counting.
    localOnly->LocalOnly = 1;
    auto* controlled = Add<TMobile>(map);
    PlaceAt(controlled, 70, 5);
    controlled->ControlValue = 1;
    // Region 3 holds three things that must not count: one that is no creature, one with OnGround
    // 0 and one that is removed. If any of them counted, the region would stay revealed.
    auto* item = Add<Thing>(map);
    PlaceAt(item, 100, 5);
    auto* hidden = Add<TMobile>(map);
    PlaceAt(hidden, 101, 5);
    hidden->OnGround = 0;
    auto* gone = Add<TMobile>(map);
    PlaceAt(gone, 102, 5);
    gone->Removed = 1;

    // Modes 1 and 3 do not hide by creatures: the regions without a counting one stay revealed as
    // well.
    for (std::uint8_t mode : {1, 3}) {
        map->FogOfWar = mode;
        terrain->UpdateFogOfWar();
        for (TBaseTerrainRegion* r : grid->Regions->Items) EXPECT_EQ(r->Hidden, 0) << int(mode);
    }
    for (std::uint8_t mode : {2, 4}) {
        // Starts both modes from the same revealed state. Hidden then takes the mode's own number,
        // so 2 and 4 can be told apart afterwards.
        for (TBaseTerrainRegion* r : grid->Regions->Items) r->Hidden = 0;
        map->FogOfWar = mode;
        terrain->UpdateFogOfWar();
        EXPECT_EQ(grid->Region(0)->Hidden, 0) << int(mode);
        EXPECT_EQ(grid->Region(1)->Hidden, mode);
        EXPECT_EQ(grid->Region(2)->Hidden, mode);
        EXPECT_EQ(grid->Region(3)->Hidden, mode);
    }
    // The region ranges are inclusive: a creature on the first column of
    // the next region keeps both revealed.
    for (TBaseTerrainRegion* r : grid->Regions->Items) r->Hidden = 0;
    PlaceAt(keeper, 32, 5);
    // FogOfWar still holds 4 from the last pass of the loop, which is why region 2 is expected to
    // read 4.
    terrain->UpdateFogOfWar();
    EXPECT_EQ(grid->Region(0)->Hidden, 0);
    EXPECT_EQ(grid->Region(1)->Hidden, 0);
    EXPECT_EQ(grid->Region(2)->Hidden, 4);
    // A region hidden already by another mode is hidden again by this one.
    grid->Region(3)->Hidden = 2;
    terrain->UpdateFogOfWar();
    EXPECT_EQ(grid->Region(3)->Hidden, 4);
    // Turning the fog on through the map hides everything at once.
    map->SetFogOfWar(2);
    for (TBaseTerrainRegion* r : grid->Regions->Items) EXPECT_EQ(r->Hidden, 2);
}

// ============================================================================
// Things in regions
// ============================================================================

TEST_F(TerrainQueryTest, AttachedThingsFollowTheRegionTheyStandIn) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 64, 64);
    TMap* grid = terrain->Grid(0);
    auto* rock = Add<TTerrainObject>(map);
    PlaceAt(rock, 5, 5);
    TTerrainRegion* r0 = grid->Region(0);
    TTerrainRegion* r3 = grid->Region(3);
    // The list is made when the first thing is attached, so code reading it must expect null.
    EXPECT_EQ(r0->Things, nullptr);

    terrain->AttachThing(rock);
    ASSERT_NE(r0->Things, nullptr);
    EXPECT_EQ(r0->Things->Items, (std::vector<Thing*>{rock}));
    EXPECT_EQ(rock->Region, r0);
    EXPECT_EQ(rock->RegionAttached, 1);
    EXPECT_EQ(r0->ThingsListValid, 0);
    // Attaching again changes nothing.
    r0->ThingsListValid = 1;
    // The thing is already listed in this region, so the list neither gains a second entry nor
    // becomes stale.
    terrain->AttachThing(rock);
    EXPECT_EQ(r0->Things->Count(), 1);
    EXPECT_EQ(r0->ThingsListValid, 1);

    PlaceAt(rock, 40, 40);
    terrain->AttachThing(rock);
    // The old region keeps its list, now empty, so a non-null list does not mean that things are
    // present. Both leaving and entering a region make its things' list stale.
    EXPECT_EQ(r0->Things->Count(), 0);
    EXPECT_EQ(r0->ThingsListValid, 0);
    EXPECT_EQ(r3->Things->Items, (std::vector<Thing*>{rock}));
    EXPECT_EQ(rock->Region, r3);

    // Moved off every grid: out of the list, but the thing still names the
    // region it was in.
    r3->ThingsListValid = 1;
    PlaceAt(rock, 100, 100);
    terrain->AttachThing(rock);
    EXPECT_EQ(r3->Things->Count(), 0);
    EXPECT_EQ(r3->ThingsListValid, 0);
    // A non-null Region is no proof that the thing is still in that region's list: RegionAttached
    // stays 1 too, although the list is empty.
    EXPECT_EQ(rock->Region, r3);
    EXPECT_EQ(rock->RegionAttached, 1);
    // Null is accepted and ignored.
    terrain->AttachThing(nullptr);
}

TEST_F(TerrainQueryTest, ThingsOfAClassAreCountedOnTheirExactCell) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 64, 64);
    for (auto [x, y] : {std::pair{5, 5}, {5, 5}, {5, 6}}) {
        auto* rock = Add<TTerrainObject>(map);
        PlaceAt(rock, x, y);
        terrain->AttachThing(rock);
    }
    auto* mobile = Add<TMobile>(map);
    PlaceAt(mobile, 5, 5);
    terrain->AttachThing(mobile);
    // The class name is compared without regard to case. Two rocks share this cell, while the
    // mobile on it is counted only under its own class.
    EXPECT_EQ(terrain->CountThingsOfClassAt("tterrainobject", 5, 5), 2);
    EXPECT_EQ(terrain->CountThingsOfClassAt("TTERRAINOBJECT", 5, 6), 1);
    EXPECT_EQ(terrain->CountThingsOfClassAt("TMobile", 5, 5), 1);
    EXPECT_EQ(terrain->CountThingsOfClassAt("TMobile", 5, 6), 0);
    // Cell (6, 5) lies in the same region as the rocks, so the count has to compare each thing's
    // cell and not just walk the region's list.
    EXPECT_EQ(terrain->CountThingsOfClassAt("TTerrainObject", 6, 5), 0);
    // A region without a thing list counts nothing.
    EXPECT_EQ(terrain->CountThingsOfClassAt("TTerrainObject", 50, 50), 0);
}

// ============================================================================
// Pick decoding
// ============================================================================

class HighlightTest : public TerrainTest {
protected:
    // The base set-up must run first because the grids are built on the map it provides. The upper
    // grid is then made a void layer at height 1.0 above the lower grid's ground.
    void SetUp() override {
        TerrainTest::SetUp();
        terrain = TerrainWithGrid(0, 0, 32, 32);
        lower = terrain->Grid(0);
        upper = static_cast<TMap*>(terrain->AddMap(32, 32));
        for (TTerrainCell& c : upper->Cells) {
            c.CellType = kCellVoid;
            c.GroundLevel = 1.0f;
            c.Floor = 1.0f;
        }
        // The second pick pass named the lower region's cells 100 .. 1123
        // and the upper region's 1124 .. 2147.
        Name(lower->Region(0), 100);
        Name(upper->Region(0), 1124);
    }
    // Gives a region 1024 consecutive names, one for each of its 32 * 32 cells, with PickEndName
    // exclusive. Decoding looks a name up only among the regions in PickedRegions, so the region
    // has to be appended there.
    void Name(TTerrainRegion* region, std::int32_t first) {
        region->PickFirstName = first;
        region->PickEndName = first + 1024;
        terrain->TerrainHighlight().PickedRegions.Append(region);
    }
    // Names run down the rows within a column: cell (3, 4) of the region starting at 100 is 100 +
    // 3 * 32 + 4 = 200.
    static std::int32_t NameOf(std::int32_t first, std::int32_t x, std::int32_t y) { return first + x * 32 + y; }
    // Plays one pick: forget the old hits, take the new ones in order, then choose among them.
    // Reset keeps PickedRegions, so one test can pick several times.
    void Pick(std::initializer_list<std::int32_t> names) {
        TTerrainHighlight& h = terrain->TerrainHighlight();
        h.Reset();
        for (std::int32_t name : names) h.TakeHit(name);
        h.Choose();
    }

    TTerrain* terrain = nullptr;
    TMap* lower = nullptr;
    TMap* upper = nullptr;
};

TEST_F(HighlightTest, GroundUnderAVoidCellIsChosen) {
    lower->CellAddress(3, 4)->Floor = 0.2f;
    // The void hit comes first, as name 1224, and the ground hit second, as 200. Ground is
    // preferred even though the void cell is higher.
    Pick({NameOf(1124, 3, 4), NameOf(100, 3, 4)});
    const TTerrainHighlight& h = terrain->TerrainHighlight();
    EXPECT_EQ(h.HasTop, 1);
    EXPECT_EQ(h.HasBottom, 1);
    EXPECT_EQ(h.ResultColumn, 3);
    EXPECT_EQ(h.ResultRow, 4);
    EXPECT_EQ(h.ResultGrid, lower);
    EXPECT_FLOAT_EQ(h.ResultHeight, 0.251f);
    // The height of 0.2 + 0.051 = 0.251 is 2.51 tenths and comes out as 3. In the next test 1.051
    // comes out as 11 in the same way.
    EXPECT_EQ(h.ResultTenths, 3);
}

TEST_F(HighlightTest, TheHighestGroundWins) {
    // Type 0 is ground, so the upper cell at 1.0 now competes with the lower one by height.
    for (TTerrainCell& c : upper->Cells) c.CellType = 0;
    Pick({NameOf(100, 3, 4), NameOf(1124, 3, 4)});
    EXPECT_EQ(terrain->TerrainHighlight().ResultGrid, upper);
    EXPECT_EQ(terrain->TerrainHighlight().ResultTenths, 11);
    // In the other order too.
    Pick({NameOf(1124, 3, 4), NameOf(100, 3, 4)});
    EXPECT_EQ(terrain->TerrainHighlight().ResultGrid, upper);
}

TEST_F(HighlightTest, OnlyVoidCellsGiveTheLowestOfThem) {
    upper->CellAddress(7, 8)->GroundLevel = 0.5f;
    upper->CellAddress(7, 8)->Floor = 0.5f;
    // The lowest cell is the second of three hits, so choosing simply the first or the last would
    // fail.
    Pick({NameOf(1124, 9, 9), NameOf(1124, 7, 8), NameOf(1124, 1, 1)});
    const TTerrainHighlight& h = terrain->TerrainHighlight();
    // HasTop stays 0 without a ground hit, while HasBottom records the void ones. The result is
    // then 0.5 + 0.051 = 0.551, which gives 6 tenths.
    EXPECT_EQ(h.HasTop, 0);
    EXPECT_EQ(h.HasBottom, 1);
    EXPECT_EQ(h.ResultColumn, 7);
    EXPECT_EQ(h.ResultRow, 8);
    EXPECT_EQ(h.ResultTenths, 6);
    EXPECT_EQ(h.ResultGrid, upper);
}

TEST_F(HighlightTest, NamesOutsideEveryRegionLeaveTheLastCell) {
    Pick({NameOf(100, 2, 3)});
    ASSERT_EQ(terrain->TerrainHighlight().ResultColumn, 2);
    // 99 is one below the first range, and 2148 = 1124 + 1024 is the exclusive end of the second.
    // The other two are far outside.
    Pick({99, 2148, -5, INT32_MAX});
    const TTerrainHighlight& h = terrain->TerrainHighlight();
    EXPECT_EQ(h.HasTop, 0);
    EXPECT_EQ(h.HasBottom, 0);
    EXPECT_EQ(h.ResultGrid, nullptr);
    EXPECT_EQ(h.ResultTenths, 0);
    // The cell itself stays where it was.
    EXPECT_EQ(h.ResultColumn, 2);
    EXPECT_EQ(h.ResultRow, 3);
}

TEST_F(HighlightTest, ARegionOfNoGridIsPassedOver) {
    // This map belongs to no terrain. Its region claims the same names as the lower grid's and is
    // listed first, so decoding meets it first and must go on to the next region.
    TMap stray(32, 32);
    TTerrainHighlight& h = terrain->TerrainHighlight();
    h.PickedRegions.Clear();
    stray.Region(0)->PickFirstName = 100;
    stray.Region(0)->PickEndName = 1124;
    h.PickedRegions.Append(stray.Region(0));
    Name(lower->Region(0), 100);
    Pick({NameOf(100, 6, 7)});
    EXPECT_EQ(h.ResultGrid, lower);
    EXPECT_EQ(h.ResultColumn, 6);
    EXPECT_EQ(h.ResultRow, 7);
}

// ============================================================================
// Cursor marker
// ============================================================================

TEST_F(TerrainQueryTest, MarkerCellsFollowTheMode) {
    TTerrain* terrain = TerrainWithGrid(-32, -32, 64, 64);
    // The marker is centred on the last pick result, which is written here directly instead of
    // running a pick.
    terrain->Highlight->ResultColumn = 5;
    terrain->Highlight->ResultRow = 6;
    auto cells = [&](std::uint8_t mode, std::int32_t radius) {
        terrain->MarkerMode = mode;
        terrain->MarkerRadius = radius;
        return terrain->MarkerCells();
    };
    EXPECT_TRUE(cells(1, -1).empty());
    // Radius 0 is the picked cell alone, and radius r is a square of 2r + 1 cells a side. A
    // negative radius switches the marker off in this mode.
    EXPECT_EQ(cells(1, 0), (std::vector<TGridCell>{{5, 6}}));
    EXPECT_EQ(cells(1, 1), (std::vector<TGridCell>{{4, 5}, {4, 6}, {4, 7}, {5, 5}, {5, 6}, {5, 7}, {6, 5}, {6, 6}, {6, 7}}));
    EXPECT_TRUE(cells(0, 3).empty());
    EXPECT_TRUE(cells(3, 3).empty());

    // The rectangle, given in any corner order.
    terrain->MarkerRect[0] = 7;
    terrain->MarkerRect[1] = 9;
    terrain->MarkerRect[2] = 5;
    terrain->MarkerRect[3] = 8;
    EXPECT_EQ(cells(2, -1), (std::vector<TGridCell>{{5, 8}, {5, 9}, {6, 8}, {6, 9}, {7, 8}, {7, 9}}));

    // The square and one cell toward the angle, one step beyond the radius.
    terrain->MarkerAngle = 0;
    std::vector<TGridCell> pointer = cells(4, 2);
    // Radius 2 gives 5 * 5 = 25 cells plus the pointer, which comes last. At angle 0 its column is
    // 5 + 2 + 1 = 8, and the row stays 6.
    ASSERT_EQ(pointer.size(), 26u);
    EXPECT_EQ(pointer.back(), (TGridCell{8, 6}));
    terrain->MarkerAngle = 90;
    pointer = cells(4, 2);
    // The cosine of 90 degrees may come out as a tiny non-zero value, whose sign alone would shift
    // the pointer by one column. The expected cell is therefore worked out from the same function.
    const float c = vn3d::CosDeg(90);
    const std::int32_t sx = c > 0 ? 1 : (c < 0 ? -1 : 0);
    EXPECT_EQ(pointer.back(), (TGridCell{5 + static_cast<std::int32_t>(std::nearbyint(2.0 * c)) + sx, 9}));
    terrain->MarkerAngle = 180;
    EXPECT_EQ(cells(4, 2).back(), (TGridCell{2, 6 + static_cast<std::int32_t>(std::nearbyint(2.0 * vn3d::SinDeg(180))) +
                                                  (vn3d::SinDeg(180) > 0 ? 1 : (vn3d::SinDeg(180) < 0 ? -1 : 0))}));

    // However large the radius, only cells of the grids are listed.
    EXPECT_EQ(cells(1, 1 << 30).size(), 64u * 64u);
    // Adding the radius to this centre leaves the 32-bit range. The result must still be empty,
    // not cells reached by wrapping round.
    terrain->Highlight->ResultColumn = INT32_MAX;
    EXPECT_TRUE(cells(1, 2).empty());
}

// ============================================================================
// Ground models
// ============================================================================

TEST_F(TerrainQueryTest, MissingGroundModelsLeaveTheCellsUntextured) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 32, 32);
    EXPECT_EQ(terrain->GroundModel(0), nullptr);
    EXPECT_EQ(terrain->GroundTexture(0), nullptr);
    // The grid keeps the requested style even when its model cannot be loaded.
    terrain->Grid(0)->SetStyle(1);
    EXPECT_EQ(terrain->Grid(0)->Style, 1);
    EXPECT_EQ(terrain->GroundModel(1), nullptr);
    EXPECT_EQ(terrain->GroundTexture(1), nullptr);
    // A file that is not a model reads as no model.
    std::filesystem::create_directories(program / "Models" / "Terrain");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // SetStyle tries to read it.
    std::ofstream(program / "Models" / "Terrain" / "Terrain_Blasted.cgm") << "not a model";
    terrain->Grid(0)->SetStyle(1);
    EXPECT_EQ(terrain->GroundModel(1), nullptr);
}

TEST_F(TerrainQueryTest, GroundModelsAreLoadedIntoTheMapsTextureTable) {
    // Written before the grid is made, because style 0's model is expected to be there without any
    // SetStyle call. The odd case of the path checks that the lookup does not depend on it.
    WriteGroundModel("models\\TERRAIN\\terrain_MAIN.cgm");
    TTerrain* terrain = TerrainWithGrid(0, 0, 32, 32);
    ASSERT_NE(terrain->GroundModel(0), nullptr);
    vn3d::TBaseTextureClass* main = terrain->GroundTexture(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Table, map->TextureTable.get());
    // Style 1 is loaded on first use only; without its file style 0's
    // texture stands in.
    EXPECT_EQ(terrain->GroundModel(1), nullptr);
    EXPECT_EQ(terrain->GroundTexture(1), main);
    WriteGroundModel("Models\\Terrain\\Terrain_Blasted.cgm");
    // A file appearing on disk changes nothing by itself. It is the grid's SetStyle call below
    // that loads it.
    EXPECT_EQ(terrain->GroundModel(1), nullptr);
    terrain->Grid(0)->SetStyle(1);
    ASSERT_NE(terrain->GroundModel(1), nullptr);
    EXPECT_NE(terrain->GroundTexture(1), main);
    // Other styles load nothing and draw with style 0's texture.
    terrain->Grid(0)->SetStyle(7);
    EXPECT_EQ(terrain->Grid(0)->Style, 7);
    EXPECT_EQ(terrain->GroundModel(7), nullptr);
    EXPECT_EQ(terrain->GroundTexture(7), main);
    // An index below zero is no error and falls back to style 0's texture as well.
    EXPECT_EQ(terrain->GroundTexture(-1), main);
}

// ============================================================================
// The unit
// ============================================================================

std::vector<std::string> gHookLog;

// Logs whether the world already has a terrain when this hook runs, which reveals its place in the
// chain.
void EarlierHook(TWorld* m) { gHookLog.push_back(m->Terrain ? "earlier:terrain" : "earlier:none"); }

TEST_F(TerrainQueryTest, TheHookGivesEveryMapATerrainAndStartsTheThread) {
    gHookLog.clear();
    // Chained before the unit is installed, so that the unit's hook has an earlier one to keep and
    // call.
    ChainWorldCreated(&EarlierHook);
    InitTerrainUnit();
    // Installing twice keeps one link in the chain.
    InitTerrainUnit();
    // Installing the hook does not start the thread; it is running once a world has been made.
    EXPECT_FALSE(TerrainThreadRunning());
    TWorld* m = Root->NewWorld(255, 100);
    ASSERT_NE(dynamic_cast<TTerrain*>(m->Terrain.get()), nullptr);
    EXPECT_EQ(m->UnitName, "uTerrain");
    EXPECT_EQ(static_cast<TTerrain*>(m->Terrain.get())->Grid(0)->MinX(), -127);
    // The default world made first gets a terrain without grids.
    ASSERT_NE(Root->DefaultWorld->Terrain, nullptr);
    EXPECT_EQ(Root->DefaultWorld->Terrain->Maps->Count(), 0);
    // The earlier hook ran first, once per map.
    EXPECT_EQ(gHookLog, (std::vector<std::string>{"earlier:none", "earlier:none"}));
    EXPECT_TRUE(TerrainThreadRunning());
    // Stops the thread that the first world started, so it does not run on into later tests.
    FinalizeTerrainUnit();
    EXPECT_FALSE(TerrainThreadRunning());
}

}  // namespace
}  // namespace zarvo::testing
