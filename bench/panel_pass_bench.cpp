// The map's panel pass alone, on the offscreen EGL context at 1024 x 768:
// the in-view panels of a play-field scene (the control bar showing the
// selected creature's actions, the portrait list, the compass, the lists
// and windows that are hidden) drawn as the map draws them after the world,
// with no button hovered and with the bar's Move button hovered, so that
// its caption is drawn.
//
// Timed, each with glFinish inside the timed region:
//   Panels/hovered:0|1        the drawing pass of the panels
//   PanelsPick/hovered:0|1    the same panels in a selection pass at a pixel
//
// Run: build/default/bin/panel_pass_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <QApplication>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/client_init.h"
#include "client/field/control_panel.h"
#include "client/field/testing/play_field_scene.h"
#include "client/world/panel_base.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/settings.h"
#include "platform/testing/offscreen_gl.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

class TBenchPanels {
public:
    TBenchPanels() {
        platform::Settings::UseFolder(settings_.path().toStdString());
        if (!gl.Create(kWidth, kHeight)) Fail("offscreen GL: " + gl.error());
        zarvo::InitClientUnits();
        zarvo::TPlayFieldSceneOptions options;
        // The panels do not depend on the world's things.
        options.ThingCount = 50;
        scene = std::make_unique<zarvo::TPlayFieldScene>(options);
        view = std::make_unique<zarvo::TPlayFieldView>(scene->Map);
        view->SetUpContext();
        view->Resize(kWidth, kHeight);
        // The first frame places the things: the panels join the map's
        // panel list then.
        view->DrawScene();
        bar = zarvo::ControlPanelOf(scene->Map);
        if (!bar || !bar->MoveButton || !bar->FirstChild) Fail("the scene's control bar shows no actions");
        if (!scene->Map->PanelList.Contains(bar)) Fail("the control bar is not in the map's panel list");
    }

    ~TBenchPanels() {
        view.reset();
        scene.reset();
        zarvo::FinalizeClientUnits();
        gl.Destroy();
    }

    [[noreturn]] static void Fail(const std::string& what) {
        std::fprintf(stderr, "panel_pass_bench: %s\n", what.c_str());
        std::exit(1);
    }

    // The map's panel pass: identity matrices, then every shown top-level
    // panel in the map's panel order, each starting in white.
    void PanelPass(std::int32_t pass) {
        zarvo::TWorld* map = scene->Map;
        zarvo::TWorldLockGuard lock(zarvo::WorldLock());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (int i = 0; i < map->PanelList.Count(); ++i) {
            auto* panel = dynamic_cast<zarvo::TBasePanel*>(map->PanelList.Get(i));
            if (!panel || panel->ParentPanel || !panel->IsActive() || !panel->OnGround) continue;
            glColor3ub(255, 255, 255);
            panel->Render(pass);
        }
    }

    void Draw() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        PanelPass(zarvo::passPanels);
    }

    // A selection pass over the Move button's pixel.
    void Pick() {
        selectBuffer.fill(0);
        glSelectBuffer(static_cast<GLsizei>(selectBuffer.size()), selectBuffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        GLint viewport[4] = {0, 0, kWidth, kHeight};
        gluPickMatrix(0.85 * kWidth + 24.0, 0.05 * kHeight + 29.0, 1.0, 1.0, viewport);
        PanelPass(zarvo::passPick);
        glRenderMode(GL_RENDER);
    }

    platform::testing::OffscreenGL gl;
    std::unique_ptr<zarvo::TPlayFieldScene> scene;
    std::unique_ptr<zarvo::TPlayFieldView> view;
    zarvo::TControlPanel* bar = nullptr;
    std::array<GLuint, 512> selectBuffer{};

private:
    QTemporaryDir settings_;
};

TBenchPanels* gPanels = nullptr;

void Run(benchmark::State& state, void (TBenchPanels::*part)()) {
    TBenchPanels& p = *gPanels;
    p.bar->MoveButton->Hovered = static_cast<std::uint8_t>(state.range(0));
    // The pictures load on the first draws.
    for (int i = 0; i < 3; ++i) (p.*part)();
    glFinish();
    for (auto _ : state) {
        (p.*part)();
        glFinish();
    }
    p.bar->MoveButton->Hovered = 0;
}

void BM_Panels(benchmark::State& state) { Run(state, &TBenchPanels::Draw); }
void BM_PanelsPick(benchmark::State& state) { Run(state, &TBenchPanels::Pick); }

BENCHMARK(BM_Panels)->ArgName("hovered")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PanelsPick)->ArgName("hovered")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt without a display: the client's units create objects of it.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        TBenchPanels panels;
        gPanels = &panels;
        benchmark::RunSpecifiedBenchmarks();
        gPanels = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
