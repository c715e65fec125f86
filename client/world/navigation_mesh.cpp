// The navigation mesh: nodes, building (cutting a grid along wall
// segments), linking across open borders, corners and entry ways, and the
// inspection drawing.
//
// Sections: nodes | mesh list | building | linking | inspection drawing |
// unit
#include "client/world/navigation_mesh.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "client/world/walls.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

namespace {

// The world centre of a cell; the terrain's own when there is one.
float WorldX(TTerrain* terrain, std::int32_t x) {
    // Without a terrain, cells are 0.1 wide and the half-cell offset gives the centre: column 10
    // gives 0.1 * 10 + 0.05 = 1.05.
    return terrain ? terrain->GridToWorldX(x) : static_cast<float>(0.1L * x + 0.05L);
}

float WorldZ(TTerrain* terrain, std::int32_t y) {
    return terrain ? terrain->GridToWorldZ(y) : static_cast<float>(0.1L * y + 0.05L);
}

TTerrain* TerrainOf(const TMap* grid) { return grid ? grid->Terrain : nullptr; }

// Yields nullptr when the grid, its terrain or the terrain's world is absent, so callers need just
// one null test on the result.
TWorld* MapOf(const TMap* grid) {
    TTerrain* terrain = TerrainOf(grid);
    return terrain ? terrain->World : nullptr;
}

// A cutting line, kept wide: wall records may put their ends anywhere.
struct TCut {
    std::int64_t x1, y1, x2, y2;
};

// Serves both as the start point of a cut in TCutList and as the cell of an entry way in TLinker.
struct TCellKey {
    std::int64_t x, y;
    bool operator==(const TCellKey&) const = default;
};

struct TCellKeyHash {
    // Two keys with the same hash cost time but not correctness, because the equality operator
    // compares both coordinates.
    std::size_t operator()(const TCellKey& k) const {
        return std::hash<std::int64_t>()(k.x * 1000003 + k.y);
    }
};

// The cells visited from a to b in unit steps, b excluded and a always
// visited, as the closed range [lo, hi].
void StepRange(std::int64_t a, std::int64_t b, std::int64_t& lo, std::int64_t& hi) {
    // Stepping from 2 to 5 gives [2, 4], and from 5 to 2 gives [3, 5]: the end cell is left out in
    // either direction, so swapping a segment's ends shifts its range by one cell. Equal ends give
    // that single cell.
    if (a < b) {
        lo = a;
        hi = b - 1;
    } else if (a > b) {
        lo = b + 1;
        hi = a;
    } else {
        lo = hi = a;
    }
}

// The segments a build cuts along: added in order, a segment whose start
// point is already held is ignored.
class TCutList {
public:
    // The cap of 65536 limits just the memory reserved up front; the list can still grow past it.
    explicit TCutList(std::size_t capacity) { cuts_.reserve(std::min<std::size_t>(capacity, 1 << 16)); }
    void Add(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
        // The start point alone decides, so of two segments leaving the same cell in different
        // directions the one added first is kept. That makes the order of the Add calls matter:
        // the grid's own segments go in before those of the walls.
        if (!starts_.insert({x1, y1}).second) return;
        cuts_.push_back({x1, y1, x2, y2});
    }
    const std::vector<TCut>& Cuts() const { return cuts_; }

private:
    std::vector<TCut> cuts_;
    std::unordered_set<TCellKey, TCellKeyHash> starts_;
};

// Whether a segment could cut some node inside the box: nodes never leave
// the first node's box, so any other segment splits nothing in any pass.
bool CanCutInside(const TCut& s, std::int64_t minX, std::int64_t minY, std::int64_t maxX, std::int64_t maxY) {
    // Must stay in step with the tests in SplitAlong: the line lies strictly between the box edges
    // on one axis and its stepped cells touch the box on the other. If this test were stricter
    // than SplitAlong, BuildNavMesh would drop cuts that matter. A slanting segment fails both
    // branches and cuts nothing.
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    bool can = false;
    if (s.x1 == s.x2 && minX < s.x1 && s.x1 < maxX) {
        StepRange(s.y1, s.y2, lo, hi);
        can = lo <= maxY && hi >= minY;
    }
    if (!can && s.y1 == s.y2 && minY < s.y1 && s.y1 < maxY) {
        StepRange(s.x1, s.x2, lo, hi);
        can = lo <= maxX && hi >= minX;
    }
    return can;
}

}  // namespace

