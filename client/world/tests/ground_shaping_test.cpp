// Ground shaping: digging and raising with their spreading, the two
// relaxation steps of a region, and the terrain thread (waited on through
// the root's events, never by sleeping).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

#include "client/world/ground_shaping.h"
#include "client/world/startup_services.h"
#include "client/world/terrain.h"
#include "client/world/tests/terrain_test_support.h"
#include "client/world/world_lock.h"
#include "platform/event.h"
#include "platform/testing/test_threads.h"

namespace zarvo::testing {
namespace {

// Long enough for any relaxation on a loaded machine; a test that needs it
// has failed.
constexpr int kWaitLimitMs = 30000;

class GroundShapingTest : public TerrainTest {
protected:
    // A 96 x 64 grid from (0, 0): regions at columns 0, 32, 64 and rows 0, 32.
    void SetUp() override {
        TerrainTest::SetUp();
        terrain = TerrainWithGrid(0, 0, 96, 64);
        grid = terrain->Grid(0);
    }
    TTerrainCell& C(std::int32_t x, std::int32_t y) { return *grid->CellAddress(x, y); }
    std::vector<int> PendingRegions() const {
        std::vector<int> pending;
        for (int i = 0; i < grid->Regions->Count(); ++i)
            if (grid->Region(i)->PendingRelax) pending.push_back(i);
        return pending;
    }
    void ClearPending() {
        for (TBaseTerrainRegion* r : grid->Regions->Items) static_cast<TTerrainRegion*>(r)->PendingRelax = 0;
    }

