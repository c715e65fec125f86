// One frame of the play field on a full map, on the offscreen EGL context at
// 1024 x 768: a 256 x 256 map with hills, water and the ground textures,
// walls, 500 things with the data set's models (composite humans and other
// creatures, scenery, items), lighting and fog by the hour, the control
// panel and the portrait list, the camera at its default place (zoom 8) and
// zoomed out to its limit (zoom 17). The world is built by the client's own
// start-up, map-created hooks and class registry from the models in the
// build's bin/ folder (play_field_scene.h).
//
// Timed, each with glFinish inside the timed region:
//   Draw     the drawing pass (TFieldRenderer::DrawScene)
//   Pick     the picking pass at the view's centre (both selection passes)
//   Frame    what the render thread does per frame (draw, pick, overlays)
//   Motion   one pass of the motion thread (world step, terrain refresh,
//            fog of war; without and with fog of war)
// and beside Draw, Pick and Frame the minimal program of the same frame
// (minimal_frame.h): the same triangles, textures and states drawn from
// arrays made once, with only the needed state changes. Counters per frame:
// triangles, blocks (glBegin/glEnd and array draws), state changes by kind
// (enables and disables, texture binds, matrix operations, colour,
// material, light and fog changes, other state), display-list calls, pixel
// rectangles and the GL calls the processor makes.
//
// Run: build/default/bin/render_frame_bench [benchmark flags]
//   ZARVO_BENCH_FRAMES=<folder>  writes each camera case's frame of the
//                                program and of the minimal program as PNG.
// The minimal program is checked against the program when it is built: the
// share of differing pixels and whether the picks agree go to stderr.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/gl_recorder.h"
#include "bench/minimal_frame.h"
#include "client/client_init.h"
#include "client/field/render_frame.h"
#include "client/field/testing/play_field_scene.h"
#include "client/world/root.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/settings.h"
#include "platform/testing/offscreen_gl.h"

namespace {

using zarvo::TPlayFieldScene;
using zarvo::TPlayFieldView;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kWarmUpFrames = 3;

// ============================================================================
// The world, made once
// ============================================================================

struct TMinimalCase {
    glrec::TMinimalFrame Frame;
    glrec::TCounts Counts;
};

// The minimal programs of one camera case.
struct TCameraCase {
    TMinimalCase Draw;
    TMinimalCase Pick;
    TMinimalCase Whole;
};

class TBenchWorld {
public:
    TBenchWorld() {
        platform::Settings::UseFolder(settings_.path().toStdString());
        if (!gl.Create(kWidth, kHeight)) Fail("offscreen GL: " + gl.error());
        if (!minimalGl.CreateSharing(gl)) Fail("second GL context: " + minimalGl.error());
        gl.MakeCurrent();
        zarvo::InitClientUnits();
        scene = std::make_unique<TPlayFieldScene>(zarvo::TPlayFieldSceneOptions{});
        view = std::make_unique<TPlayFieldView>(scene->Map);
        view->SetUpContext();
        view->Resize(kWidth, kHeight);
    }

    ~TBenchWorld() {
        minimalGl.MakeCurrent();
        cases_.clear();
        gl.MakeCurrent();
        view.reset();
        scene.reset();
        zarvo::FinalizeClientUnits();
        minimalGl.Destroy();
        gl.Destroy();
    }

    [[noreturn]] static void Fail(const std::string& what) {
        std::fprintf(stderr, "render_frame_bench: %s\n", what.c_str());
        std::exit(1);
    }

    // The camera at a zoom level; the program's context current.
    void UseZoom(std::int32_t zoom) {
        gl.MakeCurrent();
        if (zoom_ == zoom) return;
        {
            zarvo::TWorldLockGuard lock(zarvo::WorldLock());
            scene->Map->Camera->SetZoomLevel(zoom);
        }
        zoom_ = zoom;
        // Display lists, textures and the frustum settle in the first frames.
        for (int i = 0; i < kWarmUpFrames; ++i) WholeFrame();
        glFinish();
    }

