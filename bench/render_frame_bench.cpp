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
//   Region   the map with one crowded terrain region ahead of the camera
//            (300 scenery models and 100 walls of 8 segments, added after
//            the cases above): the drawing pass still and with some of the
//            region's boulders animating, a step each frame
//            (BM_RegionDraw/animating:N), with the models as the data set
//            has them and with every element of them culling back faces
//            and shifting its texture, states the data set leaves alone
//            (culled:0, culled:1); the whole frame with the pointer
//            resting on one of the region's trees and moving to another
//            tree every frame, the trees without and with the pointer's
//            light (BM_RegionFrame/pointer:.../lit:L)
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/gl_recorder.h"
#include "bench/minimal_frame.h"
#include "client/client_init.h"
#include "client/field/render_frame.h"
#include "client/field/testing/play_field_scene.h"
#include "client/field/field.h"
#include "client/world/root.h"
#include "client/world/terrain.h"
#include "client/world/walls.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/animation.h"
#include "engine/model_editing.h"
#include "engine/view_volume.h"
#include "platform/settings.h"
#include "platform/testing/offscreen_gl.h"

namespace {

using zarvo::TPlayFieldScene;
using zarvo::TPlayFieldView;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kWarmUpFrames = 3;
// The camera's zoom for the crowded region's cases.
constexpr std::int32_t kCrowdedZoom = 17;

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
        // Not exit: the client's threads would be waited for.
        std::fflush(stderr);
        std::_Exit(1);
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