    TTerrain* terrain = nullptr;
    TMap* grid = nullptr;
};

TEST(RoundToTenth, RoundsHalfToEven) {
    struct Case {
        float v, tenth;
    };
    // 0.25, 0.75 and -0.25 are exact halves; 0.05 as a float lies a little
    // above one.
    for (auto [v, tenth] : {Case{0.04f, 0.0f}, {0.05f, 0.1f}, {0.25f, 0.2f}, {0.75f, 0.8f}, {-0.25f, -0.2f},
                            {0.26f, 0.3f}, {-0.04f, 0.0f}, {-0.16f, -0.2f}, {1.0f, 1.0f}, {-2.34f, -2.3f}}) {
        EXPECT_FLOAT_EQ(RoundToTenth(v), tenth) << v;
    }
}

// ============================================================================
// Digging and raising
// ============================================================================

TEST_F(GroundShapingTest, DiggingRoundsToATenthFirst) {
    C(10, 10).GroundLevel = 0.04f;
    terrain->Dig(10, 10);
    EXPECT_FLOAT_EQ(C(10, 10).GroundLevel, -0.1f);
    for (float corner : C(10, 10).Corners) EXPECT_FLOAT_EQ(corner, -0.1f);
    C(20, 20).GroundLevel = 0.04f;
    terrain->Raise(20, 20);
    EXPECT_FLOAT_EQ(C(20, 20).GroundLevel, 0.1f);
    for (float corner : C(20, 20).Corners) EXPECT_FLOAT_EQ(corner, 0.1f);
}

TEST_F(GroundShapingTest, RepeatedDiggingTerracesTheNeighbours) {
    for (int i = 0; i < 3; ++i) terrain->Dig(16, 16);
    // No step between 4-neighbours is above 0.1: the pit is a stepped cone.
    for (std::int32_t x = 10; x <= 22; ++x) {
        for (std::int32_t y = 10; y <= 22; ++y) {
            const int steps = std::abs(x - 16) + std::abs(y - 16);
            const float expected = steps >= 3 ? 0.0f : -0.1f * static_cast<float>(3 - steps);
            EXPECT_NEAR(C(x, y).GroundLevel, expected, 1e-5) << x << "," << y;
        }
    }
    // Only the dug cell's corners follow its level; the others wait for
    // relaxation.
    EXPECT_EQ(C(17, 16).Corners[0], 0.0f);
    EXPECT_EQ(PendingRegions(), (std::vector<int>{0}));
    // The wake-up was asked for.
    EXPECT_TRUE(Root->TerrainWakeEvent.IsSet());
}

TEST_F(GroundShapingTest, OnlyHigherNeighboursAreVisited) {
    // The dug cell (33, 5) stands alone on ground one unit lower; only its
    // neighbour (32, 5) may be higher. That neighbour is found in region 0
    // (region ranges include the next region's first column), so a request
    // for region 0 tells that it was visited.
    struct Case {
        float neighbour;
        bool visited;
    };
    for (auto [neighbour, visited] : {Case{0.5f, true}, {0.0f, true}, {-0.1f, false}, {-0.5f, false}}) {
        ClearPending();
        for (TTerrainCell& c : grid->Cells) c.GroundLevel = -1.0f;
        C(33, 5).GroundLevel = 0.0f;
        C(32, 5).GroundLevel = neighbour;
        terrain->Dig(33, 5);
        EXPECT_EQ(PendingRegions(), visited ? std::vector<int>{0} : std::vector<int>{}) << neighbour;
        // A visited neighbour ends at most one step above the dug cell.
        if (visited)
            EXPECT_NEAR(C(32, 5).GroundLevel, 0.0f, 1e-6) << neighbour;
        else
            EXPECT_EQ(C(32, 5).GroundLevel, neighbour);
    }
    // Raising mirrors it.
    for (auto [neighbour, visited] : {Case{-0.5f, true}, {0.0f, true}, {0.1f, false}, {0.4f, false}}) {
        ClearPending();
        for (TTerrainCell& c : grid->Cells) c.GroundLevel = 1.0f;
        C(33, 5).GroundLevel = 0.0f;
        C(32, 5).GroundLevel = neighbour;
        terrain->Raise(33, 5);
        EXPECT_EQ(PendingRegions(), visited ? std::vector<int>{0} : std::vector<int>{}) << neighbour;
        if (visited)
            EXPECT_NEAR(C(32, 5).GroundLevel, 0.0f, 1e-6) << neighbour;
        else
            EXPECT_EQ(C(32, 5).GroundLevel, neighbour);
    }
}

TEST_F(GroundShapingTest, EditsOutsideEveryGridDoNothing) {
    Root->TerrainWakeEvent.Reset();
    terrain->Dig(-1, 0);
    terrain->Raise(96, 0);
    terrain->Dig(INT32_MIN, INT32_MAX);
    EXPECT_TRUE(PendingRegions().empty());
    EXPECT_FALSE(Root->TerrainWakeEvent.IsSet());
    for (const TTerrainCell& c : grid->Cells) EXPECT_EQ(c.GroundLevel, 0.0f);
}

TEST(GroundSpreading, AConeIsLoweredAlongEveryRisingPath) {
    // A cone rising 0.2 per step around its apex: every cell can be reached
    // along very many rising paths. The dig lowers each to 0.1 per step.
    TTerrain terrain(nullptr);
    TMap& grid = *static_cast<TMap*>(terrain.AddMap(200, 200));
    grid.OriginX = -100;
    grid.OriginY = -100;
    for (std::int32_t x = -100; x < 100; ++x)
        for (std::int32_t y = -100; y < 100; ++y)
            grid.CellAddress(x, y)->GroundLevel = 0.2f * static_cast<float>(std::abs(x) + std::abs(y));
    terrain.Dig(0, 0);
    for (std::int32_t x = -100; x < 100; x += 7) {
        for (std::int32_t y = -100; y < 100; y += 3) {
            const float expected = -0.1f + 0.1f * static_cast<float>(std::abs(x) + std::abs(y));
            ASSERT_NEAR(grid.CellAddress(x, y)->GroundLevel, expected, 1e-3) << x << "," << y;
        }
    }
    // Every region was asked to relax.
    for (TBaseTerrainRegion* r : grid.Regions->Items) EXPECT_EQ(static_cast<TTerrainRegion*>(r)->PendingRelax, 2);
}

TEST(GroundSpreading, ALongSlopeDoesNotExhaustTheStack) {
    // One row of 1024 cells rising 0.2 per column, walked end to end.
    TTerrain terrain(nullptr);
    TMap& grid = *static_cast<TMap*>(terrain.AddMap(1024, 1));
    for (std::int32_t x = 0; x < 1024; ++x) grid.CellAddress(x, 0)->GroundLevel = 0.2f * static_cast<float>(x);
    terrain.Dig(0, 0);
    EXPECT_NEAR(grid.CellAddress(1023, 0)->GroundLevel, 102.2f, 1e-2);
}

// ============================================================================
// Relaxation step
// ============================================================================

TEST_F(GroundShapingTest, TheFirstStepFlattensEachCellToItsLevelAndLift) {
    TTerrainRegion* region = grid->Region(0);
    struct Case {
        std::int32_t x;
        float level, lift, corners;
    };
    const Case cases[] = {{5, 0.2f, 0.5f, 0.7f}, {6, 0.6f, 0.5f, 0.6f}, {7, 0.3f, -1.0f, 0.3f}, {8, -0.4f, 0.0f, -0.4f}};
    for (const Case& c : cases) {
        C(c.x, 5).GroundLevel = c.level;
        C(c.x, 5).Lift = c.lift;
        C(c.x, 5).Floor = 9.0f;
    }
    region->CellsListValid = 1;
    region->PendingRelax = 2;
    region->RelaxStep();
    EXPECT_EQ(region->PendingRelax, 1);
    for (const Case& c : cases) {
        for (float corner : C(c.x, 5).Corners) EXPECT_FLOAT_EQ(corner, c.corners) << c.x;
        // Floors and lists wait for the second step.
        EXPECT_EQ(C(c.x, 5).Floor, 9.0f);
    }
    EXPECT_EQ(region->CellsListValid, 1);
}

TEST_F(GroundShapingTest, TheSecondStepSharesCornersAndComputesFloors) {
    TTerrainRegion* region = grid->Region(0);
    // One cell raised by a step on flat ground, lifts cleared so only the
    // sharing shapes the corners.
    for (TTerrainCell& c : grid->Cells) c.Lift = -1.0f;
    C(10, 10).GroundLevel = 0.1f;
    region->PendingRelax = 2;
    region->CellsListValid = region->GridListValid = 1;
    region->RelaxStep();
    region->RelaxStep();
    EXPECT_EQ(region->PendingRelax, 0);
    // The raised cell keeps its corners; each neighbour takes the corners
    // it shares with it: a pyramid.
    EXPECT_FLOAT_EQ(C(10, 10).Floor, 0.1f);
    for (auto [x, y] : {std::pair{11, 10}, {9, 10}, {10, 11}, {10, 9}}) {
        EXPECT_FLOAT_EQ(C(x, y).Floor, 0.05f) << x << "," << y;
        EXPECT_EQ(C(x, y).CellType, 9) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{11, 11}, {9, 9}, {9, 11}, {11, 9}}) {
        EXPECT_FLOAT_EQ(C(x, y).Floor, 0.025f) << x << "," << y;
        EXPECT_EQ(C(x, y).CellType, 9) << x << "," << y;
    }
    EXPECT_FLOAT_EQ(C(11, 10).Corners[0], 0.1f);
    EXPECT_FLOAT_EQ(C(11, 10).Corners[3], 0.1f);
    EXPECT_FLOAT_EQ(C(11, 10).Corners[1], 0.0f);
    EXPECT_FLOAT_EQ(C(9, 9).Corners[2], 0.1f);
    EXPECT_FLOAT_EQ(C(9, 9).Corners[0], 0.0f);
    // Flat cells face straight up and stay plain.
    EXPECT_EQ(C(10, 10).CellType, 0);
    EXPECT_FLOAT_EQ(C(10, 10).Normal[1], 1.0f);
    EXPECT_EQ(C(20, 20).CellType, 0);
    EXPECT_FLOAT_EQ(C(20, 20).Normal[1], 1.0f);
    // A steep cell's normal is a unit vector leaning away from the rise.
    const float* n = C(11, 10).Normal;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5);
    EXPECT_GT(n[0], 0.0f);
    EXPECT_LT(n[1], 0.95f);
    // The lists are recorded again at the next draw.
    EXPECT_EQ(region->CellsListValid, 0);
    EXPECT_EQ(region->GridListValid, 0);
}

