// Terrain grids and regions: GL drawing and picking. Render thread only; the
// map's Render and RenderPick hold the world lock while they call in here.
//
// A region's cells, its things and its cell lines each go into a display
// list of their own, recorded again only after their valid byte was cleared.
// The things list calls a list of each thing's own, so a thing that changes
// is recorded again by itself (TTerrainRegion::CheckThingsList).
// In the second pick pass every cell of the regions the first pass hit gets
// a GL name of its own, counted up from the highlight's next free name.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// Cells are drawn this far above their corners, cell lines and pick
// blocks a little higher still.
constexpr float kCellLift = 0.05f;
constexpr float kLineLift = 0.051f;

std::int32_t GridStyleSetting() { return Root ? Root->GridStyle : 0; }

// The drawing state every part of a region's things list starts and ends
// in, and the list is called in: lighting and texturing on, as every thing
// is drawn, culling off and the texture matrix at identity, as most
// elements are drawn; no texture, so each part binds its first one. A part
// then records only the switches its thing needs beyond this state, and
// draws the same whichever parts ran before it.
constexpr vn3d::TDrawCaches kPartState{1, 1, 0, -1, {0, 0, 1, 1}};

TTerrainHighlight* HighlightOf(const TMap* grid) {
    return grid && grid->Terrain ? &grid->Terrain->TerrainHighlight() : nullptr;
}

float X(std::int32_t x) { return static_cast<float>(0.1 * x); }

// The quad of a cell at its corner heights plus lift, corners in order.
void EmitCellQuad(std::int32_t x, std::int32_t y, const TTerrainCell& c, float lift) {
    glVertex3f(X(x), c.Corners[0] + lift, X(y));
    glVertex3f(X(x + 1), c.Corners[1] + lift, X(y));
    glVertex3f(X(x + 1), c.Corners[2] + lift, X(y + 1));
    glVertex3f(X(x), c.Corners[3] + lift, X(y + 1));
}

}  // namespace

// ============================================================================
// Boxes for culling
// ============================================================================

void TTerrainRegion::TBox::Take(float x, float y, float z) {
    if (Empty) {
        Min = Max = {x, y, z};
        Empty = false;
        return;
    }
    Min = {std::min(Min.x, x), std::min(Min.y, y), std::min(Min.z, z)};
    Max = {std::max(Max.x, x), std::max(Max.y, y), std::max(Max.z, z)};
}

namespace {

// Adds the corners of cell (x, y) to the box, lifted as drawn and as picked.
void TakeCell(TTerrainRegion::TBox& box, std::int32_t x, std::int32_t y, const TTerrainCell& c) {
    for (int k = 0; k < 4; ++k) {
        const float cx = X(k == 1 || k == 2 ? x + 1 : x);
        const float cz = X(k >= 2 ? y + 1 : y);
        box.Take(cx, c.Corners[k] + kCellLift, cz);
        box.Take(cx, c.Corners[k] + kLineLift, cz);
    }
}

// Whether the view cannot reach cell (x, y).
bool CellOutside(std::int32_t x, std::int32_t y, const TTerrainCell& c, const vn3d::TViewVolume& view) {
    TTerrainRegion::TBox box;
    TakeCell(box, x, y, c);
    return box.Outside(view);
}

}  // namespace

void TTerrainRegion::MeasureCells() {
    if (!Owner) return;
    if (measured_ && measuredGeneration_ == Owner->CellsGeneration) return;
    cellsBox_ = {};
    waterBox_ = {};
    for (std::int32_t x = GridX(); x < GridX() + kRegionSize; ++x) {
        for (std::int32_t y = GridY(); y < GridY() + kRegionSize; ++y) {
            const TTerrainCell* c = Owner->CellAddress(x, y);
            if (!c) continue;
            TakeCell(cellsBox_, x, y, *c);
            if (c->CellType == kCellVoid || c->WaterLevel < -49.0f) continue;
            waterBox_.Take(X(x), c->WaterLevel + 0.05f, X(y));
            waterBox_.Take(X(x + 1), c->WaterLevel + 0.05f, X(y + 1));
        }
    }
    measuredGeneration_ = Owner->CellsGeneration;
    measured_ = true;
}

const TTerrainRegion::TBox& TTerrainRegion::CellsBox() {
    MeasureCells();
    return cellsBox_;
}

