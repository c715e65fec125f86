// Breaking an element into its pieces, as the editor's "Break into Smaller
// Elements" does at its threshold of 0.05: one element of many triangles
// lying apart becomes one element per triangle, each named after the
// element with a number. And the same kind of element at a threshold wider
// than the whole element: every vertex lies within it of every other, so
// the element stays one piece and the time is the weld search's.
//
//   build/default/bin/break_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/model_editing.h"
#include "engine/model_records.h"
#include "engine/modifiers.h"

namespace {

// One element of count triangles half a unit wide, one at each point of a
// cube of points a unit apart.
vn3d::TModelPtr ApartTriangles(int count) {
    vn3d::InstallModifierListFactory();
    vn3d::TModelPtr model{vn3d::NewModel()};
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(count))));
    std::vector<vn3d::TVertexRecord> vertices;
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<float>(i % side), y = static_cast<float>(i / side % side),
                   z = static_cast<float>(i / (side * side));
        for (const vn3d::TVector3& p : {vn3d::TVector3{x, y, z}, vn3d::TVector3{x + 0.5f, y, z}, vn3d::TVector3{x, y + 0.5f, z}}) {
            vn3d::TVertexRecord v;
            v.Position = p;
            v.BasePosition = p;
            vertices.push_back(v);
        }
    }
    vn3d::SetElementName(vn3d::NewElement(model.get(), vertices), u"Shards");
    return model;
}

// Breaks a fresh element each iteration; making and freeing it is not timed.
void BreakEach(benchmark::State& state, int triangles, float threshold) {
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vn3d::TModelPtr model = ApartTriangles(triangles);
        state.ResumeTiming();
        const int listed[] = {0};
        added = vn3d::BreakElements(model.get(), listed, threshold);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = added;
}

void BM_BreakApartTriangles(benchmark::State& state) {
    BreakEach(state, static_cast<int>(state.range(0)), 0.05f);
}
BENCHMARK(BM_BreakApartTriangles)->Arg(1000)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The argument counts vertices; the element is at most 38 units wide.
void BM_BreakWideThreshold(benchmark::State& state) {
    BreakEach(state, static_cast<int>(state.range(0) / 3), 1000.0f);
}
BENCHMARK(BM_BreakWideThreshold)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
