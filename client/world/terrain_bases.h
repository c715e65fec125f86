#pragma once
// Abstract bases of the terrain: the terrain object of a map, its grids
// (levels), their 32 x 32 regions, the pick highlight and the navigation
// mesh. The map and things reach the terrain only through these; the terrain
// units implement every operation.
//
// The bases hold the fields that other units read across the boundary (the
// grid list, each grid's regions, a region's marks and thing list); the
// implementing classes add the rest of their fields.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/world/line_segments.h"
#include "client/world/thing_list.h"

namespace vn3d {
struct TModelRecord;
}

namespace zarvo {

class Thing;
class TWorld;
class TBaseMap;
class TBaseTerrain;
class TBaseNavMeshNode;
class TBaseNavigationMesh;

// Cell flags.
inline constexpr std::uint32_t kCellBlocked = 1;
inline constexpr std::uint32_t kCellPassable = 2;
// The cell type of void cells (no ground).
inline constexpr std::int32_t kCellVoid = 10;
// WaterLevel of a cell without water.
inline constexpr float kNoWater = -50.0f;

// One cell of a grid.
struct TTerrainCell {
    // Heights of the corners (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1).
    float Corners[4] = {0, 0, 0, 0};
    float Normal[3] = {0, 0, 0};
    float GroundLevel = 0;
    // Mean of the corners; things stand at Floor + kStandingHeight.
    float Floor = 0;
    float Lift = 0;
    float WaterLevel = kNoWater;
    std::int32_t CellType = 0;
    std::uint32_t CellFlags = 0;
};

// ============================================================================
// Regions
// ============================================================================
class TBaseTerrainRegion {
public:
    virtual ~TBaseTerrainRegion() = default;

    /* 0  */ virtual void DrawCells(bool pick) = 0;
    /* 1  */ virtual std::int32_t GridX() const = 0;
    /* 2  */ virtual std::int32_t GridY() const = 0;
    /* 3  */ virtual bool IsVisible() const = 0;
    /* 4  */ virtual bool Contains(std::int32_t x, std::int32_t y) const = 0;
    /* 5  */ virtual void Reserved5() {}
    /* 6  */ virtual void Draw(bool pick) = 0;
    /* 7  */ virtual void DrawThings(bool pick) = 0;
    /* 8  */ virtual void DrawGrid() = 0;
    /* 9  */ virtual void DrawPickBlock() = 0;
    /* 10 */ virtual bool IsUniform() const = 0;
    /* 11 */ virtual void InvalidateLists() = 0;
    /* 12 */ virtual void Reserved12() {}
    /* 13 */ virtual void ReleaseGLResources() = 0;
    // Fills a 32 x 32 block of 16-byte cell records (terrain-block layout).
    /* 14 */ virtual void CopyBlock(std::span<std::uint8_t> block) = 0;
    /* 15 */ virtual void RelaxStep() = 0;

    // Set by the render frame when the first pick pass hit the region, so the
    // second pass names its cells; cleared when the region draws its block.
    std::uint8_t PickHit = 0;
    // Set and cleared by the map (a selected thing stands here) and the
    // render frame (the pointer is over it); the terrain does not read it.
    std::uint8_t Highlight = 0;
    // Fog of war: 0 revealed, otherwise the fog mode that hid it.
    std::uint8_t Hidden = 0;
    // The things standing in the region (not owned); made on first use.
    std::unique_ptr<TThingList> Things;
    std::uint8_t ThingsListValid = 0;
    std::uint8_t CellsListValid = 0;
    std::uint8_t GridListValid = 0;
};

class TBaseRegionList {
public:
    virtual ~TBaseRegionList() = default;
    int Count() const { return static_cast<int>(Items.size()); }

    /* 2 */ virtual TBaseTerrainRegion* Get(int index) const = 0;
    /* 3 */ virtual void Put(int index, TBaseTerrainRegion* region) = 0;
    /* 4 */ virtual void FreeAll() = 0;

    // The regions; an owning list frees them in FreeAll and its destructor.
    std::vector<TBaseTerrainRegion*> Items;
};

// ============================================================================
// Grids
// ============================================================================
class TBaseMap {
public:
    virtual ~TBaseMap() = default;

