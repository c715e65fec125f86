#pragma once
// The cell grids of a map's terrain and their 32 x 32 regions.
//
// A grid (TMap) is a rectangle of cells at signed grid coordinates: cell
// (x, y) covers world x 0.1x .. 0.1(x + 1) and world z 0.1y .. 0.1(y + 1),
// world y is height. Stacked grids are levels of one terrain. A grid is cut
// into regions (TTerrainRegion) of 32 x 32 cells: the units of drawing
// (display lists), culling, picking, fog of war, relaxation and of the lists
// of things standing on the ground. Only whole blocks get a region: the
// columns and rows past the last whole block keep their cells (queries find
// them) but are never drawn, picked, relaxed or culled.
//
// Threads: drawing, picking, culling and the navigation-mesh rebuild run on
// the render thread, the passability refresh and fog of war on the motion
// thread, relaxation on the terrain thread and received terrain on the
// network thread. Each of them changes cells and region lists under the
// world lock (world_lock.h); cell queries read without it.
//
// Implemented in terrain_grid.cpp (grids, regions, lists, culling, flatten,
// the mesh merge) and terrain_grid_draw.cpp (GL drawing and picking).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/world/ground_tiles.h"
#include "client/world/terrain_bases.h"
#include "engine/vector_math.h"
#include "engine/view_volume.h"

namespace zarvo {

class TMap;
class TTerrain;

// Cells per side of a region.
inline constexpr std::int32_t kRegionSize = 32;
// How long a region thing's look must stay the same before the thing goes
// back into its region's list (ms): longer than the gaps between the steps
// of an animation or the moves of a drag.
inline constexpr std::uint32_t kThingSettleMs = 500;
// Largest grid side accepted; a larger size (a corrupt or hostile message)
// would ask for more cells than a map ever has.
inline constexpr std::int32_t kMaxGridSide = 1024;
// Largest grid origin (either sign) accepted from received terrain, so that
// every grid coordinate and its neighbours stay far from integer overflow.
inline constexpr std::int32_t kMaxGridOrigin = 1 << 20;
// Fill of the 16-byte cell records of the terrain-block layout.
inline constexpr std::size_t kCellRecordSize = 16;
inline constexpr std::size_t kBlockRecordBytes = kCellRecordSize * kRegionSize * kRegionSize;

// Makes the navigation meshes of a grid (its live mesh and the scratch mesh
// a rebuild builds into). Installed by the navigation unit at start-up;
// while it is empty grids have no meshes and every node query answers
// nothing.
using TNavigationMeshFactory = std::unique_ptr<TBaseNavigationMesh> (*)(TMap* owner);
extern TNavigationMeshFactory CreateNavigationMesh;

// ============================================================================
// Regions
// ============================================================================
class TTerrainRegion : public TBaseTerrainRegion {
public:
    explicit TTerrainRegion(TMap* owner);
    // Frees the thing list (not the things). Display lists are dropped by
    // ReleaseGLResources on the render thread, never here.
    ~TTerrainRegion() override;
    TTerrainRegion(const TTerrainRegion&) = delete;
    TTerrainRegion& operator=(const TTerrainRegion&) = delete;

    /* 0  */ void DrawCells(bool pick) override;
    /* 1  */ std::int32_t GridX() const override;
    /* 2  */ std::int32_t GridY() const override;
    /* 3  */ bool IsVisible() const override;
    // GridX <= x <= GridX + 32 and GridY <= y <= GridY + 32: both bounds
    // inclusive, so the first row and column of the next region answer too.
    /* 4  */ bool Contains(std::int32_t x, std::int32_t y) const override;
    /* 6  */ void Draw(bool pick) override;
    /* 7  */ void DrawThings(bool pick) override;
    /* 8  */ void DrawGrid() override;
    /* 9  */ void DrawPickBlock() override;
    /* 10 */ bool IsUniform() const override;
    /* 11 */ void InvalidateLists() override;
    /* 13 */ void ReleaseGLResources() override;
    // Fills the 16-byte records (GroundLevel, Lift, WaterLevel, CellType) of
    // a 32 x 32 block, record (x - GridX) * 32 + (y - GridY) for each cell
    // the grid contains; a block shorter than 32 x 32 records is left alone.
    /* 14 */ void CopyBlock(std::span<std::uint8_t> block) override;
    // One relaxation step (ground_shaping.cpp).
    /* 15 */ void RelaxStep() override;
    /* 16 */ void BuildGridLines();