TEST_F(GroundShapingTest, LiftedCellsRaiseTheCornersTheyShare) {
    TTerrainRegion* region = grid->Region(0);
    for (TTerrainCell& c : grid->Cells) c.Lift = -1.0f;
    // A lifted cell (a block standing on the ground) pulls up the corners
    // of its lower neighbours.
    C(10, 10).Lift = 0.3f;
    region->PendingRelax = 2;
    region->RelaxStep();
    for (float corner : C(10, 10).Corners) EXPECT_FLOAT_EQ(corner, 0.3f);
    region->RelaxStep();
    EXPECT_FLOAT_EQ(C(11, 10).Corners[0], 0.3f);
    EXPECT_FLOAT_EQ(C(11, 10).Corners[3], 0.3f);
    EXPECT_FLOAT_EQ(C(9, 11).Corners[1], 0.3f);
    EXPECT_FLOAT_EQ(C(12, 10).Corners[0], 0.0f);
}

TEST_F(GroundShapingTest, CraterRingsGrowFromTheCentre) {
    TTerrainRegion* region = grid->Region(0);
    for (TTerrainCell& c : grid->Cells) c.Lift = -1.0f;
    // Three crater-centre cells above (10, 10): it becomes the inner ring.
    for (std::int32_t x : {9, 10, 11}) C(x, 11).CellType = 4;
    // Five around (20, 20): not the inner ring, but the middle one.
    for (auto [x, y] : {std::pair{19, 21}, {20, 21}, {21, 21}, {19, 20}, {21, 20}}) C(x, y).CellType = 4;
    // Three around (10, 20), but under water: no inner ring either.
    for (std::int32_t x : {9, 10, 11}) C(x, 21).CellType = 4;
    C(10, 20).WaterLevel = -10.0f;
    region->PendingRelax = 1;
    region->RelaxStep();
    EXPECT_EQ(C(10, 10).CellType, 3);
    EXPECT_EQ(C(20, 20).CellType, 2);
    EXPECT_EQ(C(10, 20).CellType, 2);
    // Rings only grow inside the range kept clear of the region's edges.
    EXPECT_EQ(region->PendingRelax, 0);
}

