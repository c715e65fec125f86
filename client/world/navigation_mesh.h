#pragma once
// The navigation mesh of a terrain grid: axis-aligned rectangles of cells
// (nodes) that cover the walkable part of the grid, cut along the walls that
// stand on it, and linked where a creature can pass from one rectangle into
// the next. The path resolver (path_resolver.h) searches this graph first
// and only then walks cells inside each node.
//
// A grid owns two meshes (terrain_grid.h): NavMesh, the one searched, and
// ScratchMesh, into which a rebuild builds before TMap::RebuildNavMesh
// merges it into NavMesh so that unchanged nodes keep their identity. The
// end of the same terrain draw relinks every grid's mesh (LinkNavMesh).
//
// Threads: building, merging and linking run on the render thread inside
// the terrain's draw, under the world lock; BuildNavMesh and LinkNavMesh
// take it themselves too, since they read the map's things. The path
// resolver copies the nodes and links it needs under the same lock, so it
// never reads a node while a merge frees it or a relink rewrites it.

#include <cstdint>
#include <memory>

#include "client/world/terrain_bases.h"
#include "engine/vector_math.h"

namespace zarvo {

class TMap;
class TTerrain;

// Link kinds.
inline constexpr std::int32_t kLinkBorderRun = 0;
inline constexpr std::int32_t kLinkDiagonal = 1;
inline constexpr std::int32_t kLinkEntryWay = 2;

// A node has room for 16 link records but keeps at most 14 links: a link is
// always written at LinkCount, which grows only while it is below 14, so
// later links overwrite slot 14 and are dropped.
inline constexpr int kLinkSlots = 16;
inline constexpr std::int32_t kMaxLinks = 14;

// How far (world units) a node's drawn outline lies outside the centres of
// its border cells.
inline constexpr float kSideMargin = 0.04f;

// One side of a node: grid start and end, the vector from the world start
// to the node's world centre, and the world start and end points.
struct TNavSide {
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 0;
    std::int32_t Y2 = 0;
    float Dx = 0;
    float Dz = 0;
    float StartX = 0;
    float StartZ = 0;
    float EndX = 0;
    float EndZ = 0;
};

// A passage from a cell of this node, (X1, Y1), into a cell of the node
// LinkTarget, (X2, Y2).
struct TNavLink {
    std::int32_t LinkKind = kLinkBorderRun;
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 0;
    std::int32_t Y2 = 0;
    TBaseNavMeshNode* LinkTarget = nullptr;
};

// ============================================================================
// Nodes
// ============================================================================
class TNavMeshNode : public TBaseNavMeshNode {
public:
    // Box from the sides' start points (starting at side 0's start) and
    // CentreX, CentreY the means of the starts truncated toward zero; the
    // centre is (0, 0) without sides.
    /* 0 */ void ComputeBounds() override;
    // Some link among the first LinkCount has this target and these four
    // cells (the kind is not compared).
    /* 1 */ bool HasLink(TBaseNavMeshNode* target, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                         std::int32_t y2) const override;
    // The map camera sees the world centre, a side's world start or a side's
    // midpoint (each at height 0); false without a camera.
    /* 2 */ bool IsVisible() override;
    // Some link among the first LinkCount leads to target.
    /* 3 */ bool HasLinkTo(TBaseNavMeshNode* target) const override;

    // Writes the link at slot LinkCount; LinkCount grows while below 14.
    void AddLink(std::int32_t kind, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 TBaseNavMeshNode* target);
    // The links in use (LinkCount kept to 0..14).
    int UsedLinks() const;

    // ---- Fields, in declaration order (box, height and marks are in the
    // base) ----------------------------------------------------------------------
    // 4 for a built node.
    std::int32_t SideCount = 0;
    // 0 from (minX, minY) to (maxX, minY), 1 on to (maxX, maxY), 2 on to
    // (minX, maxY), 3 back to (minX, minY).
    TNavSide Sides[4];
    // World centre; y stays 0.
    vn3d::TVector3 WorldCentre;
    TNavLink Links[kLinkSlots];
    std::int32_t LinkCount = 0;
    std::int32_t CentreX = 0;
    std::int32_t CentreY = 0;
    TMap* Owner = nullptr;
};

// ============================================================================
// Meshes
// ============================================================================
class TNavigationMesh : public TBaseNavigationMesh {
public:
    explicit TNavigationMesh(TMap* owner);
    // Frees the nodes.
    ~TNavigationMesh() override;
    TNavigationMesh(const TNavigationMesh&) = delete;
    TNavigationMesh& operator=(const TNavigationMesh&) = delete;

    // Nothing for an index out of range.
    /* 2 */ TBaseNavMeshNode* Get(int index) const override;
    // An index out of range does nothing.
    /* 3 */ void Put(int index, TBaseNavMeshNode* node) override;
    // Cuts the owner grid into nodes along the grid's extra segments and the
    // first segment lists of the walls standing on it; appends to the mesh,
    // which is empty when a rebuild calls it.
    /* 4 */ void BuildNavMesh() override;
    // Outlines of the nodes and lines of their links, for inspection; the
    // client never turns it on.
    /* 5 */ void DrawInspection() override;
    // Drops every link and links all nodes again.
    /* 6 */ void LinkNavMesh() override;
    // The first node with the same box, -1 when none.
    /* 7 */ std::int32_t IndexOfBox(const TBaseNavMeshNode* node) const override;
    // Frees every node, then empties the list.
    /* 8 */ void Clear() override;

    // Appends a node and computes its bounds.
    void AddNode(TNavMeshNode* node);
    TNavMeshNode* Node(int index) const { return dynamic_cast<TNavMeshNode*>(Get(index)); }
    // Splits the nodes present now along a segment; answers how many were
    // split. A vertical segment (x1 = x2 = c) cuts a node when
    // MinX < c < MaxX, the node is at least 3 columns wide and some y from
    // y1 toward y2 in unit steps (y2 excluded, y1 always tested) lies in its
    // rows; the old node keeps columns MinX..c - 1, an appended copy gets
    // c..MaxX. A horizontal one likewise with rows, tried only when the node
    // was not cut vertically. Coordinates are taken wide, so any segment a
    // wall record holds is safe.
    std::int32_t SplitAlong(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);

    TMap* Owner = nullptr;
};

// Makes a mesh for a grid; installed as the terrain's mesh factory.
std::unique_ptr<TBaseNavigationMesh> NewNavigationMesh(TMap* owner);

// Two cells are connected when some corner of one and some corner of the
// other differ in height by less than 0.015.
bool SharedCorner(const TTerrainCell& a, const TTerrainCell& b);

// Installs the mesh factory, so grids made from now on get meshes. Call once
// at start-up, before the first map is made.
void InitNavigationMeshUnit();
// Removes the factory.
void FinalizeNavigationMeshUnit();

}  // namespace zarvo