// ============================================================================
// Nodes
// ============================================================================

void TNavMeshNode::ComputeBounds() {
    // Reads just the start point of each side, which is enough because a side ends where the next
    // one starts. With no sides the box collapses to the first start point and the centre becomes
    // 0, 0. The sums are 64-bit so that four large coordinates cannot overflow; x values 3, 96,
    // 96, 3 give 198 / 4 = 49.
    const int sides = std::clamp<std::int32_t>(SideCount, 0, 4);
    BoxMinX = BoxMaxX = Sides[0].X1;
    BoxMinY = BoxMaxY = Sides[0].Y1;
    std::int64_t sumX = 0;
    std::int64_t sumY = 0;
    for (int i = 0; i < sides; ++i) {
        BoxMinX = std::min(BoxMinX, Sides[i].X1);
        BoxMaxX = std::max(BoxMaxX, Sides[i].X1);
        BoxMinY = std::min(BoxMinY, Sides[i].Y1);
        BoxMaxY = std::max(BoxMaxY, Sides[i].Y1);
        sumX += Sides[i].X1;
        sumY += Sides[i].Y1;
    }
    // Integer division truncates toward zero, as the means are meant to.
    CentreX = sides > 0 ? static_cast<std::int32_t>(sumX / sides) : 0;
    CentreY = sides > 0 ? static_cast<std::int32_t>(sumY / sides) : 0;
}

// The clamp keeps a damaged or negative LinkCount from driving the loops over Links out of range.
int TNavMeshNode::UsedLinks() const { return std::clamp<std::int32_t>(LinkCount, 0, kMaxLinks); }

// Compares the target and both end cells but not the kind, so a link of another kind with the same
// ends counts as present. Direction matters: the same pair of cells reversed is a different link.
bool TNavMeshNode::HasLink(TBaseNavMeshNode* target, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                           std::int32_t y2) const {
    for (int i = 0; i < UsedLinks(); ++i) {
        const TNavLink& l = Links[i];
        if (l.LinkTarget == target && l.X1 == x1 && l.Y1 == y1 && l.X2 == x2 && l.Y2 == y2) return true;
    }
    return false;
}

bool TNavMeshNode::HasLinkTo(TBaseNavMeshNode* target) const {
    for (int i = 0; i < UsedLinks(); ++i)
        if (Links[i].LinkTarget == target) return true;
    return false;
}

void TNavMeshNode::AddLink(std::int32_t kind, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           TBaseNavMeshNode* target) {
    const int slot = UsedLinks();
    Links[slot] = {kind, x1, y1, x2, y2, target};
    if (slot < kMaxLinks) LinkCount = slot + 1;
}

// Samples points instead of testing the outline: the centre first, then the corners, then the
// middle of each side, stopping at the first hit. The points are taken at height 0, not at
// NodeHeight, and hold usable values once BuildNavMesh has filled in the world geometry. Without a
// map or camera the answer is false.
bool TNavMeshNode::IsVisible() {
    TWorld* map = MapOf(Owner);
    TBaseCamera* camera = map ? map->Camera : nullptr;
    if (!camera) return false;
    if (camera->PointVisible({WorldCentre.x, 0, WorldCentre.z}) == 2) return true;
    for (const TNavSide& side : Sides)
        if (camera->PointVisible({side.StartX, 0, side.StartZ}) == 2) return true;
    for (const TNavSide& side : Sides) {
        const float mx = static_cast<float>((static_cast<double>(side.StartX) + side.EndX) / 2);
        const float mz = static_cast<float>((static_cast<double>(side.StartZ) + side.EndZ) / 2);
        if (camera->PointVisible({mx, 0, mz}) == 2) return true;
    }
    return false;
}

// ============================================================================
// Mesh list
// ============================================================================

TNavigationMesh::TNavigationMesh(TMap* owner) : Owner(owner) { MeshReady = 0; }

TNavigationMesh::~TNavigationMesh() {
    // Cleared before the nodes go, so the flag does not announce a finished mesh while its nodes
    // are being deleted.
    MeshReady = 0;
    Clear();
}

TBaseNavMeshNode* TNavigationMesh::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
}