const TTerrainRegion::TBox& TTerrainRegion::WaterBox() {
    MeasureCells();
    return waterBox_;
}

// ============================================================================
// Cells
// ============================================================================

void TTerrainRegion::DrawCells(bool pick) {
    if (!Owner) return;
    if (pick && !PickHit) return;
    TCellRange r{GridX(), GridY(), GridX() + kRegionSize - 1, GridY() + kRegionSize - 1};
    if (!pick) r = InnerRange();
    TTerrainHighlight* highlight = HighlightOf(Owner);
    // Picking names every cell, each in a block of its own; the names count
    // on over cells the pick cannot reach, which are not drawn. Drawing puts
    // all the quads into one block.
    const vn3d::TViewVolume view = pick ? vn3d::TViewVolume::Current() : vn3d::TViewVolume();
    if (!pick) glBegin(GL_QUADS);
    for (std::int32_t x = r.X0; x <= r.X1; ++x) {
        for (std::int32_t y = r.Y0; y <= r.Y1; ++y) {
            const TTerrainCell* c = Owner->CellAddress(x, y);
            if (!c) continue;
            if (!pick && c->CellType == kCellVoid) continue;
            if (pick && highlight) {
                const GLuint name = static_cast<GLuint>(highlight->NextName);
                ++highlight->NextName;
                if (CellOutside(x, y, *c, view)) continue;
                glLoadName(name);
            }
            const TTexRect t = GroundTileRect(c->CellType, x, y, Owner->OriginX, Owner->OriginY);
            if (pick) glBegin(GL_QUADS);
            glNormal3f(0, 1, 0);
            glTexCoord2f(t.S0, t.T0);
            glVertex3f(X(x), c->Corners[0] + kCellLift, X(y));
            glNormal3f(0, 1, 0);
            glTexCoord2f(t.S1, t.T0);
            glVertex3f(X(x + 1), c->Corners[1] + kCellLift, X(y));
            glNormal3f(0, 1, 0);
            glTexCoord2f(t.S1, t.T1);
            glVertex3f(X(x + 1), c->Corners[2] + kCellLift, X(y + 1));
            glNormal3f(0, 1, 0);
            glTexCoord2f(t.S0, t.T1);
            glVertex3f(X(x), c->Corners[3] + kCellLift, X(y + 1));
            if (pick) glEnd();
        }
    }
    if (!pick) glEnd();
}

void TTerrainRegion::Draw(bool pick) {
    if (!pick) {
        if (CellsList == 0) CellsList = glGenLists(1);
        if (!CellsListValid) {
            glNewList(CellsList, GL_COMPILE);
            DrawCells(false);
            glEndList();
            CellsListValid = 1;
            CellsListBox = CellsBox();
        }
        glCallList(CellsList);
        return;
    }
    if (!PickHit) return;
    TTerrainHighlight* highlight = HighlightOf(Owner);
    if (!highlight) return;
    PickFirstName = highlight->NextName;
    highlight->PickedRegions.Append(this);
    DrawCells(true);
    PickEndName = highlight->NextName;
}

// ============================================================================
// Things
// ============================================================================

void TTerrainRegion::DrawThings(bool pick) {
    if (!Things || Things->Count() == 0) {
        ForgetThings();
        return;
    }
    // While picking, things the pick cannot reach are left out; a list
    // records every thing.
    if (pick) {
        DrawThingsDirectly(true, vn3d::TViewVolume::Current());
        return;
    }
    // The frame's check (TMap::Draw) took the looks; the things themselves
    // are checked again here, so the list never calls the part of a thing
    // that has gone.
    if (ThingsListValid && !SameThings()) ThingsListValid = 0;
    if (ThingsList == 0 || !ThingsListValid) {
        // The list is recorded again calling the parts: a thing whose look
        // is the one its part holds keeps it; a new thing, or one that went
        // back into the list, is recorded into its part; a thing drawn
        // beside the list gets an empty part, filled once it settles.
        SnapshotThings();
        for (TRecordedThing& recorded : RecordedThings) {
            if (!recorded.Item) continue;
            recorded.Beside = recorded.Changing || recorded.Item->DrawnLive();
            const bool partFits = recorded.Part != 0 && recorded.PartHolds != recorded.Beside;
            if (!partFits) RecordPart(recorded, !recorded.Beside);
        }
        partsStale_ = false;
        if (ThingsList == 0) ThingsList = glGenLists(1);
        glNewList(ThingsList, GL_COMPILE);
        for (const TRecordedThing& recorded : RecordedThings)
            if (recorded.Part != 0) glCallList(recorded.Part);
        glEndList();
        ThingsListValid = 1;
        MeasureThings();
    } else if (partsStale_) {
        RefreshParts();
    }
    vn3d::EnterDrawState(kPartState);
    glCallList(ThingsList);
    // Every part went back to that state; the texture the last one bound is
    // not known.
    vn3d::AssumeDrawCaches(kPartState);
    DrawThingsDirectly(false, vn3d::TViewVolume(), TThingsDraw::Beside);
}