    /* 0  */ virtual std::int32_t MaxX() const = 0;
    /* 1  */ virtual std::int32_t MaxY() const = 0;
    /* 2  */ virtual std::int32_t MinX() const = 0;
    /* 3  */ virtual std::int32_t MinY() const = 0;
    /* 4  */ virtual TTerrainCell* CellAddress(std::int32_t x, std::int32_t y) = 0;
    /* 5  */ virtual void SetStyle(std::int32_t style) = 0;
    /* 6  */ virtual bool IsInside(std::int32_t x, std::int32_t y) const = 0;
    /* 7  */ virtual bool IsOnLevel(std::int32_t x, std::int32_t y, float h) = 0;
    /* 8  */ virtual void Draw(bool pick) = 0;
    /* 9  */ virtual void DrawGrid() = 0;
    /* 10 */ virtual void Flatten(std::int32_t cx, std::int32_t cy, std::int32_t radius, bool clearLift) = 0;
    /* 11 */ virtual TBaseNavMeshNode* NodeAt(std::int32_t x, std::int32_t y) = 0;
    /* 12 */ virtual std::int32_t NodeIndexAt(std::int32_t x, std::int32_t y) = 0;
    /* 13 */ virtual void CullRegions() = 0;
    /* 14 */ virtual void RebuildNavMesh() = 0;
    /* 15 */ virtual bool Contains(std::int32_t x, std::int32_t y) const = 0;

    // The grid's regions (owned by the grid).
    std::unique_ptr<TBaseRegionList> Regions;
    // The wall segments the mesh build cuts along.
    TLineSegmentList Segments;
    // Counts changes of the cells' corners and water (under the world lock),
    // so what is derived from them knows when to derive it again.
    std::uint32_t CellsGeneration = 0;
};

class TBaseMapList {
public:
    virtual ~TBaseMapList() = default;
    int Count() const { return static_cast<int>(Items.size()); }

    /* 2 */ virtual TBaseMap* Get(int index) const = 0;
    /* 3 */ virtual void Put(int index, TBaseMap* grid) = 0;
    /* 4 */ virtual void FreeAll() = 0;

    std::vector<TBaseMap*> Items;
};

// ============================================================================
// Pick highlight
// ============================================================================
class TBaseTerrainHighlight {
public:
    virtual ~TBaseTerrainHighlight() = default;
    /* 0 */ virtual void Reset() = 0;
    /* 1 */ virtual void TakeHit(std::int32_t name) = 0;
    /* 2 */ virtual void Choose() = 0;

    // The picked cell: column, row, standing height (Floor + 0.051) in
    // tenths rounded, the grid holding it and the standing height itself.
    std::int32_t ResultColumn = 0;
    std::int32_t ResultRow = 0;
    std::int32_t ResultTenths = 0;
    TBaseMap* ResultGrid = nullptr;
    float ResultHeight = 0;
    // A non-void cell (top) or any cell (bottom) was hit in the last pick.
    std::uint8_t HasTop = 0;
    std::uint8_t HasBottom = 0;
};

// ============================================================================
// Terrain
// ============================================================================
class TBaseTerrain {
public:
    virtual ~TBaseTerrain() = default;

    /* 0  */ virtual TTerrainCell* CellAt(std::int32_t x, std::int32_t y) = 0;
    /* 1  */ virtual TTerrainCell* CellAtHeight(std::int32_t x, std::int32_t y, float h) = 0;
    /* 2  */ virtual TTerrainCell* CellAtHeightAny(std::int32_t x, std::int32_t y, float h) = 0;
    /* 3  */ virtual void ReleaseGLResources() = 0;
    /* 4  */ virtual void SetStyle(std::int32_t value) = 0;
    /* 5  */ virtual TBaseMap* AddMap(std::int32_t width, std::int32_t height) = 0;
    /* 6  */ virtual void SetDirty() = 0;
    /* 7  */ virtual void Update() = 0;
    /* 8  */ virtual void Draw(bool pick) = 0;
    /* 9  */ virtual void DrawPickRegions() = 0;
    /* 10 */ virtual void UpdateFogOfWar() = 0;
    /* 11 */ virtual TBaseTerrainRegion* FindRegionAt(std::int32_t x, std::int32_t y) = 0;
    /* 12 */ virtual void CommitChanges() = 0;
    /* 13 */ virtual std::int32_t CountThingsOfClassAt(const std::string& className, std::int32_t x,
                                                       std::int32_t y) = 0;
    /* 14 */ virtual float FloorHeightAt(std::int32_t x, std::int32_t y) = 0;
    /* 15 */ virtual TBaseNavMeshNode* NodeAt(std::int32_t x, std::int32_t y) = 0;
    /* 16 */ virtual TBaseNavMeshNode* NodeAtHeight(std::int32_t x, std::int32_t h, std::int32_t y) = 0;
    /* 17 */ virtual float GridToWorldX(std::int32_t x) = 0;
    /* 18 */ virtual float GridToWorldZ(std::int32_t y) = 0;
    /* 19 */ virtual void AttachThing(Thing* thing) = 0;
    /* 20 */ virtual void Dig(std::int32_t x, std::int32_t y) = 0;
    /* 21 */ virtual void RequestRelax(std::int32_t x, std::int32_t y) = 0;
    /* 22 */ virtual void Raise(std::int32_t x, std::int32_t y) = 0;
    /* 23 */ virtual void RelaxAll() = 0;
    /* 24 */ virtual void Invalidate(std::int32_t flags, std::int32_t x, std::int32_t y) = 0;
    /* 25 */ virtual bool InsideAnyMap(std::int32_t x, std::int32_t y) = 0;
    // RelaxAll done at once on the calling thread: both relaxation steps of
    // every region, as one wake-up of the terrain thread runs them, before
    // it returns. The dispatcher settles a received map with it while the
    // field is paused, so the field never draws the map unsmoothed.
    virtual void RelaxAllNow() = 0;

