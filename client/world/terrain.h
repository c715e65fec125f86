#pragma once
// TTerrain: the ground of one map. It holds the stacked cell grids (the
// first is the ground level), answers cell, height and navigation-node
// queries at grid positions, draws the ground with its water and cursor
// marker, runs both GL pick passes over it and decodes the picked cell
// (TTerrainHighlight), keeps each region's list of the things standing in
// it, hides regions again under fog of war, refreshes the passability bits
// of the cells and invalidates cached state on request. Digging, raising,
// relaxation and the terrain thread are in ground_shaping.h.
//
// Threads: the render thread draws and picks (and culls when the camera
// rebuilds its frustum), the motion thread calls Update and
// UpdateFogOfWar, things call the queries and AttachThing wherever they
// move, the network thread adds and fills grids. Operations that change
// grids, regions or their lists take the world lock; the cell queries do
// not (they only index arrays that live as long as the terrain).
//
// The unit (uTerrain) creates a terrain for every map through the
// map-created hook AttachTerrain, installed by InitTerrainUnit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/world/terrain_bases.h"
#include "client/world/terrain_grid.h"
#include "client/world/thing.h"
#include "engine/model_records.h"

namespace zarvo {

class TWorld;

// Where a thing stands on a cell: its Floor + 0.051.
float StandingHeight(const TTerrainCell& cell);
// A height in tenths of a unit, as picks and path requests carry it:
// Round(height x 10), ties to even; a height without an integer number of
// tenths (received heights may be anything) answers 0 or the nearest end
// of the range.
std::int32_t HeightTenths(float height);

// The ground model files of the two ground styles, from the program folder.
inline constexpr const char* kGroundModelFiles[2] = {"Models\\Terrain\\Terrain_Main.cgm",
                                                     "Models\\Terrain\\Terrain_Blasted.cgm"};

// ============================================================================
// Pick highlight
// ============================================================================
class TTerrainHighlight : public TBaseTerrainHighlight {
public:
    explicit TTerrainHighlight(TTerrain* terrain);

    // Clears the candidates; the previous result cell and height stay.
    /* 0 */ void Reset() override;
    // Takes one hit name of the second pick pass (a cell name).
    /* 1 */ void TakeHit(std::int32_t name) override;
    // The highest non-void cell hit, else the lowest cell hit.
    /* 2 */ void Choose() override;

    // The next GL name to give a cell in the second pick pass.
    std::int32_t NextName = 0;
    // The regions whose cells were named in the second pass, in name order.
    TRegionList PickedRegions{false};
    TTerrain* Terrain = nullptr;

private:
    struct TCandidate {
        std::int32_t Column = 0;
        std::int32_t Row = 0;
        std::int32_t Tenths = 0;
        TBaseMap* Grid = nullptr;
        float Height = 0;
    };
    void TakeResult(const TCandidate& c);

    float topBest_ = -1e6f;
    float bottomBest_ = 1e6f;
    TCandidate top_;
    TCandidate bottom_;
};

// ============================================================================
// Terrain
// ============================================================================
class TTerrain : public TBaseTerrain {
public:
    // Loads the style-0 ground model and, for a map wider than 0, adds the
    // first grid of the map's size centred on the world origin.
    explicit TTerrain(TWorld* map);
    ~TTerrain() override;
    TTerrain(const TTerrain&) = delete;
    TTerrain& operator=(const TTerrain&) = delete;