    // The relaxation step; false when a cell it needs is missing, so the
    // terrain thread can abandon the rest of its wake-up.
    bool TryRelaxStep();
    // The water surfaces of the region's cells (TMap::Draw, not picking).
    void DrawWater();
    // The columns and rows drawn textured, with water and with cell lines:
    // the region's own, without the grid's two outermost columns and rows.
    struct TCellRange {
        std::int32_t X0, Y0, X1, Y1;
    };
    TCellRange InnerRange() const;

    // A box in world coordinates around drawn geometry; an empty box holds
    // nothing.
    struct TBox {
        vn3d::TVector3 Min;
        vn3d::TVector3 Max;
        bool Empty = true;
        void Take(float x, float y, float z);
        bool Outside(const vn3d::TViewVolume& view) const { return Empty || view.BoxOutside(Min, Max); }
        bool Inside(const vn3d::TViewVolume& view) const { return Empty || view.BoxInside(Min, Max); }
    };
    // Around the region's cells as they are now, lifted as drawn and as
    // picked (every cell, void and border ones too), and around their water
    // surfaces; made again only after the grid's cells changed.
    const TBox& CellsBox();
    const TBox& WaterBox();
    // Around the cells and the things as their display lists recorded them;
    // ThingsBounded is false when a thing of the list could not tell what it
    // draws (the list is then never skipped).
    TBox CellsListBox;
    TBox ThingsListBox;
    bool ThingsBounded = false;

    // ---- Fields, in declaration order -----------------------------------------
    // First column and row relative to the grid origin (multiples of 32).
    std::int32_t GridOffsetX = 0;
    std::int32_t GridOffsetY = 0;
    TMap* Owner = nullptr;
    // Set by culling.
    std::uint8_t Visible = 0;
    // Corners, then the midpoints of the sides, in grid-local world units.
    vn3d::TVector3 SamplePoints[8];
    vn3d::TVector3 Centre;
    std::uint32_t CellsList = 0;
    std::int32_t PendingRelax = 0;
    // The GL names of the region's cells in the last second pick pass.
    std::int32_t PickFirstName = 0;
    std::int32_t PickEndName = 0;
    std::uint32_t ThingsList = 0;
    std::uint32_t GridList = 0;