    // The grids, the first being the ground level (owned by the terrain).
    std::unique_ptr<TBaseMapList> Maps;
    // The owning map.
    TWorld* World = nullptr;
    // The pick highlight (owned); the render frame feeds it the hit names.
    std::unique_ptr<TBaseTerrainHighlight> Highlight;
    // The regions named in the last first pick pass, in name order (the
    // name of a region is its index here; not owned).
    std::unique_ptr<TBaseRegionList> PickRegions;
    // The cursor marker the field input sets: mode 0 none, 1 the square of
    // MarkerRadius cells around the highlighted cell, 2 the rectangle
    // MarkerRect (x1, y1, x2, y2), 4 the square and one cell toward
    // MarkerAngle (degrees).
    std::int32_t MarkerRadius = -1;
    std::uint8_t MarkerMode = 0;
    std::int32_t MarkerRect[4] = {0, 0, 0, 0};
    std::int32_t MarkerAngle = 0;

    // Every grid's cells may have changed (corners or water).
    void CellsChanged() {
        if (!Maps) return;
        for (TBaseMap* grid : Maps->Items)
            if (grid) ++grid->CellsGeneration;
    }

    // Calls visit(region) for every region of every grid, grids in order.
    template <class Visit>
    void ForEachRegion(Visit&& visit) const {
        if (!Maps) return;
        for (TBaseMap* grid : Maps->Items) {
            if (!grid || !grid->Regions) continue;
            for (TBaseTerrainRegion* region : grid->Regions->Items)
                if (region) visit(region);
        }
    }
};

// ============================================================================
// Navigation mesh
// ============================================================================
class TBaseNavMeshNode {
public:
    virtual ~TBaseNavMeshNode() = default;
    /* 0 */ virtual void ComputeBounds() = 0;
    /* 1 */ virtual bool HasLink(TBaseNavMeshNode* target, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                 std::int32_t y2) const = 0;
    /* 2 */ virtual bool IsVisible() = 0;
    /* 3 */ virtual bool HasLinkTo(TBaseNavMeshNode* target) const = 0;

    // GroundLevel at the node's centre cell + 0.08.
    float NodeHeight = 0;
    // The cells the node covers, both bounds inclusive.
    std::int32_t BoxMinX = 0;
    std::int32_t BoxMinY = 0;
    std::int32_t BoxMaxX = 0;
    std::int32_t BoxMaxY = 0;
    // Set by a lair flag; cleared by the terrain's door refresh.
    std::uint8_t LairMark = 0;
    // The path search's visited mark and the rebuild merge's keep mark.
    std::uint8_t SearchMark = 0;
};

class TBaseNavigationMesh {
public:
    virtual ~TBaseNavigationMesh() = default;
    int Count() const { return static_cast<int>(Items.size()); }

    /* 2 */ virtual TBaseNavMeshNode* Get(int index) const = 0;
    /* 3 */ virtual void Put(int index, TBaseNavMeshNode* node) = 0;
    /* 4 */ virtual void BuildNavMesh() = 0;
    /* 5 */ virtual void DrawInspection() = 0;
    /* 6 */ virtual void LinkNavMesh() = 0;
    /* 7 */ virtual std::int32_t IndexOfBox(const TBaseNavMeshNode* node) const = 0;
    /* 8 */ virtual void Clear() = 0;

    // The nodes (owned by the mesh).
    std::vector<TBaseNavMeshNode*> Items;
    // 0 while the mesh is being built or merged.
    std::uint8_t MeshReady = 0;
};

}  // namespace zarvo
