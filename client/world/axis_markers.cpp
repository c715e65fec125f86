// The axis gizmos, flags, notes, the null object, path markers and stored
// camera positions.
#include "client/world/axis_markers.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <unordered_set>

#include "client/world/bitmap_fonts.h"
#include "client/world/living_creatures.h"
#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/terrain_bases.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/cgm_file.h"
#include "engine/model_editing.h"
#include "platform/paths.h"

namespace zarvo {

// ============================================================================
// Axis gizmo
// ============================================================================

TAxis* TAxis::Make(const std::string& name, float dx, float dy, float dz, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue) {
    TAxis* axis = NewThing<TAxis>();
    axis->SetUp(name, dx, dy, dz, red, green, blue);
    return axis;
}

void TAxis::InitDefaults() {
    TBaseAxis::InitDefaults();
    // The axes survive a map reset and are never sent.
    OnGround = 0;
    Resettable = 0;
    // -1 means not looked up yet; Render fills in the thing's index once there is a map.
    PickName = -1;
    LocalOnly = 1;
}

void TAxis::SetUp(const std::string& name, float dx, float dy, float dz, std::uint8_t red, std::uint8_t green,
                  std::uint8_t blue) {
    AxisName = name;
    Direction = {dx, dy, dz};
    Colour[0] = red;
    Colour[1] = green;
    Colour[2] = blue;
    // The label sits a tenth beyond the end of the drawn line.
    Tip = {dx * 1.1f, dy * 1.1f, dz * 1.1f};

    // Wide quads around the positive axis make it easy to hit; Q1 and Q2
    // are Q0 with two of its points moved along x.
    const float s = 0.2f * (dx + dy + dz);
    // For the x axis (1, 0, 0), s is 0.2 and q0 is a square across the axis at x = 0, from -0.2 to
    // 0.2 in y and z. Points 1 and 2 moved by v = 1.2 give one slanted quad along the axis, and
    // points 0 and 1 moved give a second, so the axis can be hit from different sides.
    TQuad q0{};
    float v = 0;
    std::array<int, 2> firstMoved{1, 2};
    std::array<int, 2> secondMoved{0, 1};
    if (dx > 0) {
        q0 = {{{0, -s, -s}, {0, s, -s}, {0, s, s}, {0, -s, s}}};
        v = 1.2f * dx;
    } else if (dz > 0) {
        // For z and y the base quad already runs along the axis, up to 1.2 times its length, so
        // the moved points only need the small shift s.
        q0 = {{{0, -s, 0}, {0, s, 0}, {0, s, 1.2f * dz}, {0, -s, 1.2f * dz}}};
        v = s;
    } else if (dy > 0) {
        q0 = {{{0, 0, s}, {0, 1.2f * dy, s}, {0, 1.2f * dy, -s}, {0, 0, -s}}};
        v = s;
    } else {
        // No positive direction: the quads stay all zero.
        PickQuads = {};
        return;
    }
    PickQuads[0] = q0;
    PickQuads[1] = q0;
    PickQuads[2] = q0;
    for (int i : firstMoved) PickQuads[1][static_cast<std::size_t>(i)].x += v;
    for (int i : secondMoved) PickQuads[2][static_cast<std::size_t>(i)].x += v;
}

void TAxis::Render(std::int32_t pass) {
    // The lookup is not repeated once an index has been found.
    if (PickName == -1) {
        if (TWorld* map = GetWorld()) PickName = map->IndexOfThing(this);
    }
    // The name must be loaded before glBegin, since OpenGL does not accept glLoadName between
    // glBegin and glEnd.
    if (pass == passPick) glLoadName(static_cast<GLuint>(PickName));
    glLineWidth(1.0f);
    if (Hovered)
        glColor3ub(255, 255, 0);
    else
        glColor3ub(Colour[0], Colour[1], Colour[2]);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(Direction.x, Direction.y, Direction.z);
    glEnd();
    // The quads are drawn only into the pick pass, so they widen the target without being visible.
    if (pass != passPick) return;
    for (const TQuad& quad : PickQuads) {
        glBegin(GL_POLYGON);
        for (const vn3d::TVector3& p : quad) glVertex3f(p.x, p.y, p.z);
        glEnd();
    }
}

void TAxis::RenderLabel(std::int32_t) {
    // The matrix is restored afterwards, so a transform set while drawing the text does not reach
    // what is drawn next.
    glPushMatrix();
    DrawTextXYZ(AxisName, 0, Tip.x, Tip.y, Tip.z);
    glPopMatrix();
}

// ============================================================================
// Flags
// ============================================================================

namespace {

// The ring search of FindFreeCell: radius r in world units from 0.1 below
// 50 in steps of 0.1; the angle step shrinks as the rings grow.
constexpr double kRingStep = 0.1;
constexpr double kRingLimit = 50.0;

double AngleStep(double r) {
    // The radius is rounded first, so the steps change near 3.5 and 25.5. One ring then has 21, 79
    // or 629 angles. The outer rings are sampled rather than covered: just below radius 50,
    // neighbouring candidates lie about five cells apart.
    const double rounded = std::nearbyint(r);
    if (rounded < 4) return 0.3;
    if (rounded < 26) return 0.08;
    return 0.01;
}

std::int64_t CellKey(std::int32_t column, std::int32_t row) {
    // The row goes through an unsigned type so that a negative one does not spread its sign into
    // the column's half. Column 1 and row -1 give 0x1FFFFFFFF, and each pair of values has its own
    // key.
    return (static_cast<std::int64_t>(column) << 32) ^ static_cast<std::uint32_t>(row);
}

}  // namespace

void TFlag::InitDefaults() {
    TBaseFlag::InitDefaults();
    AutoPlace = 0;
    Name = "Flag";
    // The flag's side.
    ControlValue = 2;
    LocalOnly = 1;
}

void TFlagP::InitDefaults() {
    // The base defaults must come first, because they set the side to 2.
    TFlag::InitDefaults();
    ControlValue = 1;
}

void TFlag::BuildModel() { SetModelFile(FlagModelFile()); }

bool TFlag::CellIsFree(TGridCell cell) {
    TWorld* map = GetWorld();
    if (!map || !map->Terrain) return false;
    if (map->FindMobileAt(cell.Column, cell.Row, nullptr)) return false;
    TBaseTerrain* terrain = map->Terrain.get();
    // Cells outside every grid are refused before CellAt is asked, and a cell without a record
    // counts as not free.
    if (!terrain->InsideAnyMap(cell.Column, cell.Row)) return false;
    const TTerrainCell* ground = terrain->CellAt(cell.Column, cell.Row);
    return ground && !(ground->CellFlags & kCellBlocked);
}

TGridCell TFlag::FindFreeCell() {
    TWorldLockGuard lock(WorldLock());
    const TGridCell own = GetGridCell();
    TWorld* map = GetWorld();
    // Without a terrain no cell lies inside a grid: none is free.
    if (!map || !map->Terrain) return own;
    if (CellIsFree(own)) return own;

    // The occupied cells, gathered once: the search tries up to some
    // hundred thousand candidates.
    std::unordered_set<std::int64_t> occupied;
    for (Thing* thing : map->ActiveSlots()) {
        // Things that are local only, such as the flags themselves, do not occupy a cell.
        if (!thing || !thing->IsActive() || thing->LocalOnly || !thing->IsMobile()) continue;
        const TGridCell cell = thing->GetGridCell();
        occupied.insert(CellKey(cell.Column, cell.Row));
    }
    TBaseTerrain* terrain = map->Terrain.get();
    auto isFree = [&](std::int64_t column, std::int64_t row) {
        // The candidate is computed in 64 bits because an own cell near the 32-bit limit plus an
        // offset of up to 500 would not fit; such candidates are refused before the narrowing.
        if (column < std::numeric_limits<std::int32_t>::min() || column > std::numeric_limits<std::int32_t>::max() ||
            row < std::numeric_limits<std::int32_t>::min() || row > std::numeric_limits<std::int32_t>::max())
            return false;
        const auto c = static_cast<std::int32_t>(column);
        const auto r = static_cast<std::int32_t>(row);
        if (occupied.count(CellKey(c, r))) return false;
        if (!terrain->InsideAnyMap(c, r)) return false;
        const TTerrainCell* ground = terrain->CellAt(c, r);
        return ground && !(ground->CellFlags & kCellBlocked);
    };

    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    for (double r = kRingStep; r < kRingLimit; r += kRingStep) {
        const double step = AngleStep(r);
        for (double a = 0; a < kTwoPi; a += step) {
            // The factor 10 turns world units into cells. The first candidate, with r = 0.1 and a
            // = 0, is one column further in the same row. Because the rings grow outwards, the
            // first free cell found is on the smallest ring that has a free candidate.
            const std::int64_t column = own.Column + static_cast<std::int64_t>(std::nearbyint(std::cos(a) * r * 10));
            const std::int64_t row = own.Row + static_cast<std::int64_t>(std::nearbyint(std::sin(a) * r * 10));
            if (isFree(column, row)) return {static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)};
        }
    }
    // With nothing free the own cell is returned, just as when it is free, so the result alone
    // does not tell the two apart.
    return own;
}

