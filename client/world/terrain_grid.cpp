// Terrain grids and regions: construction, the typed lists, cell access,
// culling, flattening, block copies and the navigation-mesh merge. The GL
// drawing is in terrain_grid_draw.cpp, the relaxation step in
// ground_shaping.cpp.
#include "client/world/terrain_grid.h"

#include <algorithm>
#include <cmath>

#include "client/world/root.h"
#include "client/world/terrain.h"
#include "client/world/terrain_transfer.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/binary_io.h"

namespace zarvo {

// Keeps one ground level as a flat array of cells covered by square regions, and derives from it
// what drawing, picking and path search need. The grid owns its cells, its regions and two
// navigation meshes, while the visible list only borrows region pointers and is refilled at each
// culling. Cell access goes through one bounds check that yields null outside the grid, and the
// region code reaches its cells through the owning grid. A mesh rebuild fills the scratch mesh
// first and then merges it into the live one, so unchanged nodes keep their addresses. The factory
// below must be set before a grid is constructed, or that grid has no navigation mesh.
TNavigationMeshFactory CreateNavigationMesh = nullptr;

// ============================================================================
// Regions
// ============================================================================

TTerrainRegion::TTerrainRegion(TMap* owner) : Owner(owner) { GridListValid = 0; }

TTerrainRegion::~TTerrainRegion() = default;

// Worked out from the owner's origin on each call, so a region follows its grid when the origin
// changes. Without an owner the offset alone is the position.
std::int32_t TTerrainRegion::GridX() const { return (Owner ? Owner->OriginX : 0) + GridOffsetX; }

std::int32_t TTerrainRegion::GridY() const { return (Owner ? Owner->OriginY : 0) + GridOffsetY; }

bool TTerrainRegion::IsVisible() const {
    // During a pick pass fog of war is ignored, so a hidden region can still be picked; the
    // culling result in Visible applies either way.
    const bool picking = Owner && Owner->Terrain && Owner->Terrain->PickPass;
    if (!picking && Hidden > 0) return false;
    return Visible != 0;
}

bool TTerrainRegion::Contains(std::int32_t x, std::int32_t y) const {
    // Widened to 64 bits so that adding the region size cannot wrap.
    const std::int64_t gx = GridX();
    const std::int64_t gy = GridY();
    return gx <= x && x <= gx + kRegionSize && gy <= y && y <= gy + kRegionSize;
}

bool TTerrainRegion::IsUniform() const {
    if (!Owner) return true;
    // Every other cell is compared exactly with this corner cell, with no tolerance. Corners,
    // normals and flags are not compared, so a uniform region can still have sloping cells.
    const TTerrainCell* first = Owner->CellAddress(GridX(), GridY());
    if (!first) return true;
    for (std::int32_t x = GridX(); x < GridX() + kRegionSize; ++x) {
        for (std::int32_t y = GridY(); y < GridY() + kRegionSize; ++y) {
            const TTerrainCell* c = Owner->CellAddress(x, y);
            if (!c) continue;
            if (c->GroundLevel != first->GroundLevel || c->WaterLevel != first->WaterLevel ||
                c->CellType != first->CellType || c->Lift != first->Lift)
                return false;
        }
    }
    return true;
}

// ThingsListValid is left as it is, because these two lists depend on the cells and not on the
// things standing on them.
void TTerrainRegion::InvalidateLists() {
    CellsListValid = 0;
    GridListValid = 0;
}

void TTerrainRegion::CopyBlock(std::span<std::uint8_t> block) {
    // A block that is too short is left untouched rather than partly filled.
    if (!Owner || block.size() < kBlockRecordBytes) return;
    for (std::int32_t x = GridX(); x < GridX() + kRegionSize; ++x) {
        for (std::int32_t y = GridY(); y < GridY() + kRegionSize; ++y) {
            const TTerrainCell* c = Owner->CellAddress(x, y);
            // A skipped cell leaves its record as the caller had it, so the caller decides what
            // such records contain.
            if (!c) continue;
            // Records run column by column, unlike the grid's own array, which runs row by row.
            // The cell at offset (1, 2) gets index 1 * 32 + 2 = 34 and so starts at byte 544 of
            // the block.
            const std::size_t index = static_cast<std::size_t>((x - GridX()) * kRegionSize + (y - GridY()));
            platform::BinaryWriter out;
            WriteTerrainCellRecord(out, {c->GroundLevel, c->Lift, c->WaterLevel, c->CellType});
            std::copy(out.data().begin(), out.data().end(), block.begin() + static_cast<std::ptrdiff_t>(index * kCellRecordSize));
        }
    }
}

TTerrainRegion::TCellRange TTerrainRegion::InnerRange() const {
    // All four bounds are inclusive. Only a side that lies on the grid's border is pulled in, by
    // two cells: in a grid wider than one region, with MinX() at 0, the first region's columns 0
    // to 31 become 2 to 31.
    TCellRange r{GridX(), GridY(), GridX() + kRegionSize - 1, GridY() + kRegionSize - 1};
    if (!Owner) return r;
    if (r.X0 == Owner->MinX()) r.X0 += 2;
    if (r.Y0 == Owner->MinY()) r.Y0 += 2;
    if (r.X1 == Owner->MaxX() - 1) r.X1 -= 2;
    if (r.Y1 == Owner->MaxY() - 1) r.Y1 -= 2;
    return r;
}

TRegionList::~TRegionList() {
    if (owns_)
        FreeAll();
    else
        Items.clear();
}

TBaseTerrainRegion* TRegionList::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
}

