#pragma once
// Grounds for the path resolver's tests and benchmark: square grids of 256
// or 512 cells a side around the origin, open, crossed by walls that leave
// a gap at alternate ends (a comb), cut into rooms joined by doors, with a
// walled-in place, or split into two grids side by side. Walls close their cells and give the grid a
// cutting segment along their whole line, as a wall's blocking pass and
// segment list would.

#include <cstdint>
#include <span>

#include "client/world/terrain_bases.h"
#include "client/world/thing.h"

namespace zarvo::testing {

enum class TGroundKind {
    // One open grid.
    Open,
    // Count vertical walls, evenly spaced, open above row Side / 4 and
    // below row -Side / 4 by turns.
    Walls,
    // Rooms of Count x Count cells; one door in every wall between two.
    Rooms,
    // A ring of closed cells around (60, 60), three cells out.
    WalledIn,
    // Two grids of Side / 2 x Side side by side, columns -Side / 2..-1 and
    // 0..Side / 2 - 1.
    OtherGrid,
};

struct TPathGround {
    const char* Name = "";
    TGroundKind Kind = TGroundKind::Open;
    std::int32_t Count = 0;
    // A walker standing on Start asks for a path to Target.
    TGridCell Start;
    TGridCell Target;
    bool Reachable = true;
    // Cells on each side of the ground.
    std::int32_t Side = 256;
};

// The side of most grounds.
inline constexpr std::int32_t kGroundSide = 256;

// The grounds, in the order the benchmark reports them.
std::span<const TPathGround> PathGrounds();

// Adds the ground's grids to a terrain that has none and closes its walls'
// cells. The caller builds and links the meshes.
void BuildPathGround(TBaseTerrain& terrain, const TPathGround& ground);

}  // namespace zarvo::testing