// Replaces the pointer without deleting the node that was there, so the caller must keep hold of
// the old one. An index out of range is ignored, and then the new node is not taken over either.
void TNavigationMesh::Put(int index, TBaseNavMeshNode* node) {
    if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = node;
}

// Matches by box, not by pointer: a separate node object with the same four bounds is found too,
// and the first match wins.
std::int32_t TNavigationMesh::IndexOfBox(const TBaseNavMeshNode* node) const {
    if (!node) return -1;
    for (int i = 0; i < Count(); ++i) {
        const TBaseNavMeshNode* n = Items[static_cast<std::size_t>(i)];
        if (n && n->BoxMinX == node->BoxMinX && n->BoxMaxX == node->BoxMaxX && n->BoxMinY == node->BoxMinY &&
            n->BoxMaxY == node->BoxMaxY)
            return i;
    }
    return -1;
}

void TNavigationMesh::Clear() {
    // The mesh owns its nodes. Swapping them into a local list empties Items before the first
    // delete, so the list does not hold pointers to nodes already destroyed. Links in other nodes
    // are plain pointers and are not touched here, so they must be rebuilt before they are
    // followed again.
    std::vector<TBaseNavMeshNode*> nodes;
    nodes.swap(Items);
    for (TBaseNavMeshNode* node : nodes) delete node;
}

// Takes ownership of the node. Its sides must be filled in beforehand, since the bounds are
// derived from them here.
void TNavigationMesh::AddNode(TNavMeshNode* node) {
    if (!node) return;
    Items.push_back(node);
    node->ComputeBounds();
}

// Cuts every node that the segment crosses into two along one axis and returns how many were cut.
// A node is divided across its full extent even if the segment touches just one of its cells,
// which keeps all pieces rectangular. A vertical line at x = 40 turns a node of columns 3..96 into
// 3..39, kept in the old object, and 40..96, in a new one appended to the list.
std::int32_t TNavigationMesh::SplitAlong(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    std::int32_t splits = 0;
    // Nodes appended by this call are not visited by it.
    for (int i = Count() - 1; i >= 0; --i) {
        auto* node = dynamic_cast<TNavMeshNode*>(Items[static_cast<std::size_t>(i)]);
        if (!node) continue;
        bool cutX = false;
        if (x1 == x2) {
            StepRange(y1, y2, lo, hi);
            // The strict comparisons ensure that both halves keep at least one column. They also
            // end the process: once cut at x = 40, the pieces 3..39 and 40..96 no longer have 40
            // strictly inside, so the same line cannot cut them again.
            cutX = node->BoxMinX < x1 && x1 < node->BoxMaxX && node->BoxMaxX - node->BoxMinX >= 2 &&
                   lo <= node->BoxMaxY && hi >= node->BoxMinY;
        }
        bool cutY = false;
        // A node is cut along at most one axis per call. A segment of a single cell qualifies for
        // both, so x goes first and y has to wait for a later call.
        if (!cutX && y1 == y2) {
            StepRange(x1, x2, lo, hi);
            cutY = node->BoxMinY < y1 && y1 < node->BoxMaxY && node->BoxMaxY - node->BoxMinY >= 2 &&
                   lo <= node->BoxMaxX && hi >= node->BoxMinX;
        }
        if (!cutX && !cutY) continue;

        // The cut lies strictly inside the node's box, so it fits 32 bits.
        const auto c = static_cast<std::int32_t>(cutX ? x1 : y1);
        // Just the sides, their count and the owner are carried over. AddNode works out the
        // bounds, and the world geometry comes in the last steps of BuildNavMesh.
        auto* copy = new TNavMeshNode();
        copy->SideCount = node->SideCount;
        std::copy(std::begin(node->Sides), std::end(node->Sides), std::begin(copy->Sides));
        copy->Owner = node->Owner;
        // Both ends of each side are clamped to their half: values from c upward become c - 1 in
        // the old node, values below c become c in the new one. Since shared corners get the same
        // clamp, the sides still join up into a closed rectangle.
        for (int s = 0; s < 4; ++s) {
            TNavSide& old = node->Sides[s];
            TNavSide& fresh = copy->Sides[s];
            std::int32_t* oldCoords[2] = {cutX ? &old.X1 : &old.Y1, cutX ? &old.X2 : &old.Y2};
            std::int32_t* freshCoords[2] = {cutX ? &fresh.X1 : &fresh.Y1, cutX ? &fresh.X2 : &fresh.Y2};
            for (std::int32_t* v : oldCoords)
                if (*v >= c) *v = c - 1;
            for (std::int32_t* v : freshCoords)
                if (*v < c) *v = c;
        }
        // The old node shrank, so its box has to be refreshed before the next cut is tested
        // against it.
        node->ComputeBounds();
        AddNode(copy);
        ++splits;
    }
    return splits;
}