TGridCell TGenericFlag::FindFreeCell() {
    TWorldLockGuard lock(WorldLock());
    TWorld* map = GetWorld();
    // The base search starts at the flag's own cell, so the flag is first moved to the camera. It
    // keeps that position afterwards.
    if (map && map->Camera) Position = map->Camera->Position;
    return TFlag::FindFreeCell();
}

void TFlag::RefreshOwnCell() {
    TWorld* map = GetWorld();
    if (!map || !map->Terrain) return;
    const TGridCell cell = GetGridCell();
    map->Terrain->Invalidate(1, cell.Column, cell.Row);
}

void TFlag::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TBaseFlag::HandleEvent(id, param, sender);
    TWorld* map = GetWorld();
    switch (id) {
        case evMoved:
            RefreshOwnCell();
            // The creatures homed on this flag walk to it at the next round
            // start.
            if (map) {
                TWorldLockGuard lock(WorldLock());
                // Only the creatures whose AuxRef1 is this flag are marked; the lock covers the
                // walk over the slots.
                for (Thing* thing : map->ActiveSlots())
                    if (thing && thing->AuxRef1 == this) thing->RoundStartMove = 1;
            }
            break;
        case evMarkPassable:
            // Only a flag with the "Lair" modifier marks its cell, and a cell without a navigation
            // node is left out. The mark is set here, not cleared.
            if (map && map->Terrain && Modifiers && Modifiers->IndexOfName("Lair") >= 0) {
                const TGridCell cell = GetGridCell();
                if (TBaseNavMeshNode* node = map->Terrain->NodeAt(cell.Column, cell.Row)) node->LairMark = 1;
            }
            break;
        case evModifierAdded:
        case evModifierDeleted:
            RefreshOwnCell();
            break;
        default:
            break;
    }
}