    /* 0  */ TTerrainCell* CellAt(std::int32_t x, std::int32_t y) override;
    /* 1  */ TTerrainCell* CellAtHeight(std::int32_t x, std::int32_t y, float h) override;
    /* 2  */ TTerrainCell* CellAtHeightAny(std::int32_t x, std::int32_t y, float h) override;
    /* 3  */ void ReleaseGLResources() override;
    /* 4  */ void SetStyle(std::int32_t value) override;
    /* 5  */ TBaseMap* AddMap(std::int32_t width, std::int32_t height) override;
    /* 6  */ void SetDirty() override;
    /* 7  */ void Update() override;
    /* 8  */ void Draw(bool pick) override;
    /* 9  */ void DrawPickRegions() override;
    /* 10 */ void UpdateFogOfWar() override;
    /* 11 */ TBaseTerrainRegion* FindRegionAt(std::int32_t x, std::int32_t y) override;
    /* 12 */ void CommitChanges() override;
    /* 13 */ std::int32_t CountThingsOfClassAt(const std::string& className, std::int32_t x,
                                               std::int32_t y) override;
    /* 14 */ float FloorHeightAt(std::int32_t x, std::int32_t y) override;
    /* 15 */ TBaseNavMeshNode* NodeAt(std::int32_t x, std::int32_t y) override;
    /* 16 */ TBaseNavMeshNode* NodeAtHeight(std::int32_t x, std::int32_t h, std::int32_t y) override;
    /* 17 */ float GridToWorldX(std::int32_t x) override;
    /* 18 */ float GridToWorldZ(std::int32_t y) override;
    /* 19 */ void AttachThing(Thing* thing) override;
    // Digging, raising and relaxation requests: ground_shaping.cpp.
    /* 20 */ void Dig(std::int32_t x, std::int32_t y) override;
    /* 21 */ void RequestRelax(std::int32_t x, std::int32_t y) override;
    /* 22 */ void Raise(std::int32_t x, std::int32_t y) override;
    /* 23 */ void RelaxAll() override;
    /* 24 */ void Invalidate(std::int32_t flags, std::int32_t x, std::int32_t y) override;
    /* 25 */ bool InsideAnyMap(std::int32_t x, std::int32_t y) override;
    // RelaxAll carried out on the calling thread (ground_shaping.cpp).
    void RelaxAllNow() override;

    TMapList& Grids() const { return static_cast<TMapList&>(*Maps); }
    TMap* Grid(int index) const { return Grids().Grid(index); }
    int GridCount() const { return Maps->Count(); }
    TTerrainHighlight& TerrainHighlight() const { return static_cast<TTerrainHighlight&>(*Highlight); }
    TRegionList& PickRegionList() const { return static_cast<TRegionList&>(*PickRegions); }
    // The ground model of a style (0 or 1) when it is loaded.
    vn3d::TModelRecord* GroundModel(std::int32_t style) const;
    // Loads the ground model of a style (0 or 1) when it is not loaded yet,
    // with the map's texture table current; another style loads nothing.
    void LoadGroundModel(std::int32_t style);
    // The texture the cells of a grid of that style are drawn with: element
    // 0's texture of the style's ground model, else of the style-0 model;
    // nothing when neither is there (the cells are then drawn untextured).
    vn3d::TBaseTextureClass* GroundTexture(std::int32_t style) const;
    // The cells the cursor marker covers, in drawing order, kept to the
    // grids' bounds (a cell without ground is then skipped when drawn).
    std::vector<TGridCell> MarkerCells() const;

    // ---- Fields, in declaration order (the highlight, maps, pick list and
    // marker are in the base) ----------------------------------------------------
    std::int32_t TerrainStyle = 0;
    // The pick argument of the last grid draw.
    std::uint8_t PickPass = 0;
    float TextureScale = 1.0f;
    // Regions that passed the last culling, summed over all grids.
    std::int32_t VisibleRegionCount = 0;
    vn3d::TModelPtr GroundModels[2];
    // While set no grid draws or picks.
    std::uint8_t Dirty = 0;
    // Set when a grid's mesh was rebuilt: the next draw links every mesh.
    std::uint8_t RelinkMeshes = 0;
    std::uint32_t WaterTexture = 0;

private:
    TTerrainCell* CellAtHeightImpl(std::int32_t x, std::int32_t y, float h, bool voidToo);
    void MakeWaterTexture();
    void DrawMarker();
};

// The 16 RGBA texels of the water texture, drawn from the dice.
std::vector<std::uint8_t> MakeWaterTexels();

// ============================================================================
// Unit
// ============================================================================

// The map-created hook: calls the hook it replaced, names the map's unit
// "uTerrain", gives the map its terrain and starts the terrain thread when
// it is not running.
void AttachTerrain(TWorld* map);
// Chains AttachTerrain into the map-created hooks. Call once, on the
// uTerrain line of the client's start-up.
void InitTerrainUnit();
// Stops the terrain thread. Call before the world core is finalised (the
// thread waits on the root's terrain events), without the world lock held.
void FinalizeTerrainUnit();

}  // namespace zarvo