void TRegionList::Put(int index, TBaseTerrainRegion* region) {
    // The region that was in the slot is not freed, and an index out of range changes nothing.
    if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = region;
}

// Deletes the regions whatever owns_ says, so it belongs on the owning list only. The swap empties
// the list first, so nothing that runs during the deletes finds a dying region in it.
void TRegionList::FreeAll() {
    std::vector<TBaseTerrainRegion*> items;
    items.swap(Items);
    for (TBaseTerrainRegion* region : items) delete region;
}

int TRegionList::Append(TTerrainRegion* region) {
    Items.push_back(region);
    return Count() - 1;
}

int TRegionList::IndexOf(const TBaseTerrainRegion* region) const {
    auto it = std::find(Items.begin(), Items.end(), region);
    return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
}

// ============================================================================
// Grids
// ============================================================================

TMap::TMap(std::int32_t width, std::int32_t height) {
    MeshBuilt = 0;
    // Negative sizes become 0, which gives a grid with no cells and no regions.
    Width = std::clamp(width, 0, kMaxGridSide);
    Height = std::clamp(height, 0, kMaxGridSide);
    // A default cell is zero everywhere but its water level (-50.0).
    Cells.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), TTerrainCell{});

    Regions = std::make_unique<TRegionList>(true);
    VisibleRegions = std::make_unique<TRegionList>(false);
    // Column block by column block, so a region's index is i * rows + j.
    for (std::int32_t i = 0; i < Width / kRegionSize; ++i) {
        // The divisions drop remainders, so only whole blocks get a region: a width of 100 gives
        // three region columns covering cells 0 to 95.
        for (std::int32_t j = 0; j < Height / kRegionSize; ++j) {
            auto* region = new TTerrainRegion(this);
            RegionList().Append(region);
            // A cell is 0.1 world units wide. These points leave out the grid's origin, which
            // CullRegions adds when it tests them.
            const float x0 = static_cast<float>(0.1 * (kRegionSize * i));
            const float z0 = static_cast<float>(0.1 * (kRegionSize * j));
            const float side = static_cast<float>(0.1 * kRegionSize);
            const float half = side / 2;
            // The four corners and the four edge midpoints, all at height 0.
            const vn3d::TVector3 points[8] = {
                {x0, 0, z0},        {x0 + side, 0, z0},        {x0 + side, 0, z0 + side}, {x0, 0, z0 + side},
                {x0 + half, 0, z0}, {x0 + side, 0, z0 + half}, {x0 + half, 0, z0 + side}, {x0, 0, z0 + half},
            };
            double sx = 0;
            double sz = 0;
            for (int k = 0; k < 8; ++k) {
                region->SamplePoints[k] = points[k];
                sx += points[k].x;
                sz += points[k].z;
            }
            region->GridOffsetX = kRegionSize * i;
            region->GridOffsetY = kRegionSize * j;
            // The mean of the eight points is the middle of the square: for i = 1 the x values sum
            // to 38.4, and an eighth of that is 4.8.
            region->Centre = {static_cast<float>(0.125 * sx), 0.0f, static_cast<float>(0.125 * sz)};
        }
    }

    if (CreateNavigationMesh) {
        NavMesh = CreateNavigationMesh(this);
        ScratchMesh = CreateNavigationMesh(this);
    }
    RefreshDoors = 0;
}

