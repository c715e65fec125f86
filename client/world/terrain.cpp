// TTerrain: construction, cell and node queries, the passability refresh,
// invalidation, drawing with the water texture and cursor marker, the pick
// passes and their decoding, fog of war, region thing lists, and the
// unit's map-created hook.
//
// Sections: construction | queries | refresh and invalidation | drawing |
// picking | fog of war | things in regions | unit
#include "client/world/terrain.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <filesystem>
#include <optional>

#include "client/world/ground_shaping.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/cgm_file.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "engine/vector_math.h"
#include "platform/paths.h"
#include "platform/system_services.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// Queries for a height start below every floor a map has.
constexpr float kLowestFloor = -100000.0f;

// A ProgramFolder that has been set takes precedence over the folder the platform reports.
std::filesystem::path ProgramBase() {
    return ProgramFolder.empty() ? platform::ProgramFolder() : ProgramFolder;
}


}  // namespace

// The height just above a cell's floor that FloorHeightAt and the pick results report. The sum is
// made in double and narrowed once, so the float is rounded a single time.
float StandingHeight(const TTerrainCell& cell) {
    return static_cast<float>(static_cast<double>(cell.Floor) + 0.051);
}

// Turns a height into whole tenths: 3.051 gives 30.51 and so 31. NaN answers 0 and values beyond
// the 32-bit range stick to its ends, because converting either straight to an integer is
// undefined in C++.
std::int32_t HeightTenths(float height) {
    const double v = static_cast<double>(height) * 10.0;
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(r);
}

// ============================================================================
// Construction
// ============================================================================

TTerrain::TTerrain(TWorld* map) {
    MarkerMode = 0;
    TerrainStyle = 0;
    MarkerRadius = -1;
    MarkerAngle = 0;
    World = map;
    // World has to be set by now, as loading asks it for the texture table. Style 0 is loaded up
    // front because GroundTexture falls back to it.
    LoadGroundModel(0);
    Dirty = 0;
    RelinkMeshes = 0;
    TextureScale = 1.0f;
    WaterTexture = 0;

    Maps = std::make_unique<TMapList>();
    if (map && map->Width > 0) {
        auto* first = static_cast<TMap*>(AddMap(map->Width, map->Height));
        // Centres the first grid on the world origin: a width of 40 starts at -20. Odd sizes round
        // towards zero, so 5 starts at -2.
        first->OriginX = (-map->Width) / 2;
        first->OriginY = (-map->Height) / 2;
    }
    Highlight = std::make_unique<TTerrainHighlight>(this);
    PickRegions = std::make_unique<TRegionList>(false);
}

TTerrain::~TTerrain() {
    Maps.reset();
    if (PickRegions) PickRegionList().Clear();
    PickRegions.reset();
    Highlight.reset();
    for (vn3d::TModelPtr& model : GroundModels) model.reset();
}

vn3d::TModelRecord* TTerrain::GroundModel(std::int32_t style) const {
    // Styles other than 0 and 1 answer null instead of indexing past the two models.
    return style == 0 || style == 1 ? GroundModels[style].get() : nullptr;
}

void TTerrain::LoadGroundModel(std::int32_t style) {
    if (style != 0 && style != 1) return;
    // A model is loaded once. When the file is not found the slot stays null, so a later call
    // tries again.
    if (GroundModels[style]) return;
    std::optional<std::filesystem::path> file = platform::ResolvePath(ProgramBase(), kGroundModelFiles[style]);
    if (!file) return;
    GroundModels[style] = vn3d::LoadModelFile(*file, TextureTableOf(World));
}

vn3d::TBaseTextureClass* TTerrain::GroundTexture(std::int32_t style) const {
    // Tries the wanted style, then style 0, so a style whose model is absent or has no texture on
    // its first element borrows the default ground. Null means neither had one.
    for (std::int32_t s : {style, 0}) {
        vn3d::TModelRecord* model = GroundModel(s);
        if (!model || !model->Elements) continue;
        if (vn3d::TElementRecord* element = model->Elements->Get(0))
            if (element->Texture) return element->Texture;
    }
    return nullptr;
}

TBaseMap* TTerrain::AddMap(std::int32_t width, std::int32_t height) {
    TWorldLockGuard lock(WorldLock());
    auto* grid = new TMap(width, height);
    // The back pointer is set before the grid enters Maps, and under the lock, so another thread
    // that takes the lock cannot find a grid without its terrain.
    grid->Terrain = this;
    Maps->Items.push_back(grid);
    return grid;
}