void TTerrainRegion::ForgetThings() {
    if (RecordedThings.empty()) return;
    for (const TRecordedThing& recorded : RecordedThings)
        if (recorded.Part != 0) glDeleteLists(recorded.Part, 1);
    RecordedThings.clear();
    partsStale_ = false;
    // The list still calls the parts just deleted: it is recorded again
    // before it is called.
    ThingsListValid = 0;
    ThingsListBox = {};
    ThingsBounded = false;
}

bool TTerrainRegion::SameThings() const {
    const int count = Things ? Things->Count() : 0;
    if (RecordedThings.size() != static_cast<std::size_t>(count)) return false;
    for (int i = 0; i < count; ++i)
        if (Things->Get(count - 1 - i) != RecordedThings[static_cast<std::size_t>(i)].Item) return false;
    return true;
}

void TTerrainRegion::SnapshotThings() {
    std::unordered_map<Thing*, TRecordedThing> before;
    before.reserve(RecordedThings.size());
    for (const TRecordedThing& recorded : RecordedThings)
        if (recorded.Item) before.emplace(recorded.Item, recorded);
    const std::uint32_t now = platform::GetTickCount();
    RecordedThings.clear();
    RecordedThings.reserve(static_cast<std::size_t>(Things->Count()));
    for (int i = Things->Count() - 1; i >= 0; --i) {
        TRecordedThing recorded;
        Thing* thing = Things->Get(i);
        if (thing) {
            const std::uint64_t look = thing->DrawnLook();
            const auto it = before.find(thing);
            // Taken once: a thing listed twice gets a second part.
            if (it != before.end()) {
                // Its part, what the part holds and the look it was taken
                // at stay; a look that differs is a change, as in the check.
                recorded = it->second;
                before.erase(it);
                recorded.NoteLook(look, now);
            } else {
                recorded.Look = look;
                recorded.LookSince = now;
            }
        }
        recorded.Item = thing;
        RecordedThings.push_back(recorded);
    }
    // The parts of things that left the region go.
    for (const auto& [thing, gone] : before)
        if (gone.Part != 0) glDeleteLists(gone.Part, 1);
}

void TTerrainRegion::RecordPart(TRecordedThing& recorded, bool holds) {
    if (recorded.Part == 0) recorded.Part = glGenLists(1);
    // Textures still waiting are uploaded now: an upload recorded into the
    // part would be made again every time the part runs.
    if (holds && vn3d::CurrentTextureTable) vn3d::CurrentTextureTable->UploadPending();
    // Recording runs nothing: the cache is put back as it was.
    const vn3d::TDrawCaches outside = vn3d::CurrentDrawCaches();
    glNewList(recorded.Part, GL_COMPILE);
    if (holds) {
        vn3d::AssumeDrawCaches(kPartState);
        DrawThingsDirectly(false, vn3d::TViewVolume(), recorded.Item);
        vn3d::EnterDrawState(kPartState);
    }
    glEndList();
    vn3d::AssumeDrawCaches(outside);
    recorded.PartHolds = holds;
}

void TTerrainRegion::TRecordedThing::NoteLook(std::uint64_t look, std::uint32_t now) {
    if (look != Look) {
        Look = look;
        LookSince = now;
        Changing = true;
    } else if (Changing && now - LookSince >= kThingSettleMs) {
        Changing = false;
    }
}

