// Terrain grids and regions without GL: the cells and their addresses, the
// regions a grid is cut into, the ground texture atlas, block copies,
// flattening, culling and the navigation-mesh merge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "client/world/tests/terrain_test_support.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

using GridTest = TerrainTest;

TEST_F(GridTest, ANewGridHasZeroedCellsWithoutWater) {
    TMap grid(40, 33);
    ASSERT_EQ(grid.Cells.size(), 40u * 33u);
    for (const TTerrainCell& c : grid.Cells) {
        for (float corner : c.Corners) EXPECT_EQ(corner, 0.0f);
        for (float n : c.Normal) EXPECT_EQ(n, 0.0f);
        EXPECT_EQ(c.GroundLevel, 0.0f);
        EXPECT_EQ(c.Floor, 0.0f);
        EXPECT_EQ(c.Lift, 0.0f);
        EXPECT_EQ(c.WaterLevel, -50.0f);
        EXPECT_EQ(c.CellType, 0);
        EXPECT_EQ(c.CellFlags, 0u);
    }
    EXPECT_EQ(grid.MeshBuilt, 0);
    EXPECT_EQ(grid.Segments.Count(), 0);
    // Without a navigation unit a grid has no meshes.
    EXPECT_EQ(grid.NavMesh, nullptr);
    EXPECT_EQ(grid.NodeAt(5, 5), nullptr);
    EXPECT_EQ(grid.NodeIndexAt(5, 5), -1);
}

TEST_F(GridTest, CellsAreAddressedRowMajorFromTheOrigin) {
    TMap grid(10, 6);
    grid.OriginX = -5;
    grid.OriginY = -3;
    EXPECT_EQ(grid.MinX(), -5);
    EXPECT_EQ(grid.MinY(), -3);
    EXPECT_EQ(grid.MaxX(), 5);
    EXPECT_EQ(grid.MaxY(), 3);
    struct Case {
        std::int32_t x, y;
        int index;  // -1: outside
    };
    for (auto [x, y, index] : {Case{-5, -3, 0}, {4, -3, 9}, {-5, -2, 10}, {4, 2, 59}, {0, 0, 35}, {5, 0, -1},
                               {-6, 0, -1}, {0, 3, -1}, {0, -4, -1}, {INT32_MAX, 0, -1}, {INT32_MIN, INT32_MIN, -1}}) {
        EXPECT_EQ(grid.Contains(x, y), index >= 0) << x << "," << y;
        EXPECT_EQ(grid.IsInside(x, y), index >= 0) << x << "," << y;
        TTerrainCell* cell = grid.CellAddress(x, y);
        if (index < 0)
            EXPECT_EQ(cell, nullptr) << x << "," << y;
        else
            EXPECT_EQ(cell, &grid.Cells[static_cast<std::size_t>(index)]) << x << "," << y;
    }
}

TEST_F(GridTest, SizesOutsideTheAcceptedRangeAreClamped) {
    TMap negative(-5, 8);
    EXPECT_EQ(negative.Width, 0);
    EXPECT_TRUE(negative.Cells.empty());
    EXPECT_EQ(negative.CellAddress(0, 0), nullptr);
    TMap huge(1, 1 << 30);
    EXPECT_EQ(huge.Height, kMaxGridSide);
    EXPECT_EQ(huge.Cells.size(), static_cast<std::size_t>(kMaxGridSide));
}