    // The minimal programs of the current zoom, built on first use.
    TCameraCase& Case() {
        auto it = cases_.find(zoom_);
        if (it != cases_.end()) return *it->second;
        auto built = std::make_unique<TCameraCase>();
        Build(built->Draw, "draw", [this] { view->DrawScene(); });
        Build(built->Pick, "pick", [this] { PickAtCentre(); });
        Build(built->Whole, "frame", [this] { WholeFrame(); });
        gl.MakeCurrent();
        return *cases_.emplace(zoom_, std::move(built)).first->second;
    }

    void PickAtCentre() {
        view->MoveMouse(kWidth / 2, kHeight / 2);
        view->Pick();
    }

    void WholeFrame() {
        view->MoveMouse(kWidth / 2, kHeight / 2);
        view->RenderFrame();
    }

    // What one run of a part of the frame counts.
    static glrec::TCounts Count(const std::function<void()>& part) {
        glrec::StartCounting();
        part();
        glFinish();
        return glrec::StopCounting();
    }

    platform::testing::OffscreenGL gl;
    platform::testing::OffscreenGL minimalGl;
    std::unique_ptr<TPlayFieldScene> scene;
    std::unique_ptr<TPlayFieldView> view;

private:
    // Captures one run of the part, builds its minimal program in the second
    // context and compares the two pictures and picks.
    void Build(TMinimalCase& minimal, const char* name, const std::function<void()>& part) {
        gl.MakeCurrent();
        glrec::StartCapture();
        part();
        const glrec::TCapture capture = glrec::StopCapture();
        glFinish();
        const std::vector<std::uint8_t> programPixels = gl.ReadPixels();
        const std::vector<std::uint32_t> programHits =
            zarvo::HitNames(view->field.SelectBuffer, view->field.HitCount.load());

        minimalGl.MakeCurrent();
        glViewport(0, 0, kWidth, kHeight);
        minimal.Frame.Build(capture);
        minimal.Frame.Setup();
        minimal.Frame.Run();
        glFinish();
        minimal.Counts = Count([&] { minimal.Frame.Run(); });
        const std::vector<std::uint8_t> minimalPixels = minimalGl.ReadPixels();
        const std::vector<std::uint32_t> minimalHits =
            zarvo::HitNames(minimal.Frame.SelectBuffer(), minimal.Frame.LastHits());

        std::size_t differing = 0;
        for (std::size_t i = 0; i + 3 < programPixels.size(); i += 4)
            for (std::size_t k = 0; k < 3; ++k)
                if (std::abs(programPixels[i + k] - minimalPixels[i + k]) > 8) {
                    ++differing;
                    break;
                }
        const bool picks = std::string(name) != "draw";
        std::fprintf(stderr, "zoom %d %s: %zu calls captured, %d steps of the minimal program; pixels differing from the program's: %.3f%%%s\n", zoom_,
                     name, capture.Ops.size(), minimal.Frame.ActionCount(),
                     100.0 * static_cast<double>(differing) / (kWidth * kHeight),
                     !picks ? "" : programHits == minimalHits ? "; picks agree" : "; picks differ");
        if (const char* folder = std::getenv("ZARVO_BENCH_FRAMES")) {
            const std::string stem = std::string(folder) + "/zoom" + std::to_string(zoom_) + "_" + name;
            WritePng(programPixels, stem + "_program.png");
            WritePng(minimalPixels, stem + "_minimal.png");
        }
    }

    static void WritePng(const std::vector<std::uint8_t>& rgba, const std::string& path) {
        QImage image(rgba.data(), kWidth, kHeight, QImage::Format_RGBA8888);
        image.mirrored().save(QString::fromStdString(path));
    }