void TTerrainRegion::CheckThingsList() {
    if (!Things || Things->Count() == 0) {
        ForgetThings();
        return;
    }
    if (!ThingsListValid) return;
    if (!SameThings()) {
        ThingsListValid = 0;
        return;
    }
    const std::uint32_t now = platform::GetTickCount();
    for (TRecordedThing& recorded : RecordedThings) {
        Thing* thing = recorded.Item;
        if (!thing) continue;
        recorded.NoteLook(thing->DrawnLook(), now);
        const bool beside = recorded.Changing || thing->DrawnLive();
        // Out of its part at once; back in when the part is recorded.
        if (beside) recorded.Beside = true;
        if (beside ? recorded.PartHolds : recorded.Beside) partsStale_ = true;
    }
    // The parts are recorded before the list's box decides whether the
    // list is called, so a thing that settled counts in the box of the list
    // it went back into, even when every other thing is beside the list.
    if (partsStale_) RefreshParts();
}

void TTerrainRegion::RefreshParts() {
    bool changed = false;
    for (TRecordedThing& recorded : RecordedThings) {
        Thing* thing = recorded.Item;
        if (!thing) continue;
        if (recorded.Beside && !recorded.Changing && !thing->DrawnLive()) {
            recorded.Beside = false;
            RecordPart(recorded, true);
            changed = true;
        } else if (recorded.Beside && recorded.PartHolds) {
            RecordPart(recorded, false);
            changed = true;
        }
    }
    partsStale_ = false;
    if (changed) MeasureThings();
}

void TTerrainRegion::DrawThingsDirectly(bool pick, const vn3d::TViewVolume& view, TThingsDraw which) {
    vn3d::LastBoundTexture = -1;
    if (which == TThingsDraw::All) {
        for (int i = Things->Count() - 1; i >= 0; --i) DrawThingsDirectly(pick, view, Things->Get(i));
        return;
    }
    for (const TRecordedThing& recorded : RecordedThings)
        if (recorded.Beside) DrawThingsDirectly(pick, view, recorded.Item);
}

void TTerrainRegion::DrawThingsDirectly(bool pick, const vn3d::TViewVolume& view, Thing* thing) {
    if (!thing || !thing->IsActive() || dynamic_cast<TBasePanel*>(thing)) return;
    vn3d::TVector3 centre;
    float radius = 0;
    if (thing->DrawnSphere(centre, radius) && view.SphereOutside(centre, radius)) return;
    if (pick) glLoadName(static_cast<GLuint>(thing->MapIndex));
    thing->BeginBusy();
    if (thing->OnGround) thing->Render(pick ? passNormal : passPick);
    thing->EndBusy();
}

void TTerrainRegion::DrawThingsInView(const vn3d::TViewVolume& view) {
    if (!Things || Things->Count() == 0) return;
    DrawThingsDirectly(false, view);
    vn3d::LastBoundTexture = -1;
}

void TTerrainRegion::DrawThingsBeside(const vn3d::TViewVolume& view) {
    if (!Things || !ThingsListValid) return;
    DrawThingsDirectly(false, view, TThingsDraw::Beside);
    vn3d::LastBoundTexture = -1;
}

void TTerrainRegion::MeasureThings() {
    ThingsListBox = {};
    ThingsBounded = true;
    for (const TRecordedThing& recorded : RecordedThings) {
        Thing* thing = recorded.Item;
        if (!recorded.PartHolds || !thing || !thing->IsActive() || !thing->OnGround || dynamic_cast<TBasePanel*>(thing))
            continue;
        vn3d::TVector3 c;
        float r = 0;
        if (!thing->DrawnSphere(c, r)) {
            ThingsBounded = false;
            return;
        }
        ThingsListBox.Take(c.x - r, c.y - r, c.z - r);
        ThingsListBox.Take(c.x + r, c.y + r, c.z + r);
    }
}

// ============================================================================
// Cell lines, pick blocks, water
// ============================================================================

void TTerrainRegion::DrawGrid() {
    if (GridList != 0 && GridListValid) {
        glCallList(GridList);
        return;
    }
    if (GridList == 0) GridList = glGenLists(1);
    glNewList(GridList, GL_COMPILE);
    BuildGridLines();
    glEndList();
    GridListValid = 1;
    glCallList(GridList);
}