// ============================================================================
// Notes
// ============================================================================

void TBasicNote::InitDefaults() {
    TBaseItem::InitDefaults();
    text_ = std::make_unique<TZarvoString>();
    text_->Add("Note Text");
    // text_ owns the string object and ExtraAbilities merely points to it, so whoever replaces
    // text_ must set this pointer again.
    ExtraAbilities = text_.get();
}

void TBasicNote::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TBaseItem::HandleEvent(id, param, sender);
    if (id != evDoubleClickSelected) return;
    // Marked as handled before the window is looked for, so the double click counts as handled
    // even without one.
    if (sender.Handled) *sender.Handled = 255;
    TWorld* map = GetWorld();
    if (!map || !map->MessageWindow) return;
    TBaseMessageWindow* window = map->MessageWindow;
    // The lines are copied, so changes in the window do not reach the note. They are written
    // directly into the window's list, so TextChanged has to follow before it is shown.
    window->Text.Strings = text_ ? text_->Strings : std::vector<std::string>{};
    window->TextChanged();
    window->ShowWindow();
}

void TPrivateNote::InitDefaults() {
    TBasicNote::InitDefaults();
    LocalOnly = 1;
}

// ============================================================================
// Null object
// ============================================================================

void TNullObject::InitDefaults() {
    Thing::InitDefaults();
    LocalOnly = 1;
}

// ============================================================================
// Path markers
// ============================================================================

bool ShowsPathInPlayerRole(const Thing* creature) { return dynamic_cast<const TPlayer*>(creature) != nullptr; }