void TTerrain::SetStyle(std::int32_t value) { TerrainStyle = value; }

void TTerrain::SetDirty() {
    TWorldLockGuard lock(WorldLock());
    Dirty = 1;
}

void TTerrain::CommitChanges() {
    // Invalidate takes the same lock again while this guard still holds it, so the world lock must
    // allow nested locking by one thread.
    TWorldLockGuard lock(WorldLock());
    Dirty = 0;
    // 32 rebuilds the visible region lists at once.
    Invalidate(32, 0, 0);
    if (World) World->ChangedFlag = 1;
}

// ============================================================================
// Queries
// ============================================================================

TTerrainCell* TTerrain::CellAt(std::int32_t x, std::int32_t y) {
    // Grids may overlap. The first grid in list order with a non-void cell here wins; a void cell
    // is answered only when no grid offers better, and null means that no grid covers the place.
    TTerrainCell* firstVoid = nullptr;
    for (TBaseMap* grid : Maps->Items) {
        TTerrainCell* cell = grid->CellAddress(x, y);
        if (!cell) continue;
        if (cell->CellType != kCellVoid) return cell;
        if (!firstVoid) firstVoid = cell;
    }
    return firstVoid;
}

TTerrainCell* TTerrain::CellAtHeightImpl(std::int32_t x, std::int32_t y, float h, bool voidToo) {
    // The highest floor not above this limit is chosen. The 0.09 of slack lets a query slightly
    // under a floor still find it: with floors at 0, 3 and 6, a height of 2.95 gives 3.04 and
    // picks 3.
    const float limit = static_cast<float>(static_cast<double>(h) + 0.09);
    float best = kLowestFloor;
    TTerrainCell* found = nullptr;
    for (TBaseMap* grid : Maps->Items) {
        TTerrainCell* cell = grid->CellAddress(x, y);
        if (!cell || (!voidToo && cell->CellType == kCellVoid)) continue;
        // The strict comparison with best keeps the earlier grid when two floors are equally high.
        if (cell->Floor <= limit && cell->Floor > best) {
            best = cell->Floor;
            found = cell;
        }
    }
    return found;
}

TTerrainCell* TTerrain::CellAtHeight(std::int32_t x, std::int32_t y, float h) {
    return CellAtHeightImpl(x, y, h, false);
}

// Void cells count here, which lets DrawMarker cover places that have no ground.
TTerrainCell* TTerrain::CellAtHeightAny(std::int32_t x, std::int32_t y, float h) {
    return CellAtHeightImpl(x, y, h, true);
}

bool TTerrain::InsideAnyMap(std::int32_t x, std::int32_t y) {
    for (TBaseMap* grid : Maps->Items)
        if (grid->Contains(x, y)) return true;
    return false;
}

// Answers the middle of a cell, not its edge: cells are 0.1 wide, so column 3 spans 0.3 to 0.4 and
// gives 0.35.
float TTerrain::GridToWorldX(std::int32_t x) { return static_cast<float>(0.1L * x + 0.05L); }

// Grid rows run along the world's Z axis; Y is height.
float TTerrain::GridToWorldZ(std::int32_t y) { return static_cast<float>(0.1L * y + 0.05L); }

float TTerrain::FloorHeightAt(std::int32_t x, std::int32_t y) {
    if (!InsideAnyMap(x, y)) return 0.0f;
    // CellAt takes no height, so where grids overlap this is the floor of the first non-void one,
    // not of the highest. Places off the map answer 0, which a floor can have as well.
    TTerrainCell* cell = CellAt(x, y);
    return cell ? StandingHeight(*cell) : 0.0f;
}

// The first match in grid order is answered. AttachThing files things by this same search, and
// CountThingsOfClassAt relies on that to look in the right list.
TBaseTerrainRegion* TTerrain::FindRegionAt(std::int32_t x, std::int32_t y) {
    for (TBaseMap* grid : Maps->Items)
        for (TBaseTerrainRegion* region : grid->Regions->Items)
            if (region->Contains(x, y)) return region;
    return nullptr;
}