    // The crowded region, made on first use ahead of the camera at the
    // crowded zoom: 300 scenery models (trees, shrubs, grass, lilacs and
    // boulders) and 100 walls of 8 segments on its cells. Answers the
    // boulders among them.
    const std::vector<zarvo::Thing*>& CrowdedRegion() {
        if (crowded_) return boulders_;
        crowded_ = true;
        UseZoom(kCrowdedZoom);
        // A region the view holds whole with a margin as wide as a tree
        // reaches, so its things list is called whole.
        zarvo::TTerrain* terrain = static_cast<zarvo::TTerrain*>(scene->Map->Terrain.get());
        view->renderer.ApplyCameraView(scene->Map->Camera);
        const vn3d::TViewVolume volume = vn3d::TViewVolume::Current();
        zarvo::TBaseTerrainRegion* region = nullptr;
        terrain->ForEachRegion([&](zarvo::TBaseTerrainRegion* base) {
            auto* candidate = static_cast<zarvo::TTerrainRegion*>(base);
            zarvo::TTerrainRegion::TBox box = candidate->CellsBox();
            if (region || box.Empty) return;
            const float margin = 1.5f;
            box.Min = {box.Min.x - margin, box.Min.y - margin, box.Min.z - margin};
            box.Max = {box.Max.x + margin, box.Max.y + margin, box.Max.z + margin};
            if (box.Inside(volume)) region = base;
        });
        if (!region) Fail("no terrain region that the view holds whole");
        const int centreColumn = region->GridX() + 16;
        const int centreRow = region->GridY() + 16;
        // A block of 15 x 15 cells round its centre.
        const std::int32_t cx = centreColumn;
        const std::int32_t cy = centreRow;
        std::mt19937 random(29);
        std::uniform_int_distribution<std::int32_t> offset(-7, 7);
        const char* kinds[] = {"TTree01", "TTree02", "TShrub01", "TGrass01", "TBoulder"};
        auto place = [&](zarvo::Thing* thing, std::int32_t column, std::int32_t row) {
            zarvo::TWorldLockGuard lock(zarvo::WorldLock());
            thing->OnGround = 1;
            thing->SetX(terrain->GridToWorldX(column));
            thing->SetZ(terrain->GridToWorldZ(row));
            thing->SetY(terrain->FloorHeightAt(column, row));
            // In the region's list as after the camera has seen it.
            terrain->AttachThing(thing);
        };
        for (int i = 0; i < 300; ++i) {
            const char* kind = kinds[i % 5];
            zarvo::Thing* thing = scene->Map->CreateThing(kind);
            if (!thing) Fail(std::string("could not make a ") + kind);
            place(thing, cx + offset(random), cy + offset(random));
            if (i % 5 == 4) boulders_.push_back(thing);
            crowdedThings_.push_back(thing);
        }
        // Walls of 8 segments, a staircase over 4 x 4 cells.
        std::uniform_int_distribution<std::int32_t> wallOffset(-7, 3);
        for (int i = 0; i < 100; ++i) {
            auto* wall = dynamic_cast<zarvo::TWall*>(scene->Map->CreateThing("TWallWithRoof"));
            if (!wall) Fail("could not make a wall");
            {
                zarvo::TWorldLockGuard lock(zarvo::WorldLock());
                wall->Segments.clear();
                std::int32_t x = 0, z = 0;
                for (std::int32_t k = 0; k < 8; ++k) {
                    zarvo::TWallSegment s;
                    const bool alongX = k % 2 == 0;
                    s.Point1 = {static_cast<float>(x) * 0.1f, 0, static_cast<float>(z) * 0.1f};
                    s.Column1 = x;
                    s.Row1 = z;
                    (alongX ? x : z) += 1;
                    s.Point2 = {static_cast<float>(x) * 0.1f, 0, static_cast<float>(z) * 0.1f};
                    s.Column2 = x;
                    s.Row2 = z;
                    s.Normal = alongX ? vn3d::TVector3{0, 0, 1} : vn3d::TVector3{1, 0, 0};
                    s.TextureRepeat = 0.5f;
                    wall->Segments.push_back(s);
                }
                wall->Height = 0.2f;
                wall->SetTextureIndex(i % zarvo::TWallControlObject::kTextureCount);
            }
            place(wall, cx + wallOffset(random), cy + wallOffset(random));
        }
        // Placed (which makes their models) and handed to the terrain.
        for (int i = 0; i < kWarmUpFrames; ++i) WholeFrame();
        // Each boulder's model gets an animation that rocks it, 10 frames.
        for (zarvo::Thing* boulder : boulders_) {
            vn3d::TModelRecord* model = boulder->CurrentModel();
            if (!model || !model->Elements || model->Elements->Count() == 0) Fail("a boulder without a model");
            const int animation = vn3d::NewAnimation(model, "Rock");
            model->Animations[static_cast<std::size_t>(animation)].Length = 10;
            vn3d::TElementRecord* body = model->Elements->Get(0);
            const vn3d::TVector3 rest = body->Rotation;
            body->Rotation = {rest.x, rest.y, rest.z + 20.0f};
            vn3d::SetAnimationKey(model, animation, 10, 0);
            vn3d::SortAnimationKeys(model, animation);
            body->Rotation = rest;
        }
        for (int i = 0; i < kWarmUpFrames; ++i) WholeFrame();
        // Where the pointer lights one of the region's trees: a pick over a
        // grid of window points.
        std::set<zarvo::Thing*> lit;
        for (int y = 8; y < kHeight; y += 16)
            for (int x = 8; x < kWidth; x += 16) {
                view->MoveMouse(x, y);
                view->Pick();
                zarvo::Thing* thing = scene->Map->GetThing(zarvo::HoverThingIndex.load());
                if (!thing || thing->Region != region || std::string(thing->ClassName()).rfind("TTree", 0) != 0 ||
                    !lit.insert(thing).second)
                    continue;
                treePoints_.push_back({x, y});
                trees_.push_back(thing);
            }
        if (treePoints_.size() < 2) Fail("the pointer finds no trees of the crowded region");
        // Whether the view holds the things list whole (the list is called)
        // or in part (its things are drawn one by one).
        auto* crowded = static_cast<zarvo::TTerrainRegion*>(region);
        crowdedRegion_ = crowded;
        view->renderer.ApplyCameraView(scene->Map->Camera);
        const bool whole = crowded->ThingsListBox.Inside(vn3d::TViewVolume::Current());
        std::fprintf(stderr, "crowded region (%d, %d): %d things, %zu trees under the pointer, its list in view %s\n",
                     region->GridX(), region->GridY(), region->Things ? region->Things->Count() : 0,
                     treePoints_.size(), whole ? "whole" : "in part");
        return boulders_;
    }

    // Makes every element of the crowded region's scenery models cull back
    // faces and shift its texture by a quarter (on), or gives them back
    // what they had (off); when that changed anything, the region's lists
    // are recorded afresh.
    void CullCrowdedElements(bool on) {
        CrowdedRegion();
        if (on == !elementsAsLoaded_.empty()) return;
        zarvo::TWorldLockGuard lock(zarvo::WorldLock());
        if (on) {
            for (zarvo::Thing* thing : crowdedThings_) {
                vn3d::TModelRecord* model = thing->CurrentModel();
                if (!model) continue;
                for (const auto& e : *model->Elements) {
                    if (!elementsAsLoaded_.emplace(e.get(), std::pair{e->Flags, e->TextureOffset}).second) continue;
                    e->Flags |= vn3d::kElementCullBack;
                    e->TextureOffset = {e->TextureOffset.x + 0.25f, e->TextureOffset.y, e->TextureOffset.z};
                }
            }
        } else {
            for (const auto& [e, asLoaded] : elementsAsLoaded_) std::tie(e->Flags, e->TextureOffset) = asLoaded;
            elementsAsLoaded_.clear();
        }
        crowdedRegion_->ReleaseGLResources();
    }