TPathNode* TPathNode::Make(TPathNode* previous) {
    TPathNode* node = NewThing<TPathNode>();
    node->previous_ = previous;
    if (previous) {
        // The chain is numbered from 0, and the nodes share the meshes the first one loaded. The
        // new node knows its predecessor, but the predecessor's next_ is set by ShowPath.
        node->WaypointIndex = previous->WaypointIndex + 1;
        node->meshes_ = previous->meshes_;
    } else {
        node->WaypointIndex = 0;
        auto meshes = std::make_shared<TPathMeshes>();
        if (auto file = platform::ResolvePath(ProgramFolder, kPathMarkerModelFile)) {
            // The file is loaded twice because scaling changes a model in place, and the two sizes
            // need separate copies.
            meshes->Large = vn3d::LoadModelFile(*file);
            meshes->Small = vn3d::LoadModelFile(*file);
            if (meshes->Large) vn3d::ScaleModel(meshes->Large.get(), kLargeScale, kLargeScale, kLargeScale);
            if (meshes->Small) vn3d::ScaleModel(meshes->Small.get(), kSmallScale, kSmallScale, kSmallScale);
        }
        node->meshes_ = std::move(meshes);
    }
    return node;
}

void TPathNode::InitDefaults() {
    TBasePathNode::InitDefaults();
    ShowLabel = 0;
    AutoPlace = 0;
    OnGround = 0;
    Resettable = 0;
    Kind = kindPathNode;
    LocalOnly = 1;
    // The meshes belong to the chain, not to a node.
    OwnsModel = 0;
}

void TPathNode::ShowPath(Thing* creature) {
    TWorldLockGuard lock(WorldLock());
    Creature = creature;
    // Players see the paths of player characters only.
    if (creature && !IsHostRole() && !ShowsPathInPlayerRole(creature)) return;
    // A null creature takes the whole chain off the ground, node by node. The nodes are kept for
    // the next path.
    if (!creature) {
        OnGround = 0;
        if (next_) next_->ShowPath(nullptr);
        return;
    }
    // A creature with an empty path leaves the markers as they are; hiding them takes a call with
    // nullptr.
    if (creature->PathCount <= 0) return;

    // Waypoints beyond the path array (a count larger than the array) are
    // treated as missing.
    const auto waypoints = creature->PathRecords();
    const std::int32_t count = static_cast<std::int32_t>(waypoints.size());
    if (WaypointIndex >= creature->PathCount || WaypointIndex >= count) {
        OnGround = 0;
    } else {
        const TPathRecord& waypoint = waypoints[static_cast<std::size_t>(WaypointIndex)];
        SetX(waypoint.WorldX);
        SetY(waypoint.Height);
        SetZ(waypoint.WorldZ);
        SnapToCellCentre();
        if (meshes_) {
            // With SquaresLeft at 6, waypoints 0 to 5 get the large marker and later ones the
            // small one. The model is replaced only when the size changes.
            vn3d::TModelRecord* mesh =
                WaypointIndex < creature->SquaresLeft ? meshes_->Large.get() : meshes_->Small.get();
            if (CurrentModel() != mesh) ReplaceModel(mesh, false);
        }
        OnGround = 1;
        // The chain grows on demand up to kLastIndex. A path of three waypoints creates a fourth
        // node, which finds no waypoint when it is called below and stays off the ground. Nodes
        // left from a longer path are hidden in the same way.
        if (!next_ && WaypointIndex < kLastIndex) {
            next_ = Make(this);
            if (TWorld* map = GetWorld()) map->AddThing(next_);
        }
    }
    if (next_) next_->ShowPath(creature);
}

void TPathNode::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TBasePathNode::HandleEvent(id, param, sender);
    if (id != evMoved || !Creature) return;
    const TGridCell cell = GetGridCell();
    // Moving a marker by hand changes the path itself: the waypoint is handed on with the marker's
    // new cell, and only then is the path shown again.
    if (Root && Root->SplicePathProc) Root->SplicePathProc(Creature, WaypointIndex, cell.Column, cell.Row);
    if (TWorld* map = GetWorld()) map->ShowSelectedPath();
}

void TPathNode::ForgetThing(Thing* gone) {
    TBasePathNode::ForgetThing(gone);
    if (!gone) return;
    if (Creature == gone) Creature = nullptr;
    // With next_ cleared the chain ends here, and ShowPath makes a new node when a path needs one.
    if (next_ == gone) next_ = nullptr;
    if (previous_ == gone) previous_ = nullptr;
}

// ============================================================================
// Stored camera positions
// ============================================================================

void TStoredCoord::InitDefaults() {
    Thing::InitDefaults();
    AutoPlace = 0;
    LocalOnly = 1;
}

void TStoredCoord::SetHotKey(std::uint16_t key) {
    // The model depends on the key, so the two fields are set together.
    KeyCode = key;
    ModelFile = StoredCoordModelFile(key);
}

}  // namespace zarvo
