/*
 * Supplies a fixed table of path-finding grounds and builds any one of them into a terrain.
 * BuildPathGround adds the grid or grids first and then lets one builder, chosen by the ground's
 * kind, draw the obstacles. Walls are recorded twice, as segments of the grid and as blocked flags
 * on the cells beneath them, and the two have to agree in position. Nothing is random, so an entry
 * gives the same obstacles on each build.
 */
#include "client/world/testing/path_grounds.h"

#include "client/world/terrain_grid.h"

namespace zarvo::testing {

namespace {

// The number after the kind is a wall count for Walls and a room's side in cells for Rooms. The
// two WalledIn entries share one ring over 57 to 63: (60, 60) lies inside it, (64, 60) one cell
// outside.
constexpr TPathGround kGrounds[] = {
    {"open", TGroundKind::Open, 0, {-120, -100}, {120, 100}, true},
    {"4 walls", TGroundKind::Walls, 4, {-123, -100}, {123, 100}, true},
    {"8 walls", TGroundKind::Walls, 8, {-123, -100}, {123, 100}, true},
    {"12 walls", TGroundKind::Walls, 12, {-123, -100}, {123, 100}, true},
    {"16 walls", TGroundKind::Walls, 16, {-123, -100}, {123, 100}, true},
    {"32 walls", TGroundKind::Walls, 32, {-123, -100}, {123, 100}, true},
    {"rooms of 8", TGroundKind::Rooms, 8, {-123, -123}, {123, 123}, true},
    {"rooms of 16", TGroundKind::Rooms, 16, {-123, -123}, {123, 123}, true},
    {"rooms of 32", TGroundKind::Rooms, 32, {-123, -123}, {123, 123}, true},
    {"walled-in target", TGroundKind::WalledIn, 0, {-100, -100}, {60, 60}, false},
    {"beside a walled-in place", TGroundKind::WalledIn, 0, {-100, -100}, {64, 60}, true},
    {"target on another grid", TGroundKind::OtherGrid, 0, {-100, -60}, {100, 60}, true},
    {"512 wide, 16 walls", TGroundKind::Walls, 16, {-251, -200}, {251, 200}, true, 512},
    {"512 wide, 32 walls", TGroundKind::Walls, 32, {-251, -200}, {251, 200}, true, 512},
    {"512 wide, rooms of 16", TGroundKind::Rooms, 16, {-251, -251}, {251, 251}, true, 512},
    {"512 wide, rooms of 32", TGroundKind::Rooms, 32, {-251, -251}, {251, 251}, true, 512},
};

// Origin comes before size, and all four are plain integers, so swapped arguments still compile.
// The cast is unchecked and relies on AddMap creating a TMap.
TMap* AddGrid(TBaseTerrain& terrain, std::int32_t originX, std::int32_t originY, std::int32_t width,
              std::int32_t height) {
    auto* grid = static_cast<TMap*>(terrain.AddMap(width, height));
    grid->OriginX = originX;
    grid->OriginY = originY;
    return grid;
}

// A position for which the grid gives no cell is passed over, and the other flags of a cell are
// kept.
void Close(TMap& grid, std::int32_t x, std::int32_t y) {
    if (TTerrainCell* cell = grid.CellAddress(x, y)) cell->CellFlags |= kCellBlocked;
}

// A door's place on a wall between two lines: inside the room, and three
// cells clear of the grid's edge, where the mesh has nodes.
std::int32_t DoorAt(std::int32_t lineStart, std::int32_t size, std::int32_t k, std::int32_t j) {
    // Unsigned arithmetic lets the products wrap with a defined result. The remainder puts the
    // door 3 to size - 3 cells past the line, so size must be above 5. For size 8, k = 1 and j =
    // 0, 73856093 % 3 = 2 gives lineStart + 5.
    const std::uint32_t mix = static_cast<std::uint32_t>(k) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u;
    return lineStart + 3 + static_cast<std::int32_t>(mix % static_cast<std::uint32_t>(size - 5));
}

void BuildWalls(TMap& grid, std::int32_t side, std::int32_t count) {
    const std::int32_t span = side - 8;
    for (std::int32_t i = 0; i < count; ++i) {
        // Spreads the walls evenly with whole-number division. For side 512 and 16 walls, span is
        // 504 and the first wall stands at -252 + 504 / 17 = -223, the last at 222.
        const std::int32_t x = -span / 2 + span * (i + 1) / (count + 1);
        // Even walls start at the low edge and stop at side / 4, odd ones start at -side / 4 and
        // run to the high edge. The openings alternate, so a path has to wind between them.
        const std::int32_t y1 = i % 2 == 0 ? grid.MinY() : -side / 4;
        const std::int32_t y2 = i % 2 == 0 ? side / 4 : grid.MaxY() - 1;
        grid.Segments.AddUnique(x, y1, x, y2);
        for (std::int32_t y = y1; y <= y2; ++y) Close(grid, x, y);
    }
}

void BuildRooms(TMap& grid, std::int32_t side, std::int32_t size) {
    const std::int32_t lines = side / size;
    for (std::int32_t k = 1; k < lines; ++k) {
        const std::int32_t c = -side / 2 + k * size;
        grid.Segments.AddUnique(c, grid.MinY(), c, grid.MaxY() - 1);
        grid.Segments.AddUnique(grid.MinX(), c, grid.MaxX() - 1, c);
        // One counter serves both directions, which relies on the grid being square with the same
        // range of columns and rows.
        for (std::int32_t t = grid.MinY(); t < grid.MaxY(); ++t) {
            Close(grid, c, t);
            Close(grid, t, c);
        }
    }
    // A door in every wall between two neighbouring rooms.
    for (std::int32_t k = 1; k < lines; ++k) {
        const std::int32_t c = -side / 2 + k * size;
        for (std::int32_t j = 0; j < lines; ++j) {
            const std::int32_t lineStart = -side / 2 + j * size;
            grid.CellAddress(c, DoorAt(lineStart, size, k, j))->CellFlags &= ~kCellBlocked;
            // Adding lines to the second argument keeps these pairs apart from the (k, j) pairs
            // above, so the two wall directions do not share their door inputs.
            grid.CellAddress(DoorAt(lineStart, size, j, k + lines), c)->CellFlags &= ~kCellBlocked;
        }
    }
}

void BuildRing(TMap& grid, TGridCell centre, std::int32_t radius) {
    const std::int32_t x1 = centre.Column - radius;
    const std::int32_t y1 = centre.Row - radius;
    const std::int32_t x2 = centre.Column + radius;
    const std::int32_t y2 = centre.Row + radius;
    grid.Segments.AddUnique(x1, y1, x2, y1);
    grid.Segments.AddUnique(x2, y1, x2, y2);
    grid.Segments.AddUnique(x2, y2, x1, y2);
    grid.Segments.AddUnique(x1, y2, x1, y1);
    // Runs over 2 * radius + 1 cells so that both ends are included. Corners are closed twice,
    // which changes nothing, and the ring has no door.
    for (std::int32_t t = 0; t <= 2 * radius; ++t) {
        Close(grid, x1 + t, y1);
        Close(grid, x1 + t, y2);
        Close(grid, x1, y1 + t);
        Close(grid, x2, y1 + t);
    }
}

}  // namespace

std::span<const TPathGround> PathGrounds() { return kGrounds; }

void BuildPathGround(TBaseTerrain& terrain, const TPathGround& ground) {
    const std::int32_t side = ground.Side;
    const std::int32_t half = side / 2;
    // Two grids, each half as wide but of full height, with origins half a side apart. This kind
    // is finished here and must not reach the single grid below.
    if (ground.Kind == TGroundKind::OtherGrid) {
        AddGrid(terrain, -half, -half, half, side);
        AddGrid(terrain, 0, -half, half, side);
        return;
    }
    TMap* grid = AddGrid(terrain, -half, -half, side, side);
    switch (ground.Kind) {
        case TGroundKind::Walls:
            BuildWalls(*grid, side, ground.Count);
            break;
        case TGroundKind::Rooms:
            BuildRooms(*grid, side, ground.Count);
            break;
        case TGroundKind::WalledIn:
            BuildRing(*grid, {60, 60}, 3);
            break;
        case TGroundKind::Open:
        case TGroundKind::OtherGrid:
            break;
    }
}

}  // namespace zarvo::testing