TMap::~TMap() {
    if (Regions) {
        for (TBaseTerrainRegion* region : Regions->Items)
            if (region) region->InvalidateLists();
        Regions->FreeAll();
    }
    // The pointers in this list went stale when the regions were freed above, so they are dropped
    // without being followed.
    if (VisibleRegions) VisibleRegions->Clear();
    VisibleRegions.reset();
    NavMesh.reset();
    ScratchMesh.reset();
    Segments.FreeItems();
}

bool TMap::Contains(std::int32_t x, std::int32_t y) const { return ContainsWide(x, y); }

bool TMap::ContainsWide(std::int64_t x, std::int64_t y) const {
    // The 64-bit difference cannot overflow for 32-bit coordinates, even with an origin far from
    // them.
    const std::int64_t dx = x - OriginX;
    const std::int64_t dy = y - OriginY;
    return dx >= 0 && dx < Width && dy >= 0 && dy < Height;
}

TTerrainCell* TMap::CellAddress(std::int32_t x, std::int32_t y) {
    if (!Contains(x, y)) return nullptr;
    // Row by row: with a width of 64 and the origin at (-32, -32), cell (-30, -31) has index 2 + 1
    // * 64 = 66. The check above keeps both differences from being negative before they become
    // unsigned.
    const std::size_t index = static_cast<std::size_t>(static_cast<std::int64_t>(x) - OriginX) +
                              static_cast<std::size_t>(static_cast<std::int64_t>(y) - OriginY) *
                                  static_cast<std::size_t>(Width);
    return CellAtIndex(index);
}

void TMap::SetStyle(std::int32_t style) {
    // Loaded before Style changes, so that the model is there by the time the grid asks for it.
    if (Terrain) Terrain->LoadGroundModel(style);
    Style = style;
}

bool TMap::IsOnLevel(std::int32_t x, std::int32_t y, float h) {
    TTerrainCell* cell = CellAddress(x, y);
    // Compares GroundLevel, not Floor, so digging or smoothing of the corners does not by itself
    // move a cell to another level.
    return cell && std::fabs(static_cast<double>(cell->GroundLevel) - static_cast<double>(h)) <= 0.1;
}

void TMap::Flatten(std::int32_t cx, std::int32_t cy, std::int32_t radius, bool clearLift) {
    TWorldLockGuard lock(WorldLock());
    for (std::int32_t x = MinX() + 1; x <= MaxX() - 1; ++x) {
        for (std::int32_t y = MinY(); y <= MaxY() - 1; ++y) {
            // The squares are summed wide: far centres would overflow 32 bits.
            const std::int64_t dx = static_cast<std::int64_t>(cx) - x;
            const std::int64_t dy = static_cast<std::int64_t>(cy) - y;
            // A circle that includes its rim: with radius 2 the offset (1, 1) at about 1.41 is
            // inside and (2, 1) at about 2.24 is not. A negative radius changes no cell.
            if (std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) > radius) continue;
            TTerrainCell* cell = CellAddress(x, y);
            if (!cell) continue;
            if (clearLift) cell->Lift = -1.0f;
            cell->CellType = 0;
            for (float& corner : cell->Corners) corner = cell->GroundLevel;
            if (Terrain) Terrain->RequestRelax(x, y);
        }
    }
    // Raised while the lock is still held, once per call however many cells changed.
    ++CellsGeneration;
}