TEST_F(GridTest, OnlyWholeBlocksGetRegionsColumnBlockByColumnBlock) {
    TTerrain* terrain = TerrainWithGrid(-50, -40, 100, 70);
    TMap* grid = terrain->Grid(0);
    // Three region columns of two rows each.
    ASSERT_EQ(grid->Regions->Count(), 6);
    for (int k = 0; k < 6; ++k) {
        TTerrainRegion* region = grid->Region(k);
        EXPECT_EQ(region->GridOffsetX, 32 * (k / 2)) << k;
        EXPECT_EQ(region->GridOffsetY, 32 * (k % 2)) << k;
        EXPECT_EQ(region->GridX(), -50 + 32 * (k / 2)) << k;
        EXPECT_EQ(region->GridY(), -40 + 32 * (k % 2)) << k;
        EXPECT_EQ(region->Owner, grid);
        EXPECT_EQ(region->GridListValid, 0);
    }
    // Columns 96..99 of the grid (46..49 here) exist as cells but belong to
    // no region beyond the inclusive edge of the last one.
    EXPECT_NE(terrain->CellAt(49, 0), nullptr);
    EXPECT_EQ(terrain->FindRegionAt(48, 0), nullptr);
    EXPECT_EQ(terrain->FindRegionAt(46, -10), grid->Region(4));
    EXPECT_EQ(terrain->FindRegionAt(46, 0), grid->Region(5));

    // Sample points of the region at block (1, 1): corners, then the middle
    // of each side; the centre is their mean.
    TTerrainRegion* r = grid->Region(3);
    const vn3d::TVector3 expected[8] = {{3.2f, 0, 3.2f}, {6.4f, 0, 3.2f}, {6.4f, 0, 6.4f}, {3.2f, 0, 6.4f},
                                        {4.8f, 0, 3.2f}, {6.4f, 0, 4.8f}, {4.8f, 0, 6.4f}, {3.2f, 0, 4.8f}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(r->SamplePoints[k].x, expected[k].x, 1e-5) << k;
        EXPECT_EQ(r->SamplePoints[k].y, 0.0f) << k;
        EXPECT_NEAR(r->SamplePoints[k].z, expected[k].z, 1e-5) << k;
    }
    EXPECT_NEAR(r->Centre.x, 4.8f, 1e-5);
    EXPECT_EQ(r->Centre.y, 0.0f);
    EXPECT_NEAR(r->Centre.z, 4.8f, 1e-5);
}

TEST_F(GridTest, RegionRangesIncludeTheFirstRowAndColumnOfTheNext) {
    TTerrain* terrain = TerrainWithGrid(-64, -64, 128, 128);
    TMap* grid = terrain->Grid(0);
    TTerrainRegion* first = grid->Region(0);
    EXPECT_TRUE(first->Contains(-64, -64));
    EXPECT_TRUE(first->Contains(-32, -32));
    EXPECT_FALSE(first->Contains(-31, -40));
    EXPECT_FALSE(first->Contains(-65, -40));
    EXPECT_FALSE(first->Contains(INT32_MAX, INT32_MAX));
    // A look-up at a block boundary finds the earlier region.
    EXPECT_EQ(terrain->FindRegionAt(-32, -40), first);
    EXPECT_EQ(terrain->FindRegionAt(-31, -40), grid->Region(4));
    EXPECT_EQ(terrain->FindRegionAt(-40, -32), first);
    EXPECT_EQ(terrain->FindRegionAt(-40, -31), grid->Region(1));
    EXPECT_EQ(terrain->FindRegionAt(200, 0), nullptr);
}

TEST_F(GridTest, IsOnLevelAllowsOneTenthEitherWay) {
    TMap grid(4, 4);
    grid.CellAddress(1, 1)->GroundLevel = 1.0f;
    EXPECT_TRUE(grid.IsOnLevel(1, 1, 1.0f));
    EXPECT_TRUE(grid.IsOnLevel(1, 1, 1.09f));
    EXPECT_TRUE(grid.IsOnLevel(1, 1, 0.91f));
    EXPECT_FALSE(grid.IsOnLevel(1, 1, 1.11f));
    EXPECT_FALSE(grid.IsOnLevel(1, 1, 0.89f));
    EXPECT_FALSE(grid.IsOnLevel(9, 1, 1.0f));
}