    // The things list calls, for each of the region's things from the last
    // to the first, a display list of that thing's own (its part). A part
    // holds the thing as it looked when the part was recorded, or nothing
    // while the thing is drawn beside the list, every frame: while it is
    // live (Thing::DrawnLive: selected, lit by the pointer) and while its
    // look (Thing::DrawnLook) keeps changing (an animation, a drag). Once
    // its look has stayed the same for kThingSettleMs the thing goes back
    // into its part. So a thing that changes records only itself, and the
    // things list is recorded again only when the region's things are no
    // longer those it calls, or when ThingsListValid was cleared; even then
    // it calls the parts it called before for things whose look is the one
    // their part holds (a thing dragged across cells clears it at each
    // crossing, and only that thing is drawn again).
    struct TRecordedThing {
        Thing* Item = nullptr;
        // The look at the last check, and the tick it was first seen.
        std::uint64_t Look = 0;
        std::uint32_t LookSince = 0;
        // The look changed within the settle time.
        bool Changing = false;
        // Drawn beside the list. Set as soon as the thing is live or
        // changing; cleared when its part is recorded with it again.
        bool Beside = false;
        // The GL name of its part, and whether the part draws the thing
        // (otherwise it is empty).
        std::uint32_t Part = 0;
        bool PartHolds = false;
        // Takes the look the thing has at tick now: a look that differs
        // starts the settle time again, one kept for the settle time ends
        // the change.
        void NoteLook(std::uint64_t look, std::uint32_t now);
    };
    std::vector<TRecordedThing> RecordedThings;
    // The frame's check of the things list, once per frame before the list
    // or its things are drawn: marks it stale (ThingsListValid := 0) when
    // the region's things are no longer those it calls, and otherwise
    // takes every thing's look, moving a thing that is live or changing
    // beside the list and one that has settled back into it, and records
    // the parts that changed and measures the list's box again. So a
    // region thing shows as it is now however the view frames its region,
    // and the box that decides whether the list is called counts a thing
    // that has just settled. A region left without things loses its parts.
    void CheckThingsList();
    // Measures ThingsListBox and ThingsBounded from the things the parts
    // hold.
    void MeasureThings();
    // Draws the region's things as they are now, but only those the view
    // can reach: for a region the view sees in part.
    void DrawThingsInView(const vn3d::TViewVolume& view);
    // Draws the things drawn beside a valid list that the view can reach:
    // for a region whose list is out of view.
    void DrawThingsBeside(const vn3d::TViewVolume& view);

private:
    enum class TThingsDraw { All, Beside };
    void MeasureCells();
    // Whether the thing list holds the things RecordedThings was taken
    // from, in the same order.
    bool SameThings() const;
    // Takes RecordedThings from the thing list as it is now, with every
    // thing's look; a thing recorded before keeps its part and what the
    // part holds, and is changing when its look is not the one taken last.
    void SnapshotThings();
    // Deletes every part and empties RecordedThings: the region has no
    // things any more.
    void ForgetThings();
    // Records the part of a thing: the thing as it is now, or nothing. A
    // part starts in the state the list is called in and goes back to it,
    // so it sets every cached GL state its thing needs whatever the parts
    // before it set. The engine's GL state cache is left as it was. Textures
    // still waiting for their upload are uploaded first, so a part never
    // holds an upload.
    void RecordPart(TRecordedThing& recorded, bool holds);
    // Records the parts that no longer hold what they should: emptied for
    // things moved beside the list, filled for things that settled; then,
    // when a part changed, measures the list's box again.
    void RefreshParts();
    // Every active thing on the ground, from the last to the first, drawn
    // (pass 2) or named and drawn for picking (pass 0); things the view
    // cannot reach are left out. Beside draws only the things drawn beside
    // the list.
    void DrawThingsDirectly(bool pick, const vn3d::TViewVolume& view, TThingsDraw which = TThingsDraw::All);
    // One thing, as above.
    void DrawThingsDirectly(bool pick, const vn3d::TViewVolume& view, Thing* thing);
    // Set by the check when a part must be recorded again.
    bool partsStale_ = false;

    TBox cellsBox_;
    TBox waterBox_;
    // The grid's CellsGeneration the boxes were measured at.
    std::uint32_t measuredGeneration_ = 0;
    bool measured_ = false;
};

// A list of regions. An owning list (a grid's Regions) frees them in
// FreeAll and when destroyed; a referring list is only emptied.
class TRegionList : public TBaseRegionList {
public:
    explicit TRegionList(bool owns) : owns_(owns) {}
    ~TRegionList() override;
    TRegionList(const TRegionList&) = delete;
    TRegionList& operator=(const TRegionList&) = delete;

    // Nothing for an index out of range.
    /* 2 */ TBaseTerrainRegion* Get(int index) const override;
    // An index out of range does nothing.
    /* 3 */ void Put(int index, TBaseTerrainRegion* region) override;
    /* 4 */ void FreeAll() override;

    TTerrainRegion* Region(int index) const { return static_cast<TTerrainRegion*>(Get(index)); }
    int Append(TTerrainRegion* region);
    int IndexOf(const TBaseTerrainRegion* region) const;
    void Clear() { Items.clear(); }

private:
    bool owns_;
};

// ============================================================================
// Grids
// ============================================================================
class TMap : public TBaseMap {
public:
    // A grid of width x height zeroed cells (water -50.0) with origin
    // (0, 0), its regions and its meshes. Sizes are taken in 0..kMaxGridSide.
    TMap(std::int32_t width, std::int32_t height);
    ~TMap() override;
    TMap(const TMap&) = delete;
    TMap& operator=(const TMap&) = delete;