// A linear search in which the first box holding the cell wins. RebuildNavMesh adds and erases
// entries, so an index must not be kept across a rebuild.
std::int32_t TMap::NodeIndexAt(std::int32_t x, std::int32_t y) {
    if (!NavMesh) return -1;
    for (int i = 0; i < NavMesh->Count(); ++i) {
        const TBaseNavMeshNode* node = NavMesh->Items[static_cast<std::size_t>(i)];
        if (node && node->BoxMinX <= x && x <= node->BoxMaxX && node->BoxMinY <= y && y <= node->BoxMaxY) return i;
    }
    return -1;
}

TBaseNavMeshNode* TMap::NodeAt(std::int32_t x, std::int32_t y) {
    const std::int32_t index = NodeIndexAt(x, y);
    // A missing mesh has already given -1, so NavMesh is only followed when it exists.
    return index < 0 ? nullptr : NavMesh->Items[static_cast<std::size_t>(index)];
}

void TMap::CullRegions() {
    TWorldLockGuard lock(WorldLock());
    TWorld* map = Terrain ? Terrain->World : nullptr;
    TBaseCamera* camera = map ? map->Camera : nullptr;
    // In world units, so 160 cells from hour 7 through 17 and 120 cells otherwise.
    const float radius = (map && map->HourOfDay >= 7 && map->HourOfDay <= 17) ? 16.0f : 12.0f;
    const float shiftX = static_cast<float>(0.1 * OriginX);
    const float shiftZ = static_cast<float>(0.1 * OriginY);

    for (TBaseTerrainRegion* base : Regions->Items) {
        auto* region = static_cast<TTerrainRegion*>(base);
        if (!camera) {
            // Without a camera nothing can be culled.
            region->Visible = 1;
            continue;
        }
        region->Visible = 0;
        // One sample point in view is enough, so the search stops at the first.
        for (const vn3d::TVector3& p : region->SamplePoints) {
            if (camera->PointVisible({p.x + shiftX, p.y, p.z + shiftZ}) == 2) {
                region->Visible = 1;
                break;
            }
        }
        const long double dx = static_cast<long double>(region->Centre.x + shiftX) - camera->Position.x;
        const long double dz = static_cast<long double>(region->Centre.z + shiftZ) - camera->Position.z;
        // Measured along the ground only; the camera's height does not count.
        const float d = static_cast<float>(std::sqrt(dx * dx + dz * dz));
        if (d > radius) region->Visible = 0;
        // Must come after the distance and frustum tests, since it overrides them. A region is 3.2
        // units wide, so when the camera is right above one, all of its edge samples can fall
        // outside the view.
        if (camera->ZoomLevel == 1 && d < 2.0f) region->Visible = 1;
    }

    // IsVisible also applies the fog, so the list can be shorter than the set of regions marked
    // Visible here.
    VisibleRegions->Clear();
    for (TBaseTerrainRegion* base : Regions->Items)
        if (base->IsVisible()) VisibleRegions->Append(static_cast<TTerrainRegion*>(base));
}