// ============================================================================
// Building
// ============================================================================

void TNavigationMesh::BuildNavMesh() {
    // Appends to Items without emptying it, so a rebuild needs Clear first; otherwise earlier
    // nodes would stay in the list and be cut along with the new ones. No links are made here:
    // LinkNavMesh does that afterwards from the finished boxes.
    TWorldLockGuard lock(WorldLock());
    MeshReady = 0;
    TMap* g = Owner;
    if (!g) {
        // With no grid there is nothing to build, and the empty mesh counts as ready.
        MeshReady = 1;
        return;
    }
    TTerrain* terrain = TerrainOf(g);
    TWorld* map = MapOf(g);

    // 1. The lines to cut along: the grid's own segments, then the first
    // segment lists of the walls standing on the grid.
    TCutList cuts(static_cast<std::size_t>(map ? map->ThingCount() : 0) * 10 + 1000);
    for (int i = 0; i < g->Segments.Count(); ++i) {
        if (g->Segments.IsPoint(i)) continue;
        const TLineSegment s = g->Segments.Get(i);
        // One end on the grid is enough; the part that reaches outside does no harm, as cuts apply
        // just where they meet a node.
        if (g->Contains(s.x1, s.y1) || g->Contains(s.x2, s.y2)) cuts.Add(s.x1, s.y1, s.x2, s.y2);
    }
    for (int t = 0; map && t < map->ThingCount(); ++t) {
        auto* wall = dynamic_cast<TWall*>(map->GetThing(t));
        if (!wall || wall->Removed || wall->Segments.empty()) continue;
        const TGridCell cell = wall->GetGridCell();
        const float y = wall->Position.y;
        // A wall belongs to this grid when at least one of its segments starts on a cell that is
        // inside the grid, on the level of the wall's height and not void. From then on all its
        // segments are used, including those that start elsewhere.
        bool standsOnGrid = false;
        for (const TWallSegment& s : wall->Segments) {
            // Segment columns and rows are relative to the wall's cell: a wall in column 40 with
            // Column1 = -2 starts at column 38. The sum is made in 64 bits and narrowed after
            // ContainsWide has accepted it.
            const std::int64_t x = static_cast<std::int64_t>(cell.Column) + s.Column1;
            const std::int64_t r = static_cast<std::int64_t>(cell.Row) + s.Row1;
            if (!g->ContainsWide(x, r)) continue;
            const auto cx = static_cast<std::int32_t>(x);
            const auto cy = static_cast<std::int32_t>(r);
            const TTerrainCell* c = g->CellAddress(cx, cy);
            if (g->IsOnLevel(cx, cy, y) && c && c->CellType != kCellVoid) {
                standsOnGrid = true;
                break;
            }
        }
        if (!standsOnGrid) continue;
        for (const TWallSegment& s : wall->Segments)
            cuts.Add(static_cast<std::int64_t>(cell.Column) + s.Column1, static_cast<std::int64_t>(cell.Row) + s.Row1,
                     static_cast<std::int64_t>(cell.Column) + s.Column2, static_cast<std::int64_t>(cell.Row) + s.Row2);
    }

    // 2. The first node: the grid inset by three cells.
    const std::int32_t minX = g->MinX() + 3;
    const std::int32_t minY = g->MinY() + 3;
    const std::int32_t maxX = g->MaxX() - 3;
    const std::int32_t maxY = g->MaxY() - 3;
    auto* first = new TNavMeshNode();
    // The corners are listed in order around the rectangle, and each side ends at the next corner,
    // with % 4 closing the loop. ComputeBounds depends on this.
    const std::int32_t corners[4][2] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    for (int s = 0; s < 4; ++s) {
        first->Sides[s].X1 = corners[s][0];
        first->Sides[s].Y1 = corners[s][1];
        first->Sides[s].X2 = corners[(s + 1) % 4][0];
        first->Sides[s].Y2 = corners[(s + 1) % 4][1];
    }
    first->SideCount = 4;
    first->Owner = g;
    AddNode(first);
    // Saved now because the cuts below shrink this node, while the filter in step 5 needs the
    // uncut box.
    const std::int64_t boxMinX = first->BoxMinX;
    const std::int64_t boxMinY = first->BoxMinY;
    const std::int64_t boxMaxX = first->BoxMaxX;
    const std::int64_t boxMaxY = first->BoxMaxY;

    // 3. Cut out the walled area first: the box of the segments' start
    // points, widened by a cell where the inset grid leaves room.
    const std::vector<TCut>& all = cuts.Cuts();
    if (!all.empty()) {
        std::int64_t bx1 = all[0].x1;
        std::int64_t by1 = all[0].y1;
        std::int64_t bx2 = all[0].x2;
        std::int64_t by2 = all[0].y2;
        for (const TCut& s : all) {
            bx1 = std::min(bx1, s.x1);
            by1 = std::min(by1, s.y1);
            bx2 = std::max(bx2, s.x1);
            by2 = std::max(by2, s.y1);
        }
        // The extra cell puts the walls' start lines strictly inside the central node. With starts
        // from column 20 the node begins at 19, so a cut at x = 20 still works; on the node's own
        // edge it would be ignored.
        if (minX < bx1) bx1 -= 1;
        if (maxX > bx2) bx2 += 1;
        if (minY < by1) by1 -= 1;
        if (maxY > by2) by2 += 1;
        // The two full-width cuts come first and the two upright ones span just the rows between
        // them, so the bands above and below stay whole. With a first node of 3..96 both ways and
        // starts between 20 and 40, the lines are 19 and 41. That leaves bands of rows 3..18 and
        // 41..96, and in rows 19..40 the columns 3..18, 19..40 and 41..96: five nodes, the middle
        // one holding the walls.
        SplitAlong(bx1, by1, bx2, by1);
        SplitAlong(bx1, by2, bx2, by2);
        SplitAlong(bx2, by1 + 1, bx2, by2 - 1);
        SplitAlong(bx1, by2 - 1, bx1, by1 + 1);
    }

    // 4.
    for (TBaseNavMeshNode* node : Items) node->ComputeBounds();

    // 5. Passes along every segment until one splits nothing, at most 16.
    // Segments that cannot cut inside the first box split nothing in any
    // pass and are left out.
    std::vector<TCut> active;
    for (const TCut& s : all)
        if (CanCutInside(s, boxMinX, boxMinY, boxMaxX, boxMaxY)) active.push_back(s);
    // One pass may not be enough: a single-cell segment at (40, 30) cuts a node of 19..60 both
    // ways at x = 40 in the first pass, then its right part at y = 30 in the second. The third
    // finds nothing left to cut and ends the loop.
    for (int pass = 0; pass < 16 && !active.empty(); ++pass) {
        std::int32_t splits = 0;
        for (const TCut& s : active) splits += SplitAlong(s.x1, s.y1, s.x2, s.y2);
        if (splits == 0) break;
    }

    // 6. World geometry, 0.04 outside the centres of the border cells.
    for (TBaseNavMeshNode* base : Items) {
        auto* node = dynamic_cast<TNavMeshNode*>(base);
        if (!node) continue;
        // On the terrainless scale a cell reaches 0.05 from its centre, so a margin of 0.04 stops
        // 0.01 short of the cell's edge. A node ending at column 39 stops at 3.95 + 0.04 = 3.99
        // and its neighbour from column 40 starts at 4.05 - 0.04 = 4.01, so neighbours do not
        // overlap.
        const float x0 = static_cast<float>(WorldX(terrain, node->BoxMinX) - static_cast<double>(kSideMargin));
        const float x1 = static_cast<float>(WorldX(terrain, node->BoxMaxX) + static_cast<double>(kSideMargin));
        const float z0 = static_cast<float>(WorldZ(terrain, node->BoxMinY) - static_cast<double>(kSideMargin));
        const float z1 = static_cast<float>(WorldZ(terrain, node->BoxMaxY) + static_cast<double>(kSideMargin));
        // The first point is repeated at the end so that the fourth side can read its end from
        // points[s + 1].
        const float points[5][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}, {x0, z0}};
        double sumX = 0;
        double sumZ = 0;
        for (int s = 0; s < 4; ++s) {
            TNavSide& side = node->Sides[s];
            side.StartX = points[s][0];
            side.StartZ = points[s][1];
            side.EndX = points[s + 1][0];
            side.EndZ = points[s + 1][1];
            sumX += side.StartX;
            sumZ += side.StartZ;
        }
        node->WorldCentre = {static_cast<float>(sumX / 4), 0.0f, static_cast<float>(sumZ / 4)};
        // Needs a second loop, because these offsets from each side's start to the centre depend
        // on the sum over all four starts.
        for (TNavSide& side : node->Sides) {
            side.Dx = node->WorldCentre.x - side.StartX;
            side.Dz = node->WorldCentre.z - side.StartZ;
        }
        // The height comes from the one cell at the node's centre, raised by 0.08. Where the grid
        // has no such cell, NodeHeight keeps its previous value.
        if (const TTerrainCell* c = g->CellAddress(node->CentreX, node->CentreY))
            node->NodeHeight = static_cast<float>(static_cast<double>(c->GroundLevel) + 0.08);
    }

    // 7.
    MeshReady = 1;
}

