// Path search costs: building and linking a grid's navigation mesh, the
// node search, and a whole plan (node search, then cell walks from crossing
// point to crossing point), on a large open grid and on a maze of walls
// that leave a gap at alternate ends.
#include <benchmark/benchmark.h>

#include <vector>

#include "client/world/navigation_mesh.h"
#include "client/world/path_resolver.h"
#include "client/world/terrain.h"
#include "platform/system_services.h"

namespace {

using zarvo::TGridCell;

struct Ground {
    zarvo::TTerrain terrain{nullptr};
    zarvo::TMap* grid = nullptr;
};

// A grid of side x side cells around the origin; with walls, vertical walls
// evenly spaced between columns -side/2 + 4 and side/2 - 4, alternately
// open above row side/4 and below row -side/4, their cells closed as a
// wall's blocking pass would close them.
void MakeGround(Ground& g, std::int32_t side, int walls) {
    zarvo::InitNavigationMeshUnit();
    g.grid = static_cast<zarvo::TMap*>(g.terrain.AddMap(side, side));
    g.grid->OriginX = -side / 2;
    g.grid->OriginY = -side / 2;
    const std::int32_t span = side - 8;
    for (int i = 0; i < walls; ++i) {
        const std::int32_t x = -span / 2 + span * (i + 1) / (walls + 1);
        const std::int32_t y1 = i % 2 == 0 ? g.grid->MinY() : -side / 4;
        const std::int32_t y2 = i % 2 == 0 ? side / 4 : g.grid->MaxY() - 1;
        g.grid->Segments.AddUnique(x, y1, x, y2);
        for (std::int32_t y = y1; y <= y2; ++y) g.grid->CellAddress(x, y)->CellFlags |= zarvo::kCellBlocked;
    }
}

void BuildAndLink(Ground& g) {
    g.grid->RebuildNavMesh();
    g.grid->NavMesh->LinkNavMesh();
}

void BM_BuildAndLinkMesh(benchmark::State& state) {
    Ground g;
    MakeGround(g, 256, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        g.grid->NavMesh->Clear();
        BuildAndLink(g);
    }
    state.counters["nodes"] = g.grid->NavMesh->Count();
}
BENCHMARK(BM_BuildAndLinkMesh)->Arg(0)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

struct Plan {
    zarvo::TNavGraph graph;
    int from = -1;
    int to = -1;
};

Plan PlanFor(Ground& g, TGridCell start, TGridCell target) {
    Plan plan;
    plan.graph.Capture(g.terrain);
    plan.from = plan.graph.IndexOf(g.terrain.NodeAt(start.Column, start.Row));
    plan.to = plan.graph.IndexOf(g.terrain.NodeAt(target.Column, target.Row));
    return plan;
}

// The node search through a maze of range(0) walls on a 128 x 128 grid.
void BM_NodeSearchMaze(benchmark::State& state) {
    Ground g;
    MakeGround(g, 128, static_cast<int>(state.range(0)));
    BuildAndLink(g);
    const TGridCell start{-58, 0};
    const TGridCell target{58, 0};
    Plan plan = PlanFor(g, start, target);
    std::int32_t depth = 0;
    for (auto _ : state) {
        zarvo::TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        zarvo::TNodeRoute route;
        zarvo::SearchNodeRoute(plan.graph, plan.from, plan.to, start, target, 15, request, route);
        depth = route.Depth;
        benchmark::DoNotOptimize(route);
    }
    state.counters["nodes"] = static_cast<double>(plan.graph.Nodes.size());
    state.counters["depth"] = depth;
}
BENCHMARK(BM_NodeSearchMaze)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

// A whole plan as the resolver makes it, without a thing: on a 256 x 256
// open grid (one walk of 180 cells) and through a 128 x 128 grid with two
// walls (four walks around their ends).
void BM_PlanPath(benchmark::State& state) {
    const bool maze = state.range(0) != 0;
    Ground g;
    MakeGround(g, maze ? 128 : 256, maze ? 2 : 0);
    BuildAndLink(g);
    const TGridCell start{maze ? -55 : -90, 0};
    const TGridCell target{maze ? 55 : 90, 0};
    Plan plan = PlanFor(g, start, target);
    std::vector<zarvo::TWaypoint> buffer(zarvo::kWalkBufferSize);
    std::int64_t cells = 0;
    for (auto _ : state) {
        zarvo::TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        zarvo::TNodeRoute route;
        zarvo::SearchNodeRoute(plan.graph, plan.from, plan.to, start, target, 15, request, route);
        TGridCell at = start;
        cells = 0;
        std::vector<TGridCell> legs = route.Crossings;
        legs.push_back(target);
        for (const TGridCell& next : legs) {
            const std::int32_t n =
                zarvo::FindCellPath(g.terrain, at.Column, 0, at.Row, next.Column, next.Row, buffer, request);
            if (n > 0) at = {buffer[static_cast<std::size_t>(n - 1)].GridX, buffer[static_cast<std::size_t>(n - 1)].GridY};
            cells += n;
        }
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_PlanPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