TEST_F(GridTest, GroundTilesFollowTheAtlas) {
    struct Case {
        std::int32_t type, x, y;
        TTexRect rect;
    };
    // Grid origin (0, 0): a = x mod 10, b = y mod 10 for the ten-by-ten tiles.
    const Case cases[] = {
        {0, 3, 4, {0.075f, 0.1f, 0.1f, 0.125f}},
        {0, 0, 9, {0.005f, 0.225f, 0.025f, 0.245f}},
        {1, 9, 0, {0.225f, 0.255f, 0.245f, 0.275f}},
        {2, 1, 1, {0.275f, 0.275f, 0.3f, 0.3f}},
        {3, 2, 2, {0.55f, 0.3f, 0.575f, 0.325f}},
        {4, 2, 2, {0.8f, 0.3f, 0.825f, 0.325f}},
        {5, 2, 2, {0.05f, 0.55f, 0.075f, 0.575f}},
        {9, 2, 2, {0.55f, 0.8f, 0.575f, 0.825f}},
        {11, 2, 2, {0.3f, 0.05f, 0.325f, 0.075f}},
        // Two by two cells per tile by parity.
        {6, 4, 4, {0.25f, 0.5025f, 0.375f, 0.625f}},
        {6, 5, 5, {0.375f, 0.625f, 0.4975f, 0.7475f}},
        {7, -3, -2, {0.625f, 0.5025f, 0.7475f, 0.625f}},
        {8, 0, 1, {0.75f, 0.625f, 0.875f, 0.7475f}},
        {10, 7, 7, {0.52f, 0.23f, 0.53f, 0.24f}},
        {101, 7, 7, {0.5f, 0.1875f, 0.5625f, 0.25f}},
        {104, 7, 7, {0.5f, 0.0f, 0.5625f, 0.0625f}},
        {105, 7, 7, {0.5625f, 0.1875f, 0.625f, 0.25f}},
        {112, 7, 7, {0.625f, 0.0f, 0.6875f, 0.0625f}},
        {116, 7, 7, {0.6875f, 0.0f, 0.75f, 0.0625f}},
        {117, 7, 7, {0.75f, 0.1875f, 0.8125f, 0.25f}},
        {118, 7, 7, {0.75f, 0.125f, 0.8125f, 0.1875f}},
        // Unknown types take tile (0, 0) with the ten-by-ten tiling.
        {119, 3, 4, {0.075f, 0.1f, 0.1f, 0.125f}},
        {-1, 3, 4, {0.075f, 0.1f, 0.1f, 0.125f}},
        {100, 3, 4, {0.075f, 0.1f, 0.1f, 0.125f}},
    };
    for (const Case& c : cases) {
        const TTexRect r = GroundTileRect(c.type, c.x, c.y, 0, 0);
        EXPECT_NEAR(r.S0, c.rect.S0, 1e-6) << "type " << c.type;
        EXPECT_NEAR(r.T0, c.rect.T0, 1e-6) << "type " << c.type;
        EXPECT_NEAR(r.S1, c.rect.S1, 1e-6) << "type " << c.type;
        EXPECT_NEAR(r.T1, c.rect.T1, 1e-6) << "type " << c.type;
    }
    // The ten-by-ten tiling counts from the grid origin.
    const TTexRect shifted = GroundTileRect(0, -97, -96, -100, -100);
    EXPECT_NEAR(shifted.S0, 0.075f, 1e-6);
    EXPECT_NEAR(shifted.T0, 0.1f, 1e-6);
}

TEST_F(GridTest, CopyBlockWritesSixteenByteRecordsColumnMajor) {
    TTerrain* terrain = TerrainWithGrid(-32, -32, 64, 64);
    TMap* grid = terrain->Grid(0);
    TTerrainRegion* region = grid->Region(3);  // cells 0..31 x 0..31
    TTerrainCell* a = grid->CellAddress(0, 0);
    a->GroundLevel = 1.5f;
    a->Lift = -1.0f;
    a->WaterLevel = -50.0f;
    a->CellType = 7;
    TTerrainCell* b = grid->CellAddress(2, 5);
    b->GroundLevel = -0.25f;
    b->Lift = 0.5f;
    b->WaterLevel = 2.0f;
    b->CellType = 118;
    b->Floor = 99.0f;  // not part of the record

    std::vector<std::uint8_t> block(kBlockRecordBytes + 8, 0xEE);
    region->CopyBlock(block);
    const std::vector<std::uint8_t> recordA = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0xBF,
                                               0x00, 0x00, 0x48, 0xC2, 0x07, 0x00, 0x00, 0x00};
    const std::vector<std::uint8_t> recordB = {0x00, 0x00, 0x80, 0xBE, 0x00, 0x00, 0x00, 0x3F,
                                               0x00, 0x00, 0x00, 0x40, 0x76, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 16), recordA);
    // Record index (x - GridX) * 32 + (y - GridY).
    const std::size_t at = (2 * 32 + 5) * 16;
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + at, block.begin() + at + 16), recordB);
    // A plain cell: level 0, lift 0, no water, type 0.
    const std::size_t plain = (31 * 32 + 31) * 16;
    const std::vector<std::uint8_t> recordPlain = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x48, 0xC2, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + plain, block.begin() + plain + 16), recordPlain);
    // Bytes past the block are not touched.
    EXPECT_EQ(block[kBlockRecordBytes], 0xEE);

    // A block too short for 32 x 32 records is left alone.
    std::vector<std::uint8_t> shortBlock(kBlockRecordBytes - 1, 0xEE);
    region->CopyBlock(shortBlock);
    EXPECT_EQ(shortBlock, std::vector<std::uint8_t>(kBlockRecordBytes - 1, 0xEE));
}