// ============================================================================
// Linking
// ============================================================================

namespace {

// Finds a node's neighbours by stepping one cell outward from its border and asking the terrain
// which node lies there, so the target may belong to another grid's mesh. Border runs are stored
// in the scanned node alone, and the neighbour gets its own when it is scanned. Entry ways and
// diagonals are stored in both nodes at once.
class TLinker {
public:
    TLinker(TTerrain& terrain, TWorld* map) : terrain_(terrain) {
        // The entry ways by cell: every thing not removed with terrain
        // marking bit 0 adds its links once, so only the count matters.
        for (int i = 0; map && i < map->ThingCount(); ++i) {
            Thing* thing = map->GetThing(i);
            if (!thing || thing->Removed || !(thing->Conditions[condTerrainBits] & 1)) continue;
            const TGridCell cell = thing->GetGridCell();
            // Collecting the things once here spares a walk through the whole world for each
            // border cell tested.
            ++entryWays_[{cell.Column, cell.Row}];
        }
    }

    void LinkNode(TNavMeshNode& n) {
        const std::int32_t minX = n.BoxMinX;
        const std::int32_t minY = n.BoxMinY;
        const std::int32_t maxX = n.BoxMaxX;
        const std::int32_t maxY = n.BoxMaxY;
        // Columns MinX .. MaxX - 1 along the top and bottom, rows MinY ..
        // MaxY - 1 along the left and right; entry ways along the whole side.
        const std::int64_t columns = static_cast<std::int64_t>(maxX) - minX;
        const std::int64_t rows = static_cast<std::int64_t>(maxY) - minY;
        BorderScan(n, minX, minY, 1, 0, 0, -1, columns);
        for (std::int64_t x = minX; x <= maxX; ++x) EntryWay(Cell(x, minY), Cell(x, minY - 1LL));
        BorderScan(n, minX, maxY, 1, 0, 0, 1, columns);
        for (std::int64_t x = minX; x <= maxX; ++x) EntryWay(Cell(x, maxY), Cell(x, maxY + 1LL));
        BorderScan(n, minX, minY, 0, 1, -1, 0, rows);
        for (std::int64_t y = minY; y <= maxY; ++y) EntryWay(Cell(minX, y), Cell(minX - 1LL, y));
        BorderScan(n, maxX, minY, 0, 1, 1, 0, rows);
        for (std::int64_t y = minY; y <= maxY; ++y) EntryWay(Cell(maxX, y), Cell(maxX + 1LL, y));

        Diagonal(Cell(minX, minY), Cell(minX - 1LL, minY - 1LL));
        Diagonal(Cell(maxX, minY), Cell(maxX + 1LL, minY - 1LL));
        Diagonal(Cell(maxX, maxY), Cell(maxX + 1LL, maxY + 1LL));
        Diagonal(Cell(minX, maxY), Cell(minX - 1LL, maxY + 1LL));
    }

private:
    // Kept in 64 bits so that a step outward from an extreme 32-bit coordinate does not wrap
    // around. X() and Y() narrow the values and are meant for positions that pass Fits().
    struct TCellPos {
        std::int64_t x, y;
        bool Fits() const { return x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX; }
        std::int32_t X() const { return static_cast<std::int32_t>(x); }
        std::int32_t Y() const { return static_cast<std::int32_t>(y); }
        bool operator==(const TCellPos&) const = default;
    };

