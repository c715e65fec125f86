// Path planning on the grounds of the path tests (256 x 256 cells: open,
// combs of 4 to 32 walls, rooms of 8 to 32 cells joined by doors, a
// walled-in target and a place beside it, a target on another grid; and
// 512 x 512 cells: combs of 16 and 32 walls, rooms of 16 and 32 cells).
//
// For every ground, BM_Plan times a whole plan as the resolver makes it
// (node search, cell walks, the walk straight to the target where the mesh
// offers no chain) and BM_PlainGridAStar times, in the same run, a plain A*
// over the same cells with the same stepping rules and no mesh, and
// BM_WeightedGridAStar the same A* with the remaining steps weighed as the
// resolver's walks weigh them. BM_CellWalk times one cell walk straight
// from the start to the target, with no mesh to guide it, and
// BM_CellWalkOnHills the same on each ground raised into smooth hills. All
// count arrivals (1 when the walk ends on the target) and report the steps
// walked; BM_BuildAndLinkMesh times the mesh each ground gets.
// BM_PlanOnHills plans across open grounds of 256 x 256 cells whose cells
// rise and fall (smooth hills, and hills cut into terraces joined by steep
// ramp cells), where a cell's floor differs from its neighbours' and the
// walks meet cells from more than one height.
//
// Run on a busy machine with repetitions and read the medians:
//   path_search_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <queue>
#include <tuple>
#include <vector>

#include "client/world/navigation_mesh.h"
#include "client/world/path_resolver.h"
#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "client/world/testing/path_grounds.h"
#include "platform/system_services.h"

namespace {

using zarvo::TGridCell;
using zarvo::testing::PathGrounds;
using zarvo::testing::TPathGround;

// A walker standing on flat ground: Floor 0, so its height is 0.051 and the
// height a pick gives in tenths is 1.
constexpr float kStartHeight = zarvo::kStandingHeight;
constexpr std::int32_t kTargetTenths = 1;

// The corners of hills around the origin, shared between neighbours:
// smooth (rises up to about 0.08 a cell), or the same hills cut into
// terraces 0.2 apart, whose edges are cells with two low and two high
// corners, which a walker climbs only along the edge, not straight up.
float HillCorner(std::int32_t i, std::int32_t j, bool terraced) {
    const double h = 0.35 * (std::sin(0.11 * i) + std::cos(0.13 * j)) + 0.2 * std::sin(0.05 * (i + j));
    return static_cast<float>(terraced ? 0.2 * std::floor(h / 0.2) : h);
}

// Raises every cell of the grid into the hills; closed cells stay closed.
void ShapeHills(zarvo::TMap& grid, bool terraced) {
    for (std::int32_t x = grid.MinX(); x < grid.MaxX(); ++x) {
        for (std::int32_t y = grid.MinY(); y < grid.MaxY(); ++y) {
            zarvo::TTerrainCell* c = grid.CellAddress(x, y);
            c->Corners[0] = HillCorner(x, y, terraced);
            c->Corners[1] = HillCorner(x + 1, y, terraced);
            c->Corners[2] = HillCorner(x + 1, y + 1, terraced);
            c->Corners[3] = HillCorner(x, y + 1, terraced);
            c->Floor = (c->Corners[0] + c->Corners[1] + c->Corners[2] + c->Corners[3]) / 4;
            c->GroundLevel = c->Floor;
        }
    }
}

struct Ground {
    explicit Ground(const TPathGround& layout, bool hills = false) : layout(layout) {
        zarvo::InitNavigationMeshUnit();
        zarvo::testing::BuildPathGround(terrain, layout);
        if (hills)
            for (int i = 0; i < terrain.GridCount(); ++i) ShapeHills(*terrain.Grid(i), false);
    }

    std::int32_t StartTenths() {
        return zarvo::HeightTenths(zarvo::StandingHeight(*terrain.CellAt(layout.Start.Column, layout.Start.Row)));
    }

    void BuildAndLink() {
        for (int i = 0; i < terrain.GridCount(); ++i) terrain.Grid(i)->RebuildNavMesh();
        for (int i = 0; i < terrain.GridCount(); ++i) terrain.Grid(i)->NavMesh->LinkNavMesh();
    }

    int Nodes() const {
        int nodes = 0;
        for (int i = 0; i < terrain.GridCount(); ++i) nodes += terrain.Grid(i)->NavMesh->Count();
        return nodes;
    }