void TTerrainRegion::BuildGridLines() {
    if (!Owner) return;
    std::int32_t x0 = GridX(), x1 = GridX() + kRegionSize - 1;
    std::int32_t y0 = GridY(), y1 = GridY() + kRegionSize - 1;
    if (x0 <= Owner->MinX() + 1) x0 = Owner->MinX() + 2;
    if (x1 >= Owner->MaxX() - 2) x1 = Owner->MaxX() - 3;
    if (y0 <= Owner->MinY() + 1) y0 = Owner->MinY() + 2;
    if (y1 >= Owner->MaxY() - 2) y1 = Owner->MaxY() - 3;
    const std::int32_t style = GridStyleSetting();

    for (std::int32_t x = x0; x <= x1; ++x) {
        for (std::int32_t y = y0; y <= y1; ++y) {
            const TTerrainCell* c = Owner->CellAddress(x, y);
            if (!c || c->CellType == kCellVoid) continue;
            if (style == 1) {
                glBegin(GL_LINE_LOOP);
                EmitCellQuad(x, y, *c, kLineLift);
                glEnd();
            } else if (style == 3) {
                const float h = c->Corners[0] + kLineLift;
                glBegin(GL_LINES);
                glVertex3f(X(x), h, X(y) - 0.002f);
                glVertex3f(X(x), h, X(y) + 0.002f);
                glVertex3f(X(x) - 0.002f, h, X(y));
                glVertex3f(X(x) + 0.002f, h, X(y));
                glEnd();
            }
        }
    }
}

void TTerrainRegion::DrawPickBlock() {
    PickHit = 0;
    if (!Owner || !Owner->Terrain) return;
    const int name = Owner->Terrain->PickRegionList().Append(this);
    glLoadName(static_cast<GLuint>(name));
    // Quads the pick cannot reach cannot hit.
    const vn3d::TViewVolume view = vn3d::TViewVolume::Current();
    glBegin(GL_QUADS);
    for (std::int32_t x = GridX(); x < GridX() + kRegionSize; ++x) {
        for (std::int32_t y = GridY(); y < GridY() + kRegionSize; ++y) {
            const TTerrainCell* c = Owner->CellAddress(x, y);
            if (c && !CellOutside(x, y, *c, view)) EmitCellQuad(x, y, *c, kLineLift);
        }
    }
    glEnd();
}

void TTerrainRegion::DrawWater() {
    if (!Owner) return;
    // The same cells as the cell lines.
    std::int32_t x0 = GridX(), x1 = GridX() + kRegionSize - 1;
    std::int32_t y0 = GridY(), y1 = GridY() + kRegionSize - 1;
    if (x0 <= Owner->MinX() + 1) x0 = Owner->MinX() + 2;
    if (x1 >= Owner->MaxX() - 2) x1 = Owner->MaxX() - 3;
    if (y0 <= Owner->MinY() + 1) y0 = Owner->MinY() + 2;
    if (y1 >= Owner->MaxY() - 2) y1 = Owner->MaxY() - 3;

    // Every water quad has the same colour: it is set once, and the quads
    // go into one block.
    bool any = false;
    for (std::int32_t x = x0; x <= x1; ++x) {
        for (std::int32_t y = y0; y <= y1; ++y) {
            const TTerrainCell* c = Owner->CellAddress(x, y);
            if (!c || c->CellType == kCellVoid || c->WaterLevel < -49.0f) continue;
            if (!any) {
                glColor4ub(0, 0, 255, 208);
                glBegin(GL_QUADS);
                any = true;
            }
            const float w = c->WaterLevel;
            const float h = w + 0.05f;
            const float ny = std::abs(w) + 0.05f;
            for (auto [vx, vz] : {std::pair{X(x), X(y)}, {X(x + 1), X(y)}, {X(x + 1), X(y + 1)}, {X(x), X(y + 1)}}) {
                glNormal3f(0.001f * vx, ny, 0.001f * vz);
                glTexCoord2f(vx, vz);
                glVertex3f(vx, h, vz);
            }
        }
    }
    if (any) glEnd();
}

void TTerrainRegion::ReleaseGLResources() {
    for (auto [list, valid] : {std::pair{&CellsList, &CellsListValid}, {&ThingsList, &ThingsListValid},
                               {&GridList, &GridListValid}}) {
        if (*list != 0) glDeleteLists(*list, 1);
        *list = 0;
        *valid = 0;
    }
    for (TRecordedThing& recorded : RecordedThings) {
        if (recorded.Part != 0) glDeleteLists(recorded.Part, 1);
        recorded.Part = 0;
        recorded.PartHolds = false;
    }
}