TEST_F(GridTest, UniformRegionsHaveOneLevelWaterTypeAndLift) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 64, 32);
    TMap* grid = terrain->Grid(0);
    TTerrainRegion* region = grid->Region(1);
    EXPECT_TRUE(region->IsUniform());
    // Fields outside the four compared ones do not matter.
    grid->CellAddress(40, 3)->Floor = 5;
    grid->CellAddress(40, 3)->Corners[2] = 5;
    grid->CellAddress(40, 3)->CellFlags = 1;
    EXPECT_TRUE(region->IsUniform());
    for (int field = 0; field < 4; ++field) {
        TTerrainCell& c = *grid->CellAddress(63, 31);
        const TTerrainCell saved = c;
        if (field == 0) c.GroundLevel = 0.1f;
        if (field == 1) c.WaterLevel = -49.0f;
        if (field == 2) c.CellType = 3;
        if (field == 3) c.Lift = -1.0f;
        EXPECT_FALSE(region->IsUniform()) << field;
        c = saved;
    }
    // The other region is not affected by cells outside it.
    grid->CellAddress(40, 3)->GroundLevel = 2;
    EXPECT_TRUE(grid->Region(0)->IsUniform());
}

TEST_F(GridTest, FlattenLevelsCellsInTheCircleAndAsksForRelaxation) {
    TTerrain* terrain = TerrainWithGrid(-32, -32, 64, 64);
    TMap* grid = terrain->Grid(0);
    for (TTerrainCell& c : grid->Cells) {
        c.GroundLevel = 0.3f;
        c.Corners[0] = c.Corners[1] = c.Corners[2] = c.Corners[3] = 0.7f;
        c.Lift = 0.2f;
        c.CellType = 4;
    }
    grid->Flatten(10, 10, 2, true);
    for (std::int32_t x = -32; x < 32; ++x) {
        for (std::int32_t y = -32; y < 32; ++y) {
            const TTerrainCell& c = *grid->CellAddress(x, y);
            const bool inside = (10 - x) * (10 - x) + (10 - y) * (10 - y) <= 4;
            EXPECT_EQ(c.CellType, inside ? 0 : 4) << x << "," << y;
            EXPECT_EQ(c.Corners[1], inside ? 0.3f : 0.7f) << x << "," << y;
            EXPECT_EQ(c.Lift, inside ? -1.0f : 0.2f) << x << "," << y;
            EXPECT_EQ(c.GroundLevel, 0.3f);
        }
    }
    // Only the region holding the circle asks for two steps.
    EXPECT_EQ(grid->Region(3)->PendingRelax, 2);
    EXPECT_EQ(grid->Region(0)->PendingRelax, 0);

    // Without clearing the lift it stays; the first column is never touched.
    grid->Flatten(-32, 0, 1, false);
    EXPECT_EQ(grid->CellAddress(-32, 0)->CellType, 4);
    EXPECT_EQ(grid->CellAddress(-31, 0)->CellType, 0);
    EXPECT_EQ(grid->CellAddress(-31, 0)->Lift, 0.2f);
    // A centre far outside the grid flattens nothing and does not overflow.
    grid->Flatten(INT32_MAX, INT32_MIN, 5, true);
    EXPECT_EQ(grid->CellAddress(20, 20)->CellType, 4);
}

