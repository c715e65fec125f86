// Ground shaping costs: one wake-up's relaxation of a whole 256 x 256 map
// (both steps of all 64 regions) and the spreading of a dig on a cone, where
// every cell lies on very many rising paths.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "client/world/terrain.h"

namespace {

void BM_RelaxWholeMap(benchmark::State& state) {
    zarvo::TTerrain terrain(nullptr);
    auto* grid = static_cast<zarvo::TMap*>(terrain.AddMap(256, 256));
    for (std::size_t i = 0; i < grid->Cells.size(); ++i)
        grid->Cells[i].GroundLevel = 0.1f * static_cast<float>((i * 7919) % 5);
    for (auto _ : state) {
        terrain.RelaxAll();
        for (int pass = 0; pass < 2; ++pass)
            for (zarvo::TBaseTerrainRegion* region : grid->Regions->Items) region->RelaxStep();
    }
}
BENCHMARK(BM_RelaxWholeMap)->Unit(benchmark::kMillisecond);

void BM_DigCone(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    zarvo::TTerrain terrain(nullptr);
    auto* grid = static_cast<zarvo::TMap*>(terrain.AddMap(side, side));
    grid->OriginX = -side / 2;
    grid->OriginY = -side / 2;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int32_t x = grid->MinX(); x < grid->MaxX(); ++x)
            for (std::int32_t y = grid->MinY(); y < grid->MaxY(); ++y)
                grid->CellAddress(x, y)->GroundLevel = 0.2f * static_cast<float>(std::abs(x) + std::abs(y));
        state.ResumeTiming();
        terrain.Dig(0, 0);
    }
}
BENCHMARK(BM_DigCone)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