// ============================================================================
// Grids
// ============================================================================

void TMap::DrawGrid() {
    TWorld* map = Terrain ? Terrain->World : nullptr;
    WorldLighting(map, false);
    WorldTexturing(map, false);
    glLineWidth(2.0f);
    glColor3ub(255, 255, 255);
    for (TBaseTerrainRegion* region : VisibleRegions->Items)
        if (region->IsVisible()) region->DrawGrid();
}

void TMap::Draw(bool pick) {
    if (!Terrain) return;
    TWorld* map = Terrain->World;
    const bool terrainOn = !Root || Root->EnableTerrain;
    const std::int32_t gridStyle = GridStyleSetting();
    if (!pick && !terrainOn) {
        if (gridStyle > 0) DrawGrid();
        return;
    }
    if (Terrain->Dirty) return;
    Terrain->PickPass = pick ? 1 : 0;

    vn3d::LoadTextureMatrix(0, 0, Terrain->TextureScale, Terrain->TextureScale);
    if (!pick && gridStyle > 0) DrawGrid();

    WorldLighting(map, true);
    WorldTexturing(map, true);
    // A cell's corners run clockwise seen from above: cells are drawn and
    // picked with culling off, whatever was drawn before them.
    vn3d::SetGLCulling(false);
    vn3d::LastBoundTexture = -1;

    // The camera rebuilds a stale frustum on its first test, which culls the
    // regions again before they are walked below.
    if (map && map->Camera) (void)map->Camera->PointVisible({0, 0, 0});

    vn3d::TBaseTextureClass* ground = Terrain->GroundTexture(Style);
    if (ground)
        vn3d::BindTexture(ground);
    else
        WorldTexturing(map, false);

    // Hidden regions are drawn only while picking, so fog of war holds even
    // when the last culling ran while a pick pass was under way. Lists the
    // view cannot reach are not called (one not yet recorded is recorded
    // and called, which measures it); the pick pass names only the cells
    // of regions the first pass hit.
    const vn3d::TViewVolume view = vn3d::TViewVolume::Current();
    const std::vector<TBaseTerrainRegion*> regions = VisibleRegions->Items;
    for (TBaseTerrainRegion* base : regions) {
        auto* region = static_cast<TTerrainRegion*>(base);
        if (!pick && !region->IsVisible()) continue;
        if (!pick && region->CellsListValid && region->CellsList != 0 && region->CellsListBox.Outside(view)) continue;
        region->Draw(pick);
    }
    // A region's things list is called when the view holds all of it; when
    // the view holds a part, the things it can reach are drawn one by one,
    // as they are now. The check first takes the things' looks and records
    // the parts that changed, so the framing never decides how a thing
    // looks and the box is that of the list as it would be called.
    for (TBaseTerrainRegion* base : regions) {
        auto* region = static_cast<TTerrainRegion*>(base);
        if (!pick && !region->IsVisible()) continue;
        if (!pick) region->CheckThingsList();
        if (!pick && region->ThingsListValid && region->ThingsList != 0 && region->ThingsBounded) {
            if (region->ThingsListBox.Outside(view)) {
                region->DrawThingsBeside(view);
                continue;
            }
            if (!region->ThingsListBox.Inside(view)) {
                region->DrawThingsInView(view);
                continue;
            }
        }
        region->DrawThings(pick);
    }
    if (!ground) WorldTexturing(map, true);

    if (!pick) {
        vn3d::BindGLTexture(static_cast<std::int32_t>(Terrain->WaterTexture));
        // As the cells' corners, the water's run clockwise seen from above;
        // things drawn one by one leave culling as their last element had it.
        vn3d::SetGLCulling(false);
        glDisable(GL_ALPHA_TEST);
        for (TBaseTerrainRegion* base : regions) {
            auto* region = static_cast<TTerrainRegion*>(base);
            if (region->IsVisible() && !region->WaterBox().Outside(view)) region->DrawWater();
        }
        glEnable(GL_ALPHA_TEST);
        glColor4f(1, 1, 1, 1);
        if (!MeshBuilt) RebuildNavMesh();
    }
}

}  // namespace zarvo