TBaseNavMeshNode* TTerrain::NodeAt(std::int32_t x, std::int32_t y) {
    TBaseNavMeshNode* firstFound = nullptr;
    for (TBaseMap* grid : Maps->Items) {
        TTerrainCell* cell = grid->CellAddress(x, y);
        if (!cell) continue;
        TBaseNavMeshNode* node = grid->NodeAt(x, y);
        if (node && !firstFound) firstFound = node;
        // The first non-void cell settles the answer even when its node is null; a node found
        // earlier over a void cell is then passed over. Such a node is used only if every covering
        // cell is void.
        if (cell->CellType != kCellVoid) return node;
    }
    return firstFound;
}

TBaseNavMeshNode* TTerrain::NodeAtHeight(std::int32_t x, std::int32_t h, std::int32_t y) {
    // Compared as a 32-bit float, so a floor of exactly 0.1h + 0.06 is not
    // below it.
    const float standing = static_cast<float>(0.1 * h + 0.06);
    float best = kLowestFloor;
    TBaseNavMeshNode* found = nullptr;
    for (TBaseMap* grid : Maps->Items) {
        TTerrainCell* cell = grid->CellAddress(x, y);
        if (!cell) continue;
        TBaseNavMeshNode* node = grid->NodeAt(x, y);
        // The floor decides whether a node is in reach, but NodeHeight decides which of those in
        // reach is highest.
        if (node && node->NodeHeight > best && standing > cell->Floor) {
            best = node->NodeHeight;
            found = node;
        }
    }
    return found;
}

std::int32_t TTerrain::CountThingsOfClassAt(const std::string& className, std::int32_t x, std::int32_t y) {
    TWorldLockGuard lock(WorldLock());
    TBaseTerrainRegion* region = FindRegionAt(x, y);
    // Only things already filed by AttachThing are seen, because the count reads the region's own
    // list.
    if (!region || !region->Things) return 0;
    std::int32_t count = 0;
    for (Thing* thing : region->Things->Items) {
        if (!thing || !platform::SameTextAscii(thing->ClassName(), className)) continue;
        // The list covers the whole region, so each thing's own cell has to be compared too.
        if (thing->GetGridCell() == TGridCell{x, y}) ++count;
    }
    return count;
}

// ============================================================================
// Refresh and invalidation
// ============================================================================

void TTerrain::Update() {
    TWorldLockGuard lock(WorldLock());
    bool blockingChanged = false;
    bool doorsChanged = false;
    for (TBaseMap* base : Maps->Items) {
        auto* grid = static_cast<TMap*>(base);
        if (grid->RefreshBlocking) {
            // Cleared before the events go out, so a refresh that a handler asks for stays pending
            // for the next Update.
            grid->RefreshBlocking = 0;
            // Assigning the flags rather than masking them also wipes the passable marks. That is
            // why RefreshDoors is set below, and why this block comes before the door block: both
            // then run in the same pass.
            for (TTerrainCell& cell : grid->Cells) cell.CellFlags = cell.CellType == kCellVoid ? kCellBlocked : 0;
            grid->MeshBuilt = 0;
            grid->RefreshDoors = 1;
            blockingChanged = true;
        }
        if (grid->RefreshDoors) {
            grid->RefreshDoors = 0;
            if (grid->NavMesh)
                for (TBaseNavMeshNode* node : grid->NavMesh->Items)
                    if (node) node->LairMark = 0;
            // Only the passable bit goes; the blocked marks stay valid when just the doors
            // changed.
            for (TTerrainCell& cell : grid->Cells) cell.CellFlags &= ~kCellPassable;
            doorsChanged = true;
        }
    }
    if (!World) return;
    // Walls and entry ways mark their cells; they may add or free things, so
    // the array is read afresh at every step.
    for (auto [changed, event] : {std::pair{blockingChanged, evMarkBlocking}, {doorsChanged, evMarkPassable}}) {
        // Blocking marks are made by all things before passable ones, so a door is marked on cells
        // whose walls are already in place. One changed grid is enough to send the event to the
        // things of the whole world.
        if (!changed) continue;
        for (int i = 0; i < World->ThingCount(); ++i) {
            Thing* thing = World->GetThing(i);
            if (thing && !thing->Removed) thing->HandleEvent(event, 0, nullptr);
        }
    }
}

