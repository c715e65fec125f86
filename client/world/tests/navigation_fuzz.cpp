// Fuzz target: a grid with cutting segments, closed and raised cells taken
// from the bytes (segment ends are any 32-bit values, as a corrupt wall
// record may hold), its mesh built and linked, then node searches, cell
// walks, greedy walks and waypoint splices between cells that may lie
// anywhere. Every step must end (the clock moves on with every look, so
// budgets run out quickly) and keep its bounds: nodes inside the grid's
// inset box and not overlapping, at most 14 links, routes no deeper than the
// nodes there are, walks of neighbouring cells that end on their target,
// paths within their arrays.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/world/navigation_mesh.h"
#include "client/world/path_resolver.h"
#include "client/world/terrain.h"
#include "client/world/thing.h"
#include "platform/binary_io.h"
#include "platform/system_services.h"

namespace {

class TLeapingClock : public platform::FakeSystemServices {
public:
    std::uint32_t TickCount() override {
        Advance(97);
        return FakeSystemServices::TickCount();
    }
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::BinaryReader in(data, size);
    TLeapingClock clock;
    platform::ScopedServices services(clock);
    zarvo::InitNavigationMeshUnit();

    zarvo::TTerrain terrain(nullptr);
    const std::int32_t width = 8 + in.u8() % 57;
    const std::int32_t height = 8 + in.u8() % 57;
    auto* grid = static_cast<zarvo::TMap*>(terrain.AddMap(width, height));
    grid->OriginX = static_cast<std::int16_t>(in.u16()) % 1000;
    grid->OriginY = static_cast<std::int16_t>(in.u16()) % 1000;

    // Segments with ends anywhere; the first bytes of each pick a mode so
    // that short inputs still make lines through the grid.
    const int segments = in.u8() % 24;
    for (int i = 0; i < segments && in.ok(); ++i) {
        const std::uint8_t mode = in.u8();
        if (mode % 2 == 0) {
            const std::int32_t x = grid->MinX() + in.u8() % width;
            const std::int32_t y1 = grid->MinY() + in.u8() % height;
            const std::int32_t y2 = grid->MinY() + in.u8() % height;
            grid->Segments.AddUnique(x, y1, mode % 4 == 0 ? x : x + 1, y2);
        } else {
            grid->Segments.AddUnique(in.i32(), in.i32(), in.i32(), in.i32());
        }
    }
    const int closed = in.u8();
    for (int i = 0; i < closed && in.ok(); ++i) {
        zarvo::TTerrainCell* c = grid->CellAddress(grid->MinX() + in.u8() % width, grid->MinY() + in.u8() % height);
        if (c) c->CellFlags |= in.u8() % 3 == 0 ? zarvo::kCellBlocked | zarvo::kCellPassable : zarvo::kCellBlocked;
    }
    const int raised = in.u8();
    for (int i = 0; i < raised && in.ok(); ++i) {
        zarvo::TTerrainCell* c = grid->CellAddress(grid->MinX() + in.u8() % width, grid->MinY() + in.u8() % height);
        const float h = 0.01f * static_cast<float>(in.u8());
        if (c) {
            for (float& corner : c->Corners) corner = h;
            c->Floor = h;
            c->GroundLevel = h;
        }
    }

    grid->RebuildNavMesh();
    grid->NavMesh->LinkNavMesh();
    auto& mesh = static_cast<zarvo::TNavigationMesh&>(*grid->NavMesh);
    std::int64_t area = 0;
    const std::int64_t boxMinX = std::min(grid->MinX() + 3, grid->MaxX() - 3);
    const std::int64_t boxMaxX = std::max(grid->MinX() + 3, grid->MaxX() - 3);
    const std::int64_t boxMinY = std::min(grid->MinY() + 3, grid->MaxY() - 3);
    const std::int64_t boxMaxY = std::max(grid->MinY() + 3, grid->MaxY() - 3);
    for (int i = 0; i < mesh.Count(); ++i) {
        const zarvo::TNavMeshNode* n = mesh.Node(i);
        Check(n != nullptr);
        Check(n->BoxMinX >= boxMinX && n->BoxMaxX <= boxMaxX && n->BoxMinY >= boxMinY && n->BoxMaxY <= boxMaxY);
        Check(n->LinkCount >= 0 && n->LinkCount <= zarvo::kMaxLinks);
        area += (static_cast<std::int64_t>(n->BoxMaxX) - n->BoxMinX + 1) * (n->BoxMaxY - n->BoxMinY + 1);
    }
    // The nodes cut the first box into pieces: their areas add up to it.
    Check(area == (boxMaxX - boxMinX + 1) * (boxMaxY - boxMinY + 1));

    zarvo::TNavGraph graph;
    graph.Capture(terrain);
    std::vector<zarvo::TWaypoint> buffer(zarvo::kWalkBufferSize);
    auto* thing = zarvo::NewThing<zarvo::TMobile>();
    for (int q = 0; q < 3 && in.ok(); ++q) {
        const zarvo::TGridCell a{grid->MinX() + in.u8() % width, grid->MinY() + in.u8() % height};
        const zarvo::TGridCell b{grid->MinX() + in.u8() % width, grid->MinY() + in.u8() % height};
        zarvo::TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        zarvo::TNodeRoute route;
        const int from = graph.IndexOf(terrain.NodeAt(a.Column, a.Row));
        const int to = graph.IndexOf(terrain.NodeAt(b.Column, b.Row));
        zarvo::SearchNodeRoute(graph, from, to, a, b, static_cast<std::int8_t>(in.u8()), request, route);
        Check(route.Depth >= 0 && static_cast<std::size_t>(route.Depth) < std::max<std::size_t>(graph.Nodes.size(), 1));
        Check(route.Crossings.size() == static_cast<std::size_t>(route.Depth));

        const std::int32_t x1 = in.i32();
        const std::int32_t y1 = in.i32();
        const std::int32_t x2 = in.i32();
        const std::int32_t y2 = in.i32();
        zarvo::TPathRequest walk;
        walk.SearchStart = platform::GetTickCount();
        std::vector<zarvo::TWaypoint> cells;
        const std::int32_t n = zarvo::FindCellPath(terrain, x1, in.i32(), y1, x2, y2, cells, walk);
        Check(n == -1 ? cells.empty() : cells.size() == static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const std::int64_t px = k == 0 ? x1 : cells[k - 1].GridX;
            const std::int64_t py = k == 0 ? y1 : cells[k - 1].GridY;
            Check(std::max(std::llabs(px - cells[k].GridX), std::llabs(py - cells[k].GridY)) == 1);
        }
        Check(cells.empty() || (cells.back().GridX == x2 && cells.back().GridY == y2));
        const std::int32_t limit = in.u8();
        Check(zarvo::GridDistance(x1, y1, x2, y2, buffer.data(), std::min(limit, zarvo::kWalkBufferSize), nullptr) <=
              limit);

        thing->AppendWaypoint({0, 0, 0, x1, y1});
        thing->AppendWaypoint({0, 0, 0, x2, y2});
        zarvo::SplicePath(thing, in.i8(), in.i32(), in.i32());
        Check(thing->PathCount >= 0 && thing->PathCount <= static_cast<std::int32_t>(thing->Path.size()));
    }
    delete thing;
    return 0;
}