    static TCellPos Cell(std::int64_t x, std::int64_t y) { return {x, y}; }

    // Inside some grid, and its cell's blocked bit clear.
    bool Usable(const TCellPos& p) {
        if (!p.Fits() || !terrain_.InsideAnyMap(p.X(), p.Y())) return false;
        const TTerrainCell* cell = terrain_.CellAt(p.X(), p.Y());
        return cell && !(cell->CellFlags & kCellBlocked);
    }

    // Narrows without testing Fits(), so both cells must have passed Usable first, as the order of
    // conditions in BorderScan ensures.
    bool Connected(const TCellPos& a, const TCellPos& b) {
        const TTerrainCell* ca = terrain_.CellAt(a.X(), a.Y());
        const TTerrainCell* cb = terrain_.CellAt(b.X(), b.Y());
        return ca && cb && SharedCorner(*ca, *cb);
    }

    TBaseNavMeshNode* NodeAt(const TCellPos& p) { return p.Fits() ? terrain_.NodeAt(p.X(), p.Y()) : nullptr; }

    static void Add(TBaseNavMeshNode* to, std::int32_t kind, const TCellPos& from, const TCellPos& into,
                    TBaseNavMeshNode* target) {
        if (auto* node = dynamic_cast<TNavMeshNode*>(to)) node->AddLink(kind, from.X(), from.Y(), into.X(), into.Y(), target);
    }