    const TPathGround& layout;
    zarvo::TTerrain terrain{nullptr};
};

const TPathGround& GroundOf(const benchmark::State& state) {
    return PathGrounds()[static_cast<std::size_t>(state.range(0))];
}

void BM_BuildAndLinkMesh(benchmark::State& state) {
    Ground g(GroundOf(state));
    state.SetLabel(g.layout.Name);
    for (auto _ : state) {
        for (int i = 0; i < g.terrain.GridCount(); ++i) g.terrain.Grid(i)->NavMesh->Clear();
        g.BuildAndLink();
    }
    state.counters["nodes"] = g.Nodes();
}

void BM_Plan(benchmark::State& state) {
    Ground g(GroundOf(state));
    g.BuildAndLink();
    state.SetLabel(g.layout.Name);
    zarvo::TPathPlanner planner;
    std::vector<zarvo::TWaypoint> walk;
    bool arrived = false;
    for (auto _ : state) {
        zarvo::TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        const zarvo::TPlanResult result =
            planner.Plan(g.terrain, g.layout.Start, kStartHeight, g.layout.Target, kTargetTenths, false, request, walk);
        arrived = result == zarvo::TPlanResult::Planned && !walk.empty() && walk.back().GridX == g.layout.Target.Column &&
                  walk.back().GridY == g.layout.Target.Row;
        benchmark::DoNotOptimize(walk.data());
    }
    state.counters["nodes"] = g.Nodes();
    state.counters["arrived"] = arrived ? 1 : 0;
    state.counters["steps"] = static_cast<double>(walk.size());
    state.counters["cells"] = static_cast<double>(planner.CellsExpanded());
}

// One cell walk straight from the start to the target, as the plan walks
// where the mesh offers no chain: the whole way is the walk's own search.
// On flat ground every way into a cell comes at the same height; on hills
// (BM_CellWalkOnHills, the same grounds raised into smooth hills) each
// neighbour enters a cell at a height of its own.
void CellWalk(benchmark::State& state, bool hills) {
    Ground g(GroundOf(state), hills);
    state.SetLabel(g.layout.Name);
    zarvo::TCellSearch search;
    std::vector<zarvo::TWaypoint> walk;
    bool arrived = false;
    const std::int32_t startTenths = g.StartTenths();
    for (auto _ : state) {
        zarvo::TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        walk.clear();
        arrived = search.Walk(g.terrain, g.layout.Start, startTenths, g.layout.Target, request, walk) ==
                  zarvo::TWalkEnd::Reached;
        benchmark::DoNotOptimize(walk.data());
    }
    state.counters["arrived"] = arrived ? 1 : 0;
    state.counters["steps"] = static_cast<double>(walk.size());
    state.counters["cells"] = static_cast<double>(search.Expanded());
}

void BM_CellWalk(benchmark::State& state) { CellWalk(state, false); }
void BM_CellWalkOnHills(benchmark::State& state) { CellWalk(state, true); }

// A plain A* over the cells of the terrain: unit steps to the eight
// neighbours that are open and share a corner, found at the start's height,
// the larger coordinate difference as the estimate (ties go to the cell
// further along), dense arrays over the box of all grids made afresh for
// every search. Answers the steps to the target, -1 when it is not reached.
std::int64_t PlainGridAStar(zarvo::TTerrain& terrain, TGridCell start, TGridCell target, float height,
                            std::int64_t restWeight = 1, std::int64_t stepWeight = 1) {
    std::int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (int i = 0; i < terrain.GridCount(); ++i) {
        zarvo::TMap* grid = terrain.Grid(i);
        minX = std::min(minX, grid->MinX());
        minY = std::min(minY, grid->MinY());
        maxX = std::max(maxX, grid->MaxX());
        maxY = std::max(maxY, grid->MaxY());
    }
    const std::int64_t width = static_cast<std::int64_t>(maxX) - minX;
    const std::int64_t cells = width * (static_cast<std::int64_t>(maxY) - minY);
    auto at = [&](std::int32_t x, std::int32_t y) { return (y - minY) * width + (x - minX); };
    std::vector<std::int32_t> steps(static_cast<std::size_t>(cells), INT32_MAX);
    std::vector<std::uint8_t> closed(static_cast<std::size_t>(cells), 0);
    auto estimate = [&](std::int32_t x, std::int32_t y) {
        return restWeight * std::max(std::abs(x - target.Column), std::abs(y - target.Row));
    };
    // (estimate, -steps, x, y), smallest first.
    using Entry = std::tuple<std::int64_t, std::int64_t, std::int32_t, std::int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    steps[static_cast<std::size_t>(at(start.Column, start.Row))] = 0;
    open.emplace(estimate(start.Column, start.Row), 0, start.Column, start.Row);
    while (!open.empty()) {
        const auto [f, negSteps, x, y] = open.top();
        open.pop();
        const std::int64_t here = at(x, y);
        if (closed[static_cast<std::size_t>(here)]) continue;
        closed[static_cast<std::size_t>(here)] = 1;
        if (x == target.Column && y == target.Row) return -negSteps;
        const zarvo::TTerrainCell* cell = terrain.CellAtHeight(x, y, height);
        if (!cell) continue;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const std::int32_t nx = x + dx;
                const std::int32_t ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < minX || ny < minY || nx >= maxX || ny >= maxY) continue;
                const zarvo::TTerrainCell* next = terrain.CellAtHeight(nx, ny, height);
                if (!next || (next->CellFlags & zarvo::kCellBlocked && !(next->CellFlags & zarvo::kCellPassable)) ||
                    !zarvo::SharedCorner(*cell, *next))
                    continue;
                const std::int64_t i = at(nx, ny);
                const std::int32_t s = static_cast<std::int32_t>(-negSteps) + 1;
                if (closed[static_cast<std::size_t>(i)] || s >= steps[static_cast<std::size_t>(i)]) continue;
                steps[static_cast<std::size_t>(i)] = s;
                open.emplace(stepWeight * s + estimate(nx, ny), -s, nx, ny);
            }
        }
    }
    return -1;
}