    /* 0  */ std::int32_t MaxX() const override { return OriginX + Width; }
    /* 1  */ std::int32_t MaxY() const override { return OriginY + Height; }
    /* 2  */ std::int32_t MinX() const override { return OriginX; }
    /* 3  */ std::int32_t MinY() const override { return OriginY; }
    // The cell at (x, y); nothing when the grid does not contain it.
    /* 4  */ TTerrainCell* CellAddress(std::int32_t x, std::int32_t y) override;
    /* 5  */ void SetStyle(std::int32_t style) override;
    /* 6  */ bool IsInside(std::int32_t x, std::int32_t y) const override { return Contains(x, y); }
    /* 7  */ bool IsOnLevel(std::int32_t x, std::int32_t y, float h) override;
    /* 8  */ void Draw(bool pick) override;
    /* 9  */ void DrawGrid() override;
    /* 10 */ void Flatten(std::int32_t cx, std::int32_t cy, std::int32_t radius, bool clearLift) override;
    /* 11 */ TBaseNavMeshNode* NodeAt(std::int32_t x, std::int32_t y) override;
    /* 12 */ std::int32_t NodeIndexAt(std::int32_t x, std::int32_t y) override;
    /* 13 */ void CullRegions() override;
    // Builds into ScratchMesh and merges into NavMesh so that nodes whose
    // box did not change keep their identity; nothing without meshes.
    /* 14 */ void RebuildNavMesh() override;
    /* 15 */ bool Contains(std::int32_t x, std::int32_t y) const override;

    TRegionList& RegionList() const { return static_cast<TRegionList&>(*Regions); }
    TTerrainRegion* Region(int index) const { return RegionList().Region(index); }
    // Same as Contains, for coordinates computed from received values.
    bool ContainsWide(std::int64_t x, std::int64_t y) const;
    // The cell at an index of Cells, or nothing.
    TTerrainCell* CellAtIndex(std::size_t index) { return index < Cells.size() ? &Cells[index] : nullptr; }

    // ---- Fields, in declaration order -----------------------------------------
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // 0 "Terrain_Main", 1 "Terrain_Blasted".
    std::int32_t Style = 0;
    std::unique_ptr<TRegionList> VisibleRegions;
    // 0: the navigation mesh is rebuilt at the grid's next draw.
    std::uint8_t MeshBuilt = 0;
    // Width x Height, row-major by grid row.
    std::vector<TTerrainCell> Cells;
    std::unique_ptr<TBaseNavigationMesh> NavMesh;
    std::unique_ptr<TBaseNavigationMesh> ScratchMesh;
    // Requests for the passability refresh (TTerrain::Update).
    std::uint8_t RefreshBlocking = 0;
    std::uint8_t RefreshDoors = 0;
    std::int32_t OriginX = 0;
    std::int32_t OriginY = 0;
    TTerrain* Terrain = nullptr;
};

class TMapList : public TBaseMapList {
public:
    ~TMapList() override { FreeAll(); }
    /* 2 */ TBaseMap* Get(int index) const override;
    /* 3 */ void Put(int index, TBaseMap* grid) override;
    /* 4 */ void FreeAll() override;

    TMap* Grid(int index) const { return static_cast<TMap*>(Get(index)); }
};

// The tile of the ground texture for a cell of that type at (x, y), with
// (ox, oy) the grid origin: s0, t0, s1, t1; the part of the type's square
// (GroundTileOf) that this cell shows.
struct TTexRect {
    float S0, T0, S1, T1;
};
TTexRect GroundTileRect(std::int32_t cellType, std::int32_t x, std::int32_t y, std::int32_t originX,
                        std::int32_t originY);

}  // namespace zarvo