TEST_F(GroundShapingTest, TheOutermostCellsOfAGridAreNeverRelaxed) {
    TTerrainRegion* region = grid->Region(0);
    for (TTerrainCell& c : grid->Cells) {
        c.GroundLevel = 0.5f;
        c.Lift = -1.0f;
    }
    region->PendingRelax = 2;
    region->RelaxStep();
    EXPECT_EQ(C(1, 10).Corners[0], 0.0f);
    EXPECT_EQ(C(10, 1).Corners[0], 0.0f);
    EXPECT_FLOAT_EQ(C(2, 2).Corners[0], 0.5f);
    EXPECT_FLOAT_EQ(C(31, 31).Corners[0], 0.5f);
    // The region's far edge borders another region, so it is relaxed.
    EXPECT_FLOAT_EQ(C(31, 10).Corners[0], 0.5f);
    // At the grid's far edge two columns are left out.
    TTerrainRegion* last = grid->Region(5);
    last->PendingRelax = 2;
    last->RelaxStep();
    EXPECT_FLOAT_EQ(C(93, 40).Corners[0], 0.5f);
    EXPECT_EQ(C(94, 40).Corners[0], 0.0f);
    EXPECT_EQ(C(80, 62).Corners[0], 0.0f);
}

// A received map is smoothed on the dispatcher's thread: RelaxAllNow gives
// every region both of its steps before it returns, in the order of a
// wake-up of the terrain thread (every region flattened before any shares
// its corners), and leaves the thread nothing to do.
TEST_F(GroundShapingTest, RelaxAllNowRunsAWakeUpsStepsBeforeItReturns) {
    // Received cells, each flat at its own level: bumps, a lifted ledge and
    // a crater's centre, across the regions' borders.
    auto receive = [](TMap& g) {
        for (std::int32_t x = 0; x < 96; ++x)
            for (std::int32_t y = 0; y < 64; ++y) {
                TTerrainCell& c = *g.CellAddress(x, y);
                c.GroundLevel = 0.1f * static_cast<float>((x * 7 + y * 3) % 5);
                c.Lift = x >= 30 && x <= 34 && y == 20 ? 0.5f : -1.0f;
                c.CellType = std::abs(x - 40) + std::abs(y - 31) <= 1 ? 4 : 0;
                for (float& corner : c.Corners) corner = c.GroundLevel;
            }
    };
    receive(*grid);
    TTerrain reference(nullptr);
    auto& expected = *static_cast<TMap*>(reference.AddMap(96, 64));
    receive(expected);
    for (int pass = 0; pass < 2; ++pass)
        for (TBaseTerrainRegion* r : expected.Regions->Items) {
            auto* region = static_cast<TTerrainRegion*>(r);
            if (pass == 0) region->PendingRelax = 2;
            region->RelaxStep();
        }

    Root->TerrainWakeEvent.Reset();
    terrain->RelaxAllNow();
    EXPECT_FALSE(Root->TerrainWakeEvent.IsSet());
    EXPECT_TRUE(PendingRegions().empty());
    int differing = 0;
    for (std::size_t i = 0; i < grid->Cells.size(); ++i) {
        const TTerrainCell& got = grid->Cells[i];
        const TTerrainCell& want = expected.Cells[i];
        const bool same = std::equal(std::begin(got.Corners), std::end(got.Corners), std::begin(want.Corners)) &&
                          got.Floor == want.Floor && got.CellType == want.CellType &&
                          std::equal(std::begin(got.Normal), std::end(got.Normal), std::begin(want.Normal));
        if (!same) ++differing;
    }
    EXPECT_EQ(differing, 0);
    // Smoothed: neighbours at different levels meet at their shared corners.
    ASSERT_NE(C(10, 10).GroundLevel, C(11, 10).GroundLevel);
    EXPECT_EQ(C(10, 10).Corners[1], C(11, 10).Corners[0]);
    EXPECT_EQ(C(10, 10).Corners[2], C(11, 10).Corners[3]);
}