void BM_PlainGridAStar(benchmark::State& state) {
    Ground g(GroundOf(state));
    state.SetLabel(g.layout.Name);
    std::int64_t steps = -1;
    for (auto _ : state) {
        steps = PlainGridAStar(g.terrain, g.layout.Start, g.layout.Target, kStartHeight);
        benchmark::DoNotOptimize(steps);
    }
    state.counters["arrived"] = steps >= 0 ? 1 : 0;
    state.counters["steps"] = static_cast<double>(std::max<std::int64_t>(steps, 0));
}

// The same with the remaining steps weighed 17/16, as the resolver's walks
// weigh them: it goes round a wall without trying every equal way first.
void BM_WeightedGridAStar(benchmark::State& state) {
    Ground g(GroundOf(state));
    state.SetLabel(g.layout.Name);
    std::int64_t steps = -1;
    for (auto _ : state) {
        steps = PlainGridAStar(g.terrain, g.layout.Start, g.layout.Target, kStartHeight, 17, 16);
        benchmark::DoNotOptimize(steps);
    }
    state.counters["arrived"] = steps >= 0 ? 1 : 0;
    state.counters["steps"] = static_cast<double>(std::max<std::int64_t>(steps, 0));
}

// Hills of 256 x 256 cells around the origin (HillCorner), smooth or cut
// into terraces.
struct HillGround {
    explicit HillGround(bool terraced) {
        zarvo::InitNavigationMeshUnit();
        constexpr std::int32_t kSide = zarvo::testing::kGroundSide;
        auto* grid = static_cast<zarvo::TMap*>(terrain.AddMap(kSide, kSide));
        grid->OriginX = -kSide / 2;
        grid->OriginY = -kSide / 2;
        ShapeHills(*grid, terraced);
        grid->RebuildNavMesh();
        grid->NavMesh->LinkNavMesh();
    }

    float StandingAt(TGridCell c) { return zarvo::StandingHeight(*terrain.CellAt(c.Column, c.Row)); }

    zarvo::TTerrain terrain{nullptr};
    const TGridCell start{-120, -100};
    const TGridCell target{120, 100};
};

void BM_PlanOnHills(benchmark::State& state) {
    const bool terraced = state.range(0) != 0;
    HillGround g(terraced);
    state.SetLabel(terraced ? "terraced hills" : "hills");
    zarvo::TPathPlanner planner;
    std::vector<zarvo::TWaypoint> walk;
    bool arrived = false;
    const std::int32_t targetTenths = zarvo::HeightTenths(g.StandingAt(g.target));
    for (auto _ : state) {
        zarvo::TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        const zarvo::TPlanResult result =
            planner.Plan(g.terrain, g.start, g.StandingAt(g.start), g.target, targetTenths, false, request, walk);
        arrived = result == zarvo::TPlanResult::Planned && !walk.empty() && walk.back().GridX == g.target.Column &&
                  walk.back().GridY == g.target.Row;
        benchmark::DoNotOptimize(walk.data());
    }
    state.counters["arrived"] = arrived ? 1 : 0;
    state.counters["steps"] = static_cast<double>(walk.size());
    state.counters["cells"] = static_cast<double>(planner.CellsExpanded());
}

const int kGroundCount = static_cast<int>(PathGrounds().size());

BENCHMARK(BM_BuildAndLinkMesh)->DenseRange(0, kGroundCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plan)->DenseRange(0, kGroundCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellWalk)->DenseRange(0, kGroundCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellWalkOnHills)->DenseRange(0, kGroundCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanOnHills)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGridAStar)->DenseRange(0, kGroundCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeightedGridAStar)->DenseRange(0, kGroundCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