void TMap::RebuildNavMesh() {
    if (!NavMesh || !ScratchMesh) return;
    // Readers can tell from this flag that the node list is in flux; it is set again only after
    // the merge is complete.
    NavMesh->MeshReady = 0;
    ScratchMesh->BuildNavMesh();
    // The path search uses the same mark, so its leftovers must go, or outdated nodes would
    // survive the sweep below. With live boxes A and B and fresh boxes B and C, B stays, C moves
    // over and A is deleted.
    for (TBaseNavMeshNode* node : NavMesh->Items)
        if (node) node->SearchMark = 0;

    // Nodes whose box the live mesh already has stay as they are; new boxes
    // move over to the live mesh.
    for (int i = ScratchMesh->Count() - 1; i >= 0; --i) {
        TBaseNavMeshNode* fresh = ScratchMesh->Items[static_cast<std::size_t>(i)];
        if (!fresh) continue;
        const std::int32_t kept = NavMesh->IndexOfBox(fresh);
        if (kept >= 0 && kept < NavMesh->Count()) {
            if (TBaseNavMeshNode* node = NavMesh->Items[static_cast<std::size_t>(kept)]) node->SearchMark = 1;
        } else {
            fresh->SearchMark = 1;
            NavMesh->Items.push_back(fresh);
            // Ownership passes to the live mesh; left here as well, the node would belong to both
            // meshes when the scratch mesh is cleared.
            ScratchMesh->Items.erase(ScratchMesh->Items.begin() + i);
        }
    }
    ScratchMesh->Clear();

    // Removes nodes whose box no longer exists, and empty entries with them.
    for (int i = NavMesh->Count() - 1; i >= 0; --i) {
        TBaseNavMeshNode* node = NavMesh->Items[static_cast<std::size_t>(i)];
        if (node && node->SearchMark) continue;
        NavMesh->Items.erase(NavMesh->Items.begin() + i);
        delete node;
    }
    // Nodes have come and gone but their links are not redone here; the next draw links the meshes
    // when it sees this flag.
    if (Terrain) Terrain->RelinkMeshes = 1;
    NavMesh->MeshReady = 1;
    MeshBuilt = 1;
}

TBaseMap* TMapList::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
}

void TMapList::Put(int index, TBaseMap* grid) {
    if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = grid;
}

void TMapList::FreeAll() {
    std::vector<TBaseMap*> items;
    items.swap(Items);
    for (TBaseMap* grid : items) delete grid;
}

// ============================================================================
// Ground texture atlas
// ============================================================================

TTexRect GroundTileRect(std::int32_t cellType, std::int32_t x, std::int32_t y, std::int32_t originX,
                        std::int32_t originY) {
    // The origin matters only for ten-cell tiles; two-cell tiles go by the parity of the absolute
    // coordinate, which also works for negative ones, as -1 & 1 is 1.
    const TGroundTile tile = GroundTileOf(cellType);
    float s0 = tile.S0;
    float t0 = tile.T0;

    float s1 = 0;
    float t1 = 0;
    if (tile.Cells == 2) {
        // Two by two cells per tile, by the parity of the grid coordinate.
        if ((x & 1) == 0) {
            s1 = s0 + 0.125f;
        } else {
            s0 += 0.125f;
            s1 = s0 + 0.125f - 0.0025f;
        }
        if ((y & 1) == 0) {
            t1 = t0 + 0.125f;
            t0 += 0.0025f;
        } else {
            // The odd row takes the tile's second half, stopping just short of its far edge: with
            // T0 at 0.5 it spans 0.625 to 0.7475.
            t0 += 0.125f;
            t1 = t0 + 0.125f - 0.0025f;
        }
    } else if (tile.Cells == 1) {
        // The whole square: the void's speck or a one-cell tile.
        s1 = s0 + tile.Size;
        t1 = t0 + tile.Size;
    } else {
        // Ten by ten cells per tile, inset at the tile's edges.
        const std::int64_t a = (static_cast<std::int64_t>(x) - originX) % 10;
        const std::int64_t b = (static_cast<std::int64_t>(y) - originY) % 10;
        s0 += 0.025f * static_cast<float>(a);
        t0 += 0.025f * static_cast<float>(b);
        // Taken before the insets, so that an inset at the near edge narrows the rectangle instead
        // of shifting it. Column 23 from the origin has a = 3 and spans S0 + 0.075 to S0 + 0.1; a
        // = 9 spans S0 + 0.225 to S0 + 0.245.
        s1 = s0 + 0.025f;
        t1 = t0 + 0.025f;
        if (a == 9) s1 -= 0.005f;
        if (a == 0) s0 += 0.005f;
        if (b == 9) t1 -= 0.005f;
        if (b == 0) t0 += 0.005f;
    }
    return {s0, t0, s1, t1};
}

}  // namespace zarvo