    // Runs of open border along one side: count cells from (x0, y0) in steps
    // of (dx, dy), each facing the cell one step (ox, oy) outward.
    void BorderScan(TNavMeshNode& n, std::int64_t x0, std::int64_t y0, int dx, int dy, int ox, int oy,
                    std::int64_t count) {
        auto inside = [&](std::int64_t t) { return Cell(x0 + t * dx, y0 + t * dy); };
        auto outside = [&](std::int64_t t) { return Cell(x0 + t * dx + ox, y0 + t * dy + oy); };
        const std::int64_t last = count - 1;
        std::int64_t t = 0;
        while (t <= last) {
            // Find the first open, connected cell pair whose outside has a node.
            while (t <= last) {
                const TCellPos p = inside(t);
                const TCellPos o = outside(t);
                if (Usable(p) && Usable(o) && Connected(p, o) && NodeAt(o)) break;
                ++t;
            }
            if (t > last) return;
            TBaseNavMeshNode* other = NodeAt(outside(t));
            const std::int64_t start = t;
            // Extend while the next pair is open too; the connection is not
            // tested again.
            while (t <= last && Usable(inside(t)) && Usable(outside(t)) && NodeAt(outside(t)) == other &&
                   Usable(inside(t + 1)) && Usable(outside(t + 1)))
                ++t;
            // The link goes from the first inner cell of the run to the last outer one. The
            // neighbour is checked at t before moving to t + 1, so the end can be the first cell
            // of the next neighbour. If the node outside changes at step 3, one link covers 0..3
            // and the next run starts at 3.
            const TCellPos s = inside(start);
            const TCellPos end = outside(t);
            if (Usable(s) && Usable(end)) Add(&n, kLinkBorderRun, s, end, other);
            // The run's end may start the next run; an empty run moves on.
            if (t == start) ++t;
        }
    }

    // Checks neither the blocked bit nor the corner heights, unlike a border run: the marking on
    // the inner cell is enough to join the two nodes. Two marking things on one cell give two
    // identical links in each direction.
    void EntryWay(const TCellPos& i, const TCellPos& o) {
        if (entryWays_.empty() || !i.Fits() || !o.Fits()) return;
        TBaseNavMeshNode* a = NodeAt(i);
        TBaseNavMeshNode* b = NodeAt(o);
        if (!a || !b || a == b) return;
        auto it = entryWays_.find({i.x, i.y});
        if (it == entryWays_.end()) return;
        for (int k = 0; k < it->second; ++k) {
            Add(a, kLinkEntryWay, i, o, b);
            Add(b, kLinkEntryWay, o, i, a);
        }
    }