    QTemporaryDir settings_;
    std::int32_t zoom_ = 0;
    std::map<std::int32_t, std::unique_ptr<TCameraCase>> cases_;
};

TBenchWorld* gWorld = nullptr;

void SetCounters(benchmark::State& state, const glrec::TCounts& c) {
    auto set = [&](const char* name, std::int64_t value) { state.counters[name] = static_cast<double>(value); };
    set("triangles", c.Triangles);
    set("state_changes", c.StateChanges());
    set("enables", c.Enables);
    set("binds", c.Binds);
    set("matrices", c.Matrices);
    set("colours", c.Colours);
    set("other_state", c.OtherState);
    set("blocks", c.Blocks);
    set("list_calls", c.ListCalls);
    set("pixel_rects", c.PixelRects);
    set("gl_calls", c.Calls);
}

// ============================================================================
// Benchmarks
// ============================================================================

void Program(benchmark::State& state, const std::function<void()>& part) {
    TBenchWorld& w = *gWorld;
    w.UseZoom(static_cast<std::int32_t>(state.range(0)));
    SetCounters(state, TBenchWorld::Count(part));
    for (auto _ : state) {
        part();
        glFinish();
    }
}

void Minimal(benchmark::State& state, TMinimalCase TCameraCase::*which) {
    TBenchWorld& w = *gWorld;
    w.UseZoom(static_cast<std::int32_t>(state.range(0)));
    TMinimalCase& minimal = w.Case().*which;
    w.minimalGl.MakeCurrent();
    SetCounters(state, minimal.Counts);
    for (auto _ : state) {
        minimal.Frame.Run();
        glFinish();
    }
    w.gl.MakeCurrent();
}

void BM_Draw(benchmark::State& state) {
    Program(state, [] { gWorld->view->DrawScene(); });
}
void BM_DrawMinimal(benchmark::State& state) { Minimal(state, &TCameraCase::Draw); }
void BM_Pick(benchmark::State& state) {
    Program(state, [] { gWorld->PickAtCentre(); });
}
void BM_PickMinimal(benchmark::State& state) { Minimal(state, &TCameraCase::Pick); }
void BM_Frame(benchmark::State& state) {
    Program(state, [] { gWorld->WholeFrame(); });
}
void BM_FrameMinimal(benchmark::State& state) { Minimal(state, &TCameraCase::Whole); }

// The motion pass does no GL work; it runs without and with fog of war
// (mode 2 hides every region no creature stands in).
void BM_Motion(benchmark::State& state) {
    TBenchWorld& w = *gWorld;
    const auto fog = static_cast<std::uint8_t>(state.range(0));
    w.scene->Map->SetFogOfWar(fog);
    for (auto _ : state) w.view->MotionPass();
    w.scene->Map->SetFogOfWar(0);
}

void RegisterAll() {
    // Grouped by camera case, so the minimal programs of a case are built
    // once; the motion passes (which move things) come last.
    for (int zoom : {8, 17}) {
        const std::string arg = "/zoom:" + std::to_string(zoom);
        auto add = [&](const char* name, void (*fn)(benchmark::State&)) {
            benchmark::RegisterBenchmark((std::string(name) + arg).c_str(), fn)
                ->Arg(zoom)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        add("BM_Draw", BM_Draw);
        add("BM_DrawMinimal", BM_DrawMinimal);
        add("BM_Pick", BM_Pick);
        add("BM_PickMinimal", BM_PickMinimal);
        add("BM_Frame", BM_Frame);
        add("BM_FrameMinimal", BM_FrameMinimal);
    }
    for (int fog : {0, 2})
        benchmark::RegisterBenchmark(("BM_Motion/fog:" + std::to_string(fog)).c_str(), BM_Motion)
            ->Arg(fog)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    // Qt without a display: the client's units create objects of it.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    {
        TBenchWorld world;
        gWorld = &world;
        benchmark::RunSpecifiedBenchmarks();
        gWorld = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