// ============================================================================
// Terrain thread
// ============================================================================

class TerrainThreadTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        InitTerrainUnit();
        map = Root->NewWorld(96, 64);
        terrain = static_cast<TTerrain*>(map->Terrain.get());
        grid = terrain->Grid(0);
        ASSERT_TRUE(TerrainThreadRunning());
        ASSERT_TRUE(Root->TerrainIdleEvent.IsSet());
    }
    // Runs an edit and waits for the thread's pass that it woke.
    template <class Edit>
    bool EditAndWait(Edit edit) {
        Root->TerrainIdleEvent.Reset();
        edit();
        return Root->TerrainIdleEvent.Wait(kWaitLimitMs);
    }

    TTerrain* terrain = nullptr;
    TMap* grid = nullptr;
};

TEST_F(TerrainThreadTest, RelaxAllSmoothsEveryRegionInOneWakeUp) {
    for (TTerrainCell& c : grid->Cells) c.Lift = -1.0f;
    // The map's grid starts at (-48, -32); (0, 10) and its neighbours lie
    // inside one region.
    grid->CellAddress(0, 10)->GroundLevel = 0.1f;
    for (TBaseTerrainRegion* r : grid->Regions->Items) r->CellsListValid = 1;
    ASSERT_TRUE(EditAndWait([&] { terrain->RelaxAll(); }));
    TWorldLockGuard lock(WorldLock());
    for (TBaseTerrainRegion* r : grid->Regions->Items) {
        EXPECT_EQ(static_cast<TTerrainRegion*>(r)->PendingRelax, 0);
        EXPECT_EQ(r->CellsListValid, 0);
    }
    EXPECT_FLOAT_EQ(grid->CellAddress(0, 10)->Floor, 0.1f);
    EXPECT_FLOAT_EQ(grid->CellAddress(1, 10)->Floor, 0.05f);
    EXPECT_FLOAT_EQ(grid->CellAddress(-1, 9)->Floor, 0.025f);
}