    void Diagonal(const TCellPos& i, const TCellPos& o) {
        if (!Usable(i) || !Usable(o)) return;
        TBaseNavMeshNode* a = NodeAt(i);
        TBaseNavMeshNode* b = NodeAt(o);
        if (!a || !b || a == b) return;
        // Both nodes come to the same pair of corner cells when they are scanned. If one ends at
        // (39, 39) and the other starts at (40, 40), the first scan stores both directions and
        // these tests keep the second from storing them again. Corner heights are not compared for
        // diagonals.
        if (!a->HasLink(b, i.X(), i.Y(), o.X(), o.Y())) Add(a, kLinkDiagonal, i, o, b);
        if (!b->HasLink(a, o.X(), o.Y(), i.X(), i.Y())) Add(b, kLinkDiagonal, o, i, a);
    }

    TTerrain& terrain_;
    std::unordered_map<TCellKey, int, TCellKeyHash> entryWays_;
};

}  // namespace

void TNavigationMesh::LinkNavMesh() {
    // The nodes need their boxes first, and a neighbouring mesh must already be built for its
    // nodes to be found and linked.
    TWorldLockGuard lock(WorldLock());
    // All counts are reset before any linking, since scanning one node also adds links to others;
    // resetting each node just before its own scan would wipe those. Without a terrain the nodes
    // are left with no links.
    for (TBaseNavMeshNode* base : Items)
        if (auto* node = dynamic_cast<TNavMeshNode*>(base)) node->LinkCount = 0;
    TTerrain* terrain = TerrainOf(Owner);
    if (!terrain) return;
    TLinker linker(*terrain, terrain->World);
    for (TBaseNavMeshNode* base : std::vector<TBaseNavMeshNode*>(Items))
        if (auto* node = dynamic_cast<TNavMeshNode*>(base)) linker.LinkNode(*node);
}

bool SharedCorner(const TTerrainCell& a, const TTerrainCell& b) {
    // Compares every corner value of one cell with every one of the other, not just those on the
    // common edge; one close pair is enough. Values 1.00 and 1.01 match, 1.00 and 1.02 do not.
    for (float ca : a.Corners)
        for (float cb : b.Corners)
            if (std::fabs(static_cast<double>(ca) - static_cast<double>(cb)) < 0.015) return true;
    return false;
}

// ============================================================================
// Inspection drawing
// ============================================================================

void TNavigationMesh::DrawInspection() {
    TWorldLockGuard lock(WorldLock());
    TTerrain* terrain = TerrainOf(Owner);
    TWorld* map = MapOf(Owner);
    // Lighting and texturing are switched off so that the plain colours below show unaltered. Both
    // are switched on again at the end whatever their state was before, and the colour returns to
    // white so that it does not tint later drawing.
    WorldLighting(map, false);
    WorldTexturing(map, false);
    for (TBaseNavMeshNode* base : Items) {
        auto* node = dynamic_cast<TNavMeshNode*>(base);
        if (!node) continue;
        const float h = node->NodeHeight;
        // Lair nodes stand out in red.
        if (node->LairMark)
            glColor3ub(255, 64, 64);
        else
            glColor3ub(64, 255, 64);
        glBegin(GL_LINE_LOOP);
        for (const TNavSide& side : node->Sides) glVertex3f(side.StartX, h, side.StartZ);
        glEnd();
        glColor3ub(255, 255, 0);
        glBegin(GL_LINES);
        for (int i = 0; i < node->UsedLinks(); ++i) {
            const TNavLink& l = node->Links[i];
            // Both ends are drawn at this node's height, so a link to a node on another level
            // appears flat.
            glVertex3f(WorldX(terrain, l.X1), h, WorldZ(terrain, l.Y1));
            glVertex3f(WorldX(terrain, l.X2), h, WorldZ(terrain, l.Y2));
        }
        glEnd();
    }
    glColor3ub(255, 255, 255);
    WorldTexturing(map, true);
    WorldLighting(map, true);
}

// ============================================================================
// Unit
// ============================================================================

std::unique_ptr<TBaseNavigationMesh> NewNavigationMesh(TMap* owner) {
    return std::make_unique<TNavigationMesh>(owner);
}

void InitNavigationMeshUnit() { CreateNavigationMesh = &NewNavigationMesh; }

void FinalizeNavigationMeshUnit() {
    // Clears the hook just when it still points to this unit's factory, so one installed later by
    // other code stays in place.
    if (CreateNavigationMesh == &NewNavigationMesh) CreateNavigationMesh = nullptr;
}

}  // namespace zarvo