// The flags are bits and can be combined: 3 asks for both doors and blocking. 1, 2 and 8 only
// leave a mark on the grids, and Update acts on the first two later; 4, 16 and 32 do their work
// before this returns.
void TTerrain::Invalidate(std::int32_t flags, std::int32_t, std::int32_t) {
    TWorldLockGuard lock(WorldLock());
    // Summed apart: culling may ask the camera, whose frustum rebuild comes
    // back here with 32 before this loop ends.
    std::int32_t visible = 0;
    for (TBaseMap* base : Maps->Items) {
        auto* grid = static_cast<TMap*>(base);
        if (flags & 1) grid->RefreshDoors = 1;
        if (flags & 2) grid->RefreshBlocking = 1;
        if ((flags & 4) && grid->NavMesh)
            for (TBaseNavMeshNode* node : grid->NavMesh->Items)
                if (node) node->SearchMark = 0;
        if (flags & 8) grid->MeshBuilt = 0;
        if (flags & 16)
            for (TBaseTerrainRegion* region : grid->Regions->Items) region->InvalidateLists();
        if (flags & 32) {
            grid->CullRegions();
            visible += grid->VisibleRegions->Count();
        }
    }
    // Without bit 32 nothing was summed, so the earlier count must stay.
    if (flags & 32) VisibleRegionCount = visible;
}

// ============================================================================
// Drawing
// ============================================================================

std::vector<std::uint8_t> MakeWaterTexels() {
    std::vector<std::uint8_t> texels;
    texels.reserve(64);
    // Sixteen texels of four bytes make the 4 by 4 image that MakeWaterTexture uploads.
    for (int i = 0; i < 16; ++i) {
        const std::int32_t r = platform::Random(100);
        std::uint8_t grey = 0;
        // The bounds are cumulative: a roll of 23 fails the first test, passes the second and
        // gives 112. Rolls of 56 and more keep 0.
        if (r < 21)
            grey = 80;
        else if (r < 26)
            grey = 112;
        else if (r < 50)
            grey = 170;
        else if (r < 56)
            grey = 238;
        // Grey fills red and green while blue stays full, so a higher grey gives a paler blue. The
        // alpha of 85 is a third of full opacity.
        texels.insert(texels.end(), {grey, grey, 255, 85});
    }
    return texels;
}