TEST_F(GridTest, CullingKeepsRegionsTheCameraSeesWithinReach) {
    TTerrain* terrain = TerrainWithGrid(-128, -128, 256, 256);
    InstallServices(map);
    auto* camera = static_cast<TTestCamera*>(map->Camera);
    camera->Position = {0, 0, 0};
    // The camera sees the ground from x = 0 to 3 and z = 0 to 3 only.
    camera->SeenMinX = 0;
    camera->SeenMaxX = 3;
    camera->SeenMinZ = 0;
    camera->SeenMaxZ = 3;
    TMap* grid = terrain->Grid(0);
    map->HourOfDay = 12;
    terrain->Invalidate(32, 0, 0);
    // Region (4, 4) spans world 0..3.2: its corner (0, 0) is seen; so are the
    // regions touching that point.
    std::vector<int> visible;
    for (TBaseTerrainRegion* r : grid->VisibleRegions->Items) visible.push_back(grid->RegionList().IndexOf(r));
    EXPECT_EQ(visible, (std::vector<int>{27, 28, 35, 36}));
    EXPECT_EQ(terrain->VisibleRegionCount, 4);

    // Far away: seen but beyond the radius (12 at night, 16 by day).
    camera->SeenMinX = -1e9f;
    camera->SeenMaxX = 1e9f;
    camera->SeenMinZ = -1e9f;
    camera->SeenMaxZ = 1e9f;
    camera->Position = {0, 0, 0};
    auto reach = [&](std::int32_t hour) {
        map->HourOfDay = hour;
        terrain->Invalidate(32, 0, 0);
        return terrain->VisibleRegionCount;
    };
    const int day = reach(7);
    const int night = reach(18);
    EXPECT_GT(day, night);
    EXPECT_EQ(reach(17), day);
    EXPECT_EQ(reach(6), night);
    // Region centres lie at 1.6 + 3.2k: by night those within 12 units.
    int expectedNight = 0;
    for (TBaseTerrainRegion* r : grid->Regions->Items) {
        auto* region = static_cast<TTerrainRegion*>(r);
        const double cx = region->Centre.x - 12.8;
        const double cz = region->Centre.z - 12.8;
        if (std::sqrt(cx * cx + cz * cz) <= 12.0) ++expectedNight;
    }
    EXPECT_EQ(night, expectedNight);

    // Zoomed all the way in, a region whose centre is near is kept even
    // when the camera sees none of its points.
    camera->SeenMinX = 100;
    camera->SeenMaxX = 100;
    camera->ZoomLevel = 1;
    camera->Position = {1.5f, 0, 1.5f};
    EXPECT_EQ(reach(12), 1);
    EXPECT_EQ(grid->VisibleRegions->Region(0), grid->Region(36));
    camera->ZoomLevel = 2;
    EXPECT_EQ(reach(12), 0);
}

TEST_F(GridTest, HiddenRegionsAreVisibleOnlyWhilePicking) {
    TTerrain* terrain = TerrainWithGrid(0, 0, 64, 32);
    TMap* grid = terrain->Grid(0);
    grid->Region(0)->Hidden = 2;
    // No camera: nothing is culled.
    terrain->PickPass = 0;
    grid->CullRegions();
    EXPECT_EQ(grid->VisibleRegions->Count(), 1);
    EXPECT_FALSE(grid->Region(0)->IsVisible());
    EXPECT_TRUE(grid->Region(1)->IsVisible());
    terrain->PickPass = 1;
    EXPECT_TRUE(grid->Region(0)->IsVisible());
    grid->CullRegions();
    EXPECT_EQ(grid->VisibleRegions->Count(), 2);
}