TEST_F(TerrainThreadTest, ARegionWithOneStepLeftIsOnlySmoothed) {
    for (TTerrainCell& c : grid->Cells) c.Lift = -1.0f;
    TTerrainRegion* region = grid->Region(0);
    {
        TWorldLockGuard lock(WorldLock());
        // Levels changed after the flattening step: the smoothing step alone
        // shares the old corners and recomputes floors from them.
        grid->CellAddress(-40, -20)->GroundLevel = 0.4f;
        region->PendingRelax = 1;
    }
    ASSERT_TRUE(EditAndWait([&] { Root->TerrainWakeEvent.Set(); }));
    TWorldLockGuard lock(WorldLock());
    EXPECT_EQ(region->PendingRelax, 0);
    EXPECT_FLOAT_EQ(grid->CellAddress(-40, -20)->Corners[0], 0.0f);
    EXPECT_FLOAT_EQ(grid->CellAddress(-40, -20)->Floor, 0.0f);
}

TEST_F(TerrainThreadTest, ADugCellIsRelaxedByTheThread) {
    ASSERT_TRUE(EditAndWait([&] { terrain->Dig(5, 5); }));
    ASSERT_TRUE(EditAndWait([&] { terrain->Dig(5, 5); }));
    TWorldLockGuard lock(WorldLock());
    for (TBaseTerrainRegion* r : grid->Regions->Items) EXPECT_EQ(static_cast<TTerrainRegion*>(r)->PendingRelax, 0);
    EXPECT_FLOAT_EQ(grid->CellAddress(5, 5)->GroundLevel, -0.2f);
    // Floors now follow the relaxed corners: the pit's neighbours lie
    // between the pit and the ground around.
    const float floor = grid->CellAddress(6, 5)->Floor;
    EXPECT_LT(floor, 0.0f);
    EXPECT_GT(floor, -0.2f);
}

TEST_F(TerrainThreadTest, ShapingRunsAlongsideTheMotionThreadsUpdates) {
    // Another thread refreshes passability and fog of war the whole time,
    // as the motion thread does, while the ground is edited and relaxed.
    map->FogOfWar = 2;
    auto* walker = NewThing<TMobile>();
    walker->AutoPlace = 0;
    map->AddThing(walker);
    std::atomic<bool> done{false};
    platform::testing::TTestThreads threads([&] { done = true; });
    threads.Start([&] {
        while (!done.load()) {
            terrain->Invalidate(2, 0, 0);
            terrain->Update();
            terrain->UpdateFogOfWar();
            TWorldLockGuard lock(WorldLock());
            (void)terrain->FloorHeightAt(5, 5);
        }
    });
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(EditAndWait([&] { terrain->Dig(5 + i, 5); }));
        ASSERT_TRUE(EditAndWait([&] { terrain->Raise(-5, 5 + i); }));
    }
    done = true;
    ASSERT_TRUE(threads.Join());
    TWorldLockGuard lock(WorldLock());
    EXPECT_FLOAT_EQ(grid->CellAddress(9, 5)->GroundLevel, -0.1f);
    EXPECT_FLOAT_EQ(grid->CellAddress(-5, 9)->GroundLevel, 0.1f);
}

TEST_F(TerrainThreadTest, TheExitEventEndsTheThread) {
    // The program's exit event is part of the thread's waits when it exists
    // at start.
    FinalizeTerrainUnit();
    ASSERT_FALSE(TerrainThreadRunning());
    ExitEvent = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
    ASSERT_TRUE(StartTerrainThread());
    ExitEvent->Set();
    EXPECT_TRUE(JoinTerrainThread(kWaitLimitMs));
    EXPECT_FALSE(TerrainThreadRunning());
    ExitEvent.reset();
}

}  // namespace
}  // namespace zarvo::testing