    // Window points over distinct trees of the crowded region, and those
    // trees.
    const std::vector<std::pair<int, int>>& TreePoints() {
        CrowdedRegion();
        return treePoints_;
    }
    const std::vector<zarvo::Thing*>& Trees() {
        CrowdedRegion();
        return trees_;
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
    bool crowded_ = false;
    zarvo::TTerrainRegion* crowdedRegion_ = nullptr;
    std::vector<zarvo::Thing*> crowdedThings_;
    std::map<vn3d::TElementRecord*, std::pair<std::int32_t, vn3d::TVector3>> elementsAsLoaded_;
    std::vector<zarvo::Thing*> boulders_;
    std::vector<std::pair<int, int>> treePoints_;
    std::vector<zarvo::Thing*> trees_;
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

// The drawing pass with the crowded region in view; before each, the first
// N of its boulders step their animation, as the motion thread's animation
// pass does, starting it again past its end. With culled:1 every element of
// the region's scenery culls back faces and shifts its texture.
void BM_RegionDraw(benchmark::State& state) {
    TBenchWorld& w = *gWorld;
    const std::vector<zarvo::Thing*>& boulders = w.CrowdedRegion();
    w.UseZoom(kCrowdedZoom);
    const auto animating = static_cast<std::size_t>(state.range(0));
    const bool culled = state.range(1) != 0;
    w.CullCrowdedElements(culled);
    if (animating > boulders.size()) TBenchWorld::Fail("more animating boulders than there are");
    auto step = [&] {
        zarvo::TWorldLockGuard lock(zarvo::WorldLock());
        for (std::size_t i = 0; i < animating; ++i) {
            zarvo::Thing* boulder = boulders[i];
            vn3d::TModelRecord* model = boulder->CurrentModel();
            if (boulder->CurrentAnimation < 0) boulder->PlayAnimationNamed("Rock");
            if (vn3d::StepAnimation(model, boulder->CurrentAnimation) == vn3d::kStepPastLastKey)
                vn3d::StartAnimation(model, boulder->CurrentAnimation);
        }
    };
    auto part = [&] {
        step();
        w.view->DrawScene();
    };
    for (int i = 0; i < kWarmUpFrames; ++i) part();
    SetCounters(state, TBenchWorld::Count(part));
    for (auto _ : state) {
        part();
        glFinish();
    }
}

// The whole frame with the crowded region in view and the pointer on one of
// its trees (pointer:still) or on the next tree every frame (pointer:moving).
// Trees put out the pointer's light when they are placed; with lit:1 they
// have it, as items bound to a region keep it.
void BM_RegionFrame(benchmark::State& state) {
    TBenchWorld& w = *gWorld;
    const std::vector<std::pair<int, int>>& points = w.TreePoints();
    w.UseZoom(kCrowdedZoom);
    w.CullCrowdedElements(false);
    const bool moving = state.range(0) != 0;
    const auto lit = static_cast<std::uint8_t>(state.range(1));
    {
        zarvo::TWorldLockGuard lock(zarvo::WorldLock());
        for (zarvo::Thing* tree : w.Trees()) tree->HoverLight = lit;
    }
    std::size_t next = 0;
    auto part = [&] {
        const auto [x, y] = points[next];
        if (moving) next = (next + 1) % points.size();
        w.view->MoveMouse(x, y);
        w.view->RenderFrame();
    };
    for (int i = 0; i < kWarmUpFrames; ++i) part();
    SetCounters(state, TBenchWorld::Count(part));
    for (auto _ : state) {
        part();
        glFinish();
    }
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
    // The crowded region is added to the map by the first of these: they
    // come after every case above.
    for (int culled : {0, 1})
        for (int animating : {0, 1, 10})
            benchmark::RegisterBenchmark(
                ("BM_RegionDraw/animating:" + std::to_string(animating) + "/culled:" + std::to_string(culled)).c_str(),
                BM_RegionDraw)
                ->Args({animating, culled})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    for (int lit : {0, 1})
        for (int moving : {0, 1})
            benchmark::RegisterBenchmark((std::string("BM_RegionFrame/pointer:") + (moving ? "moving" : "still") +
                                          "/lit:" + std::to_string(lit))
                                             .c_str(),
                                         BM_RegionFrame)
                ->Args({moving, lit})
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