TEST_F(GridTest, NodesAreFoundByTheirInclusiveBoxesInListOrder) {
    CreateNavigationMesh = [](TMap*) -> std::unique_ptr<TBaseNavigationMesh> { return std::make_unique<TBoxMesh>(); };
    TMap grid(64, 64);
    ASSERT_NE(grid.NavMesh, nullptr);
    ASSERT_NE(grid.ScratchMesh, nullptr);
    grid.NavMesh->Items = {new TBoxNode(0, 0, 9, 9), new TBoxNode(5, 5, 20, 20), new TBoxNode(21, 0, 30, 4)};
    struct Case {
        std::int32_t x, y, index;
    };
    for (auto [x, y, index] : {Case{0, 0, 0}, {9, 9, 0}, {10, 9, 1}, {5, 5, 0}, {20, 20, 1}, {21, 4, 2},
                               {21, 5, -1}, {-1, 0, -1}, {31, 0, -1}}) {
        EXPECT_EQ(grid.NodeIndexAt(x, y), index) << x << "," << y;
        EXPECT_EQ(grid.NodeAt(x, y), index < 0 ? nullptr : grid.NavMesh->Items[static_cast<std::size_t>(index)]);
    }
}

TEST_F(GridTest, ARebuildKeepsNodesWhoseBoxStayedAndReplacesTheRest) {
    CreateNavigationMesh = [](TMap*) -> std::unique_ptr<TBaseNavigationMesh> { return std::make_unique<TBoxMesh>(); };
    TTerrain* terrain = TerrainWithGrid(0, 0, 64, 64);
    TMap* grid = terrain->Grid(0);
    auto& live = static_cast<TBoxMesh&>(*grid->NavMesh);
    auto& scratch = static_cast<TBoxMesh&>(*grid->ScratchMesh);

    scratch.NextBuild = {{3, 3, 30, 60}, {31, 3, 60, 60}};
    grid->RebuildNavMesh();
    ASSERT_EQ(live.Count(), 2);
    // New nodes are taken over from the scratch mesh's last to its first.
    TBaseNavMeshNode* right = live.Items[0];
    TBaseNavMeshNode* left = live.Items[1];
    EXPECT_EQ(right->BoxMinX, 31);
    EXPECT_EQ(left->BoxMinX, 3);
    EXPECT_EQ(scratch.Count(), 0);
    EXPECT_EQ(grid->MeshBuilt, 1);
    EXPECT_EQ(live.MeshReady, 1);
    EXPECT_EQ(terrain->RelinkMeshes, 1);

    // The left side is cut in two; the right node keeps its identity.
    terrain->RelinkMeshes = 0;
    grid->MeshBuilt = 0;
    left->SearchMark = 1;
    scratch.NextBuild = {{3, 3, 30, 30}, {31, 3, 60, 60}, {3, 31, 30, 60}};
    grid->RebuildNavMesh();
    ASSERT_EQ(live.Count(), 3);
    EXPECT_EQ(live.Items[0], right);
    EXPECT_EQ(live.Items[1]->BoxMinY, 31);
    EXPECT_EQ(live.Items[2]->BoxMaxY, 30);
    for (TBaseNavMeshNode* node : live.Items) EXPECT_EQ(node->SearchMark, 1);
    EXPECT_EQ(scratch.Count(), 0);
    EXPECT_EQ(terrain->RelinkMeshes, 1);
    EXPECT_EQ(grid->NodeAt(40, 40), right);
}

TEST_F(GridTest, TheRegionListsFreeOnlyWhatTheyOwn) {
    TMap grid(64, 64);
    {
        TRegionList refers(false);
        refers.Append(grid.Region(0));
        refers.Append(grid.Region(1));
        EXPECT_EQ(refers.Get(1), grid.Region(1));
        EXPECT_EQ(refers.Get(2), nullptr);
        EXPECT_EQ(refers.Get(-1), nullptr);
        refers.Put(0, grid.Region(3));
        refers.Put(5, grid.Region(3));
        EXPECT_EQ(refers.Region(0), grid.Region(3));
        EXPECT_EQ(refers.IndexOf(grid.Region(1)), 1);
    }
    // The grid's own regions are intact after the referring list went.
    EXPECT_EQ(grid.Region(0)->Owner, &grid);
    EXPECT_EQ(grid.Regions->Count(), 4);
    grid.Regions->FreeAll();
    EXPECT_EQ(grid.Regions->Count(), 0);
}

}  // namespace
}  // namespace zarvo::testing
