// One frame of a walking figure: a human body of the data set
// (Models/Human_Male01.cgm beside the program), skinned to its bones, stepped
// through its "walk" animation a frame per iteration, as the client's
// animation thread steps every animating creature. Each step moves the
// bones along their keys and deforms the skinned vertices after them.
//
//   build/default/bin/animation_bench

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/animation.h"
#include "engine/cgm_file.h"
#include "engine/model_records.h"
#include "engine/tests/cgm_fixtures.h"
#include "platform/paths.h"

namespace {

struct TWalkingFigure {
    vn3d::TModelPtr Model;
    int Walk = -1;
    std::int64_t Vertices = 0;
};

TWalkingFigure LoadFigure() {
    vn3d::testing::InitModelFileEngine();
    TWalkingFigure figure;
    const std::filesystem::path file = platform::ProgramFolder() / "Models" / "Human_Male01.cgm";
    figure.Model = vn3d::LoadModelFile(file);
    if (!figure.Model) return figure;
    vn3d::TModelRecord* model = figure.Model.get();
    for (std::size_t i = 0; i < model->Animations.size(); ++i)
        if (vn3d::GetModelString(model, model->Animations[i].NameId) == u"walk") figure.Walk = static_cast<int>(i);
    for (const auto& e : *model->Elements) figure.Vertices += e->VertexCount();
    return figure;
}

void BM_WalkStep(benchmark::State& state) {
    TWalkingFigure figure = LoadFigure();
    if (!figure.Model || figure.Walk < 0) {
        state.SkipWithError("Models/Human_Male01.cgm with a walk animation is not beside the program");
        return;
    }
    vn3d::TModelRecord* model = figure.Model.get();
    vn3d::StartAnimation(model, figure.Walk);
    for (auto _ : state) {
        if (vn3d::StepAnimation(model, figure.Walk) == vn3d::kStepPastLastKey) vn3d::StartAnimation(model, figure.Walk);
        benchmark::DoNotOptimize(model->Elements->Get(0));
    }
    state.counters["vertices"] = static_cast<double>(figure.Vertices);
}
BENCHMARK(BM_WalkStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