void TTerrain::MakeWaterTexture() {
    const std::vector<std::uint8_t> texels = MakeWaterTexels();
    // Needs a current OpenGL context, which is why Draw calls this on first use and the
    // constructor does not.
    GLuint name = 0;
    glGenTextures(1, &name);
    WaterTexture = name;
    vn3d::BindGLTexture(static_cast<std::int32_t>(name));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // OpenGL's default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
    // line the texture would be incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The first 4 is the number of colour components, the next two are width and height.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

void TTerrain::Draw(bool pick) {
    TWorldLockGuard lock(WorldLock());
    if (WaterTexture == 0) MakeWaterTexture();
    if (pick) {
        // Cell names start at the thing count, which keeps them apart from the numbers 0 to
        // ThingCount() - 1. DrawPickRegions keeps its regions in another list, so clearing this
        // one leaves that pass alone.
        TerrainHighlight().NextName = World ? World->ThingCount() : 0;
        TerrainHighlight().PickedRegions.Clear();
    }
    // Walks a copy of the list, so a grid added while drawing cannot upset the loop.
    for (TBaseMap* grid : std::vector<TBaseMap*>(Maps->Items)) grid->Draw(pick);
    // The marker is left out of a pick, so it cannot be hit in place of the ground under it.
    if (!pick) DrawMarker();
    // Linking waits until all grids have drawn and then runs once for all of them, however many
    // asked for it.
    if (RelinkMeshes) {
        for (TBaseMap* base : Maps->Items)
            if (auto* grid = static_cast<TMap*>(base); grid->NavMesh) grid->NavMesh->LinkNavMesh();
        RelinkMeshes = 0;
    }
}

std::vector<TGridCell> TTerrain::MarkerCells() const {
    std::vector<TGridCell> cells;
    if (Maps->Count() == 0) return cells;
    // Cells off every grid are never drawn: the loops keep to the grids'
    // bounds whatever radius or rectangle they are given.
    std::int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (TBaseMap* grid : Maps->Items) {
        minX = std::min<std::int64_t>(minX, grid->MinX());
        minY = std::min<std::int64_t>(minY, grid->MinY());
        // MaxX and MaxY lie one past the last cell, while the rectangles below include both ends.
        maxX = std::max<std::int64_t>(maxX, grid->MaxX() - 1);
        maxY = std::max<std::int64_t>(maxY, grid->MaxY() - 1);
    }
    auto addRect = [&](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
        // A rectangle whose start lies past its end adds nothing, which is how the initial
        // MarkerRadius of -1 draws no square: it would run from hx + 1 to hx - 1.
        for (std::int64_t x = std::max(x1, minX); x <= std::min(x2, maxX); ++x)
            for (std::int64_t y = std::max(y1, minY); y <= std::min(y2, maxY); ++y)
                cells.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    };
    // Widened to 64 bits so that adding or subtracting a very large radius cannot overflow.
    const std::int64_t hx = Highlight->ResultColumn;
    const std::int64_t hy = Highlight->ResultRow;
    const std::int64_t r = MarkerRadius;
    switch (MarkerMode) {
        case 1:
            // A square around the picked cell: radius 0 marks that cell alone, radius 1 marks 3 by
            // 3.
            addRect(hx - r, hy - r, hx + r, hy + r);
            break;
        case 2:
            // The two corners may come in either order, as after a drag up or to the left.
            addRect(std::min(MarkerRect[0], MarkerRect[2]), std::min(MarkerRect[1], MarkerRect[3]),
                    std::max(MarkerRect[0], MarkerRect[2]), std::max(MarkerRect[1], MarkerRect[3]));
            break;
        case 4: {
            addRect(hx - r, hy - r, hx + r, hy + r);
            const float c = vn3d::CosDeg(MarkerAngle);
            const float s = vn3d::SinDeg(MarkerAngle);
            const std::int64_t sx = c > 0 ? 1 : (c < 0 ? -1 : 0);
            const std::int64_t sy = s > 0 ? 1 : (s < 0 ? -1 : 0);
            // Adds one cell in the direction of MarkerAngle, as a pointer on the square. With
            // radius 2 and angle 0 the cosine is 1, so x is hx + 2 + 1, just outside the edge,
            // while y stays hy. The extra step follows the sign, so a zero component adds none.
            const std::int64_t x = hx + static_cast<std::int64_t>(std::nearbyint(static_cast<double>(r) * c)) + sx;
            const std::int64_t y = hy + static_cast<std::int64_t>(std::nearbyint(static_cast<double>(r) * s)) + sy;
            addRect(x, y, x, y);
            break;
        }
        default:
            break;
    }
    return cells;
}

void TTerrain::DrawMarker() {
    const std::vector<TGridCell> cells = MarkerCells();
    WorldLighting(World, false);
    WorldTexturing(World, false);
    // Its quads run clockwise seen from above, as the cells'.
    vn3d::SetGLCulling(false);
    // Lifts the marker slightly off the ground so the two do not compete for the same depth. The
    // opposite translation at the end undoes it, since the matrix is not saved.
    glTranslatef(0, 0.001f, 0);
    glColor4f(1, 1, 1, 0.8f);
    const float h = Highlight->ResultHeight;
    for (const TGridCell& at : cells) {
        // The picked height selects the storey, so the marker lies on the picked level and not on
        // one above it. The marker bounds enclose all grids together, so a cell in a gap between
        // two grids has no ground and is skipped.
        const TTerrainCell* c = CellAtHeightAny(at.Column, at.Row, h);
        if (!c) continue;
        // Both edges are computed from whole column numbers, so the right edge of one cell equals
        // the left edge of the next exactly and no seam shows.
        const float x0 = static_cast<float>(0.1 * at.Column), x1 = static_cast<float>(0.1 * (at.Column + 1));
        const float z0 = static_cast<float>(0.1 * at.Row), z1 = static_cast<float>(0.1 * (at.Row + 1));
        glBegin(GL_QUADS);
        glNormal3f(0, 1, 0);
        // Corners run around the cell: 0 and 1 along the low Z edge, 2 and 3 back along the high
        // one. Using each corner's own height makes the marker follow a slope.
        glVertex3f(x0, c->Corners[0] + 0.051f, z0);
        glVertex3f(x1, c->Corners[1] + 0.051f, z0);
        glVertex3f(x1, c->Corners[2] + 0.051f, z1);
        glVertex3f(x0, c->Corners[3] + 0.051f, z1);
        glEnd();
    }
    // Colour is global OpenGL state; left at 0.8 alpha it would tint whatever is drawn next.
    glColor4f(1, 1, 1, 1);
    glTranslatef(0, -0.001f, 0);
    WorldLighting(World, true);
    WorldTexturing(World, true);
}

void TTerrain::ReleaseGLResources() {
    TWorldLockGuard lock(WorldLock());
    if (WaterTexture != 0) {
        GLuint name = WaterTexture;
        glDeleteTextures(1, &name);
        // OpenGL may hand a deleted name out again. If the remembered binding kept it, binding the
        // new texture could be taken for a repeat and skipped.
        if (vn3d::LastBoundTexture == static_cast<std::int32_t>(name)) vn3d::LastBoundTexture = -1;
        // Zero makes the next Draw build the texture anew.
        WaterTexture = 0;
    }
    ForEachRegion([](TBaseTerrainRegion* region) { region->ReleaseGLResources(); });
}

// ============================================================================
// Picking
// ============================================================================

void TTerrain::DrawPickRegions() {
    TWorldLockGuard lock(WorldLock());
    PickRegionList().Clear();
    // The blocks' corners run clockwise seen from above, as the cells'.
    vn3d::SetGLCulling(false);
    // A region the pick cannot reach is neither drawn nor named; it is not
    // hit, so the second pass names none of its cells.
    const vn3d::TViewVolume view = vn3d::TViewVolume::Current();
    for (TBaseMap* base : Maps->Items) {
        auto* grid = static_cast<TMap*>(base);
        // Goes over a copy, so the loop does not depend on the visible list staying unchanged
        // while blocks are drawn.
        for (TBaseTerrainRegion* region : std::vector<TBaseTerrainRegion*>(grid->VisibleRegions->Items)) {
            auto* r = static_cast<TTerrainRegion*>(region);
            if (r->CellsBox().Outside(view)) {
                // Clears a hit left from an earlier pick, which would otherwise let this region
                // into the second pass.
                r->PickHit = 0;
                continue;
            }
            r->DrawPickBlock();
        }
    }
}

TTerrainHighlight::TTerrainHighlight(TTerrain* terrain) : Terrain(terrain) {}

// Call this first, then TakeHit for each hit name, then Choose. Column, row and height of the last
// result are kept, so the marker stays where it was when a pick hits no ground.
void TTerrainHighlight::Reset() {
    ResultTenths = 0;
    ResultGrid = nullptr;
    // Starting far below and far above normal heights lets the first suitable hit win either
    // contest.
    topBest_ = -1e6f;
    bottomBest_ = 1e6f;
    HasTop = 0;
    HasBottom = 0;
}

void TTerrainHighlight::TakeHit(std::int32_t name) {
    if (!Terrain) return;
    for (TBaseTerrainRegion* base : PickedRegions.Items) {
        auto* region = static_cast<TTerrainRegion*>(base);
        // Each region holds the half-open range from PickFirstName up to but not including
        // PickEndName. Names outside all ranges, such as those of things, fall through without
        // effect.
        if (!(region->PickFirstName <= name && name < region->PickEndName)) continue;
        TMap* grid = nullptr;
        // The region is looked up in the grids' lists because the result must also tell which grid
        // was hit.
        for (TBaseMap* candidate : Terrain->Maps->Items) {
            if (static_cast<TMap*>(candidate)->RegionList().IndexOf(region) >= 0) {
                grid = static_cast<TMap*>(candidate);
                break;
            }
        }
        if (!grid) continue;
        // Names run down a column before moving to the next: offset kRegionSize + 2 is the
        // region's second column, third row.
        const std::int32_t off = name - region->PickFirstName;
        const std::int32_t x = region->GridX() + off / kRegionSize;
        const std::int32_t y = region->GridY() + off % kRegionSize;
        const TTerrainCell* cell = grid->CellAddress(x, y);
        if (!cell) return;
        const float standing = StandingHeight(*cell);
        const std::int32_t tenths = HeightTenths(standing);
        // A void cell can become the bottom candidate but not the top one, so real ground is
        // preferred wherever some was hit.
        if (cell->GroundLevel > topBest_ && cell->CellType != kCellVoid) {
            top_ = {x, y, tenths, grid, standing};
            topBest_ = standing;
            HasTop = 1;
        }
        if (cell->GroundLevel < bottomBest_) {
            bottom_ = {x, y, tenths, grid, standing};
            bottomBest_ = standing;
            HasBottom = 1;
        }
        return;
    }
}

void TTerrainHighlight::TakeResult(const TCandidate& c) {
    ResultColumn = c.Column;
    ResultRow = c.Row;
    ResultTenths = c.Tenths;
    ResultGrid = c.Grid;
    ResultHeight = c.Height;
}

void TTerrainHighlight::Choose() {
    // The bottom candidate is used only when no hit qualified as top, for instance when the pick
    // met nothing but void cells. With neither, the results stay as Reset left them.
    if (HasTop)
        TakeResult(top_);
    else if (HasBottom)
        TakeResult(bottom_);
}

// ============================================================================
// Fog of war
// ============================================================================

void TTerrain::UpdateFogOfWar() {
    TWorldLockGuard lock(WorldLock());
    if (!World) return;
    const std::uint8_t mode = World->FogOfWar;
    // Other modes leave the regions as they are. The mode number itself is what gets written into
    // Hidden below.
    if (mode != 2 && mode != 4) return;

    // The cells where creatures keep their region revealed.
    std::vector<TGridCell> keepers;
    // The cells are gathered once up front, so the region loop compares positions without going
    // through all things again.
    for (Thing* thing : World->ActiveSlots()) {
        if (!thing || thing->Removed || !thing->OnGround || !thing->IsMobile() || thing->LocalOnly ||
            thing->ControlValue > 0)
            continue;
        keepers.push_back(thing->GetGridCell());
    }
    ForEachRegion([&](TBaseTerrainRegion* region) {
        if (region->Hidden == mode) return;
        // A creature in the region only prevents hiding; a region already hidden is not opened
        // here.
        for (const TGridCell& cell : keepers)
            if (region->Contains(cell.Column, cell.Row)) return;
        region->Hidden = mode;
    });
}

// ============================================================================
// Things in regions
// ============================================================================

void TTerrain::AttachThing(Thing* thing) {
    if (!thing) return;
    TWorldLockGuard lock(WorldLock());
    const TGridCell cell = thing->GetGridCell();
    TBaseTerrainRegion* region = FindRegionAt(cell.Column, cell.Row);
    // Lists are made when the first thing arrives, so empty regions carry none.
    if (region && !region->Things) {
        region->Things = std::make_unique<TThingList>();
        region->Things->Items.reserve(400);
    }
    // The old region is left before the new one is entered, so a moved thing is not counted in
    // both. Clearing ThingsListValid tells users of the region that its contents changed.
    if (thing->Region && thing->Region != region) {
        if (thing->Region->Things) thing->Region->Things->RemoveThing(thing);
        thing->Region->ThingsListValid = 0;
    }
    if (!region) return;
    // Attaching a thing again within the same region adds no second entry and leaves the region's
    // lists valid.
    if (!region->Things->Contains(thing)) {
        region->Things->Append(thing);
        region->ThingsListValid = 0;
    }
    thing->RegionAttached = 1;
    thing->Region = region;
}

// ============================================================================
// Unit
// ============================================================================

namespace {
TWorldProc gPreviousWorldCreated = nullptr;
}  // namespace

void AttachTerrain(TWorld* map) {
    // Earlier hooks run first and also receive a null map; only the work below needs a world.
    if (gPreviousWorldCreated) gPreviousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uTerrain");
    // The terrain is built, model file included, before the lock is taken, so others wait only for
    // the pointer to be moved in.
    auto terrain = std::make_unique<TTerrain>(map);
    {
        TWorldLockGuard lock(WorldLock());
        map->Terrain = std::move(terrain);
    }
    // Started only once the world has its terrain, and skipped when an earlier world already
    // started the thread.
    if (!TerrainThreadRunning()) StartTerrainThread();
}

void InitTerrainUnit() {
    // Installing twice would make the hook call itself.
    if (OnWorldCreated == &AttachTerrain) return;
    // The hook that was installed before is kept so AttachTerrain can pass each new world on to
    // it.
    gPreviousWorldCreated = ChainWorldCreated(&AttachTerrain);
}

void FinalizeTerrainUnit() {
    StopTerrainThread();
    gPreviousWorldCreated = nullptr;
}

}  // namespace zarvo
