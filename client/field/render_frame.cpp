// The field's render thread: the GL context on the field window, the frame
// loop with its pacing and pause handshake, and the parts of a frame.
#include "client/field/render_frame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOpenGLContext>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "client/field/field.h"
#include "client/field/field_window.h"
#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/debug_log.h"
#include "client/world/field_view.h"
#include "client/world/root.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

constexpr int kMaxLoggedGLErrors = 10;
// After an exception in the map's drawing the thread rests this long.
constexpr int kRenderExceptionPauseMs = 2000;
// While the program is in the background, one frame a second.
constexpr int kInactiveFramePauseMs = 1000;
// How long the exit waits for the motion thread to end first.
constexpr int kMotionEndWaitMs = 500;
// The waypoint buffer of a distance query.
constexpr int kDistanceBufferSize = 200;
// The map's status lines show for this many frames after they were shown.
constexpr std::int32_t kFieldStringFrames = 1000;

// Light flag of the lights applied every frame (flames).
constexpr std::int32_t kApplyEveryFrame = 0x10;

std::string GLErrorText(GLenum code) {
    const GLubyte* text = gluErrorString(code);
    return text ? reinterpret_cast<const char*>(text) : "unknown error";
}

// Walk steps between two cells through the installed path procedure; 0
// while none is installed.
std::int32_t GridDistance(TGridCell from, TGridCell to, TWorld* map) {
    if (!Root || !Root->GridDistanceProc) return 0;
    std::vector<TWaypoint> buffer(kDistanceBufferSize);
    return Root->GridDistanceProc(from.Column, from.Row, to.Column, to.Row, buffer.data(), kDistanceBufferSize, map);
}

}  // namespace

// ============================================================================
// Small parts
// ============================================================================

std::vector<std::uint32_t> HitNames(std::span<const std::uint32_t> buffer, std::int32_t hitCount) {
    std::vector<std::uint32_t> names;
    std::size_t pos = 0;
    for (std::int32_t hit = 0; hit < hitCount; ++hit) {
        if (pos + 3 > buffer.size()) break;
        const std::size_t count = buffer[pos];
        if (pos + 3 + count > buffer.size()) break;
        if (count > 0) names.push_back(buffer[pos + 2 + count]);
        pos += 3 + count;
    }
    return names;
}

std::string HoverLabelText(const std::string& name, const std::string& distance) {
    if (name.empty()) return distance;
    return distance.empty() ? name : name + ", " + distance;
}

std::string DistanceText(std::int32_t steps) {
    if (steps == 0) return {};
    return std::to_string(static_cast<std::int64_t>(steps) * 5) + " feet";
}

// ============================================================================
// Frame parts
// ============================================================================

void TFieldRenderer::SetUpGLState() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, 0.25f);
    glFogf(GL_FOG_START, 4.0f);
    glFogf(GL_FOG_END, 8.0f);
    const GLfloat bright[4] = {2.4f, 2.4f, 2.4f, 1.0f};
    const GLfloat ambient0[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat ambient2[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, bright);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
    glLightfv(GL_LIGHT2, GL_DIFFUSE, bright);
    glLightfv(GL_LIGHT2, GL_AMBIENT, ambient2);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, 0.2f);
    glEnable(GL_ALPHA_TEST);
}

// The frame's drawing, picking and overlays read the world under one hold
// of the world lock, not one per part. The lock is fair, so a thread that
// asks for it again as soon as it lets it go (a motion loop running late on a
// full map, whose every pass holds it for the whole world step) keeps each
// request of the frame waiting for one of its holds: with a request per part
// the frame waited for as many of its passes as it has parts. The lock is let
// go only for the rest after a failed drawing and for measuring the walking
// distance, whose procedure may take locks of its own; the plug-in's sheet
// runs without it.
void TFieldRenderer::RenderFrame() {
    std::unique_lock frame(WorldLock());
    if (!DrawSceneParts()) {
        frame.unlock();
        RestAfterFailedDrawing();
        frame.lock();
    }
    CheckGLError();
    if (field_.MouseMoved) {
        if (const std::optional<TWalk> walk = PickHits()) {
            frame.unlock();
            MeasureWalk(*walk);
            frame.lock();
        }
    }
    DrawOverlays();
    frame.unlock();
    DrawSheet();
}

void TFieldRenderer::DrawScene() {
    if (!DrawSceneParts()) RestAfterFailedDrawing();
}

void TFieldRenderer::RestAfterFailedDrawing() {
    // The exit still ends the rest.
    field_.ExitNowEvent.Wait(kRenderExceptionPauseMs);
}

bool TFieldRenderer::DrawSceneParts() {
    TWorld* map = Map;
    {
        TWorldLockGuard lock(WorldLock());
        TBaseCamera* camera = map ? map->Camera : nullptr;
        TBaseLightList* lights = map ? map->LightList.get() : nullptr;
        TBaseLight* sky = lights ? lights->Sky : nullptr;
        if (camera) camera->EaseToTarget();
        if (sky) sky->Apply();

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (sky) sky->Render(passNormal);
        glDisable(GL_LIGHT3);
        glDisable(GL_LIGHT4);
        glClear(GL_DEPTH_BUFFER_BIT);

        ApplyCameraView(camera);

        if (lights) {
            if (lights->CurrentLight) lights->CurrentLight->Apply();
            for (Thing* thing : lights->Items) {
                auto* light = dynamic_cast<TBaseLight*>(thing);
                if (light && !light->Removed && (light->LightFlags & kApplyEveryFrame)) light->Apply();
            }
        }

        const GLfloat hoverLightPosition[4] = {50.0f, 50.0f, 0.0f, 1.0f};
        glLightfv(GL_LIGHT2, GL_POSITION, hoverLightPosition);
        glDisable(GL_LIGHT2);
        glEnable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        vn3d::SetGLLighting(true);
        vn3d::SetGLTexturing(true);
    }
    if (!map) return true;
    try {
        map->Render();
    } catch (...) {
        const GLenum code = glGetError();
        if (code != GL_NO_ERROR)
            DebugLog("Draw", "RenderThread: glError: " + GLErrorText(code) + " [#" + std::to_string(code) + "]");
        return false;
    }
    return true;
}

void TFieldRenderer::ApplyCameraView(TBaseCamera* camera) {
    if (!camera) return;
    TWorldLockGuard lock(WorldLock());
    camera->ApplyProjection(true);
    glRotatef(-camera->Pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(camera->Heading, 0.0f, 1.0f, 0.0f);
    camera->ApplyViewTranslation();
}

void TFieldRenderer::CheckGLError() {
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR || GLErrorsLogged >= kMaxLoggedGLErrors) return;
    DebugLog("Draw", "glErrorX: " + GLErrorText(code) + " [#" + std::to_string(code) + "]");
    ++GLErrorsLogged;
}

void TFieldRenderer::Pick() {
    if (const std::optional<TWalk> walk = PickHits()) MeasureWalk(*walk);
}

std::optional<TFieldRenderer::TWalk> TFieldRenderer::PickHits() {
    field_.MouseMoved = 0;
    field_.SelectBuffer.fill(0);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) ViewportRect[static_cast<std::size_t>(i)] = viewport[i];
    TWorld* map = Map;
    if (!map) return std::nullopt;

    const auto bufferSize = static_cast<std::int32_t>(field_.SelectBuffer.size());
    std::vector<std::uint32_t> names;
    TBaseCamera* camera = map->Camera;
    if (camera) {
        // Pass 1: the terrain's regions, so that pass 2 names only the cells
        // of the regions under the mouse.
        {
            TWorldLockGuard lock(WorldLock());
            camera->BeginSelection(bufferSize, field_.SelectBuffer.data());
            camera->SetPickMatrix();
            if (map->Terrain) map->Terrain->DrawPickRegions();
            field_.HitCount = glRenderMode(GL_RENDER);
            TBaseRegionList* regions = map->Terrain ? map->Terrain->PickRegions.get() : nullptr;
            for (std::uint32_t name : HitNames(field_.SelectBuffer, field_.HitCount)) {
                if (!regions || name >= static_cast<std::uint32_t>(regions->Count())) continue;
                if (TBaseTerrainRegion* region = regions->Get(static_cast<int>(name))) region->PickHit = 1;
            }
        }
        // Pass 2: things, panels and cells.
        field_.SelectBuffer.fill(0);
        {
            TWorldLockGuard lock(WorldLock());
            camera->BeginSelection(bufferSize, field_.SelectBuffer.data());
            camera->SetPickMatrix();
        }
        TPickPoint pick;
        pick.X = FieldMouse.X;
        pick.Y = FieldMouse.Y;
        for (int i = 0; i < 4; ++i) pick.Viewport[i] = viewport[i];
        map->RenderPick(pick);
        field_.HitCount = glRenderMode(GL_RENDER);
        names = HitNames(field_.SelectBuffer, field_.HitCount);
    }
    return WalkToMeasure(ResolveHits(names));
}

std::int32_t TFieldRenderer::ResolveHits(const std::vector<std::uint32_t>& names) {
    TWorld* map = Map;
    std::int32_t previous = -1;
    {
        TWorldLockGuard lock(WorldLock());
        map->ClearHighlights();
        previous = HoverThingIndex.exchange(-1);
        TBaseTerrainHighlight* highlight = map->Terrain ? map->Terrain->Highlight.get() : nullptr;
        if (highlight) highlight->Reset();
        const auto thingCount = static_cast<std::uint32_t>(std::max(map->ThingCount(), 0));
        for (std::uint32_t name : names) {
            if (name < thingCount) {
                Thing* thing = map->GetThing(static_cast<int>(name));
                if (!thing) continue;
                thing->Hovered = 1;
                // The last hit wins.
                HoverThingIndex = static_cast<std::int32_t>(name);
                if (thing->InRegion && thing->Region) thing->Region->Highlight = 1;
            } else if (highlight && name <= 0x7FFFFFFFu) {
                highlight->TakeHit(static_cast<std::int32_t>(name));
            }
        }
        if (highlight) highlight->Choose();
    }
    return previous;
}

std::optional<TFieldRenderer::TWalk> TFieldRenderer::WalkToMeasure(std::int32_t previousHover) {
    TWorld* map = Map;
    TGridCell from;
    TGridCell to;
    {
        TWorldLockGuard lock(WorldLock());
        Thing* selected = map->SelectedCount == 1 ? map->SelectedList.Get(0) : nullptr;
        if (!selected) {
            Distance.clear();
            return std::nullopt;
        }
        const std::int32_t hoverIndex = HoverThingIndex;
        Thing* hovered = hoverIndex >= 0 ? map->GetThing(hoverIndex) : nullptr;
        TBaseTerrainHighlight* highlight = map->Terrain ? map->Terrain->Highlight.get() : nullptr;
        if (previousHover >= 0 && hovered && !hovered->Selected && !selected->LocalOnly) {
            // The thing a hovered portrait stands for, or the thing itself.
            Thing* target = map->GetThing(hovered->GetIndex());
            if (!target || target->LocalOnly) {
                Distance.clear();
                return std::nullopt;
            }
            from = selected->GetGridCell();
            to = target->GetGridCell();
        } else if (highlight && highlight->HasTop) {
            if (selected->LocalOnly) {
                Distance.clear();
                return std::nullopt;
            }
            from = selected->GetGridCell();
            to = {highlight->ResultColumn, highlight->ResultRow};
        } else {
            return std::nullopt;
        }
    }
    return TWalk{from.Column, from.Row, to.Column, to.Row};
}

void TFieldRenderer::MeasureWalk(const TWalk& walk) {
    Distance = DistanceText(GridDistance({walk.FromColumn, walk.FromRow}, {walk.ToColumn, walk.ToRow}, Map));
}

void TFieldRenderer::DrawOverlays() {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ResetTextGLState();
    TWorld* map = Map;
    if (!map) return;

    TWorldLockGuard lock(WorldLock());
    std::string name;
    const std::int32_t hoverIndex = HoverThingIndex;
    if (hoverIndex >= 0)
        if (Thing* hovered = map->GetThing(hoverIndex)) name = hovered->Name;
    const std::string label = HoverLabelText(name, Distance);
    if (!label.empty()) DrawText(label, 0, -0.5f, -0.98f, 0.0f);
    if (!map->StatusText.empty()) DrawText(map->StatusText, 0, -0.5f, -0.9f, 0.0f);

    if (TBaseFieldStrings* lines = map->FieldStrings.get()) {
        const std::int32_t index = lines->GetIndex();
        if (index < kFieldStringFrames) {
            for (int i = lines->Count() - 1; i >= 0; --i)
                DrawText(lines->Get(i), 0, -0.98f, -0.5f - 0.05f * static_cast<float>(i), 0.0f);
            // Counting frames from 0 to 1000 hides them; -1 keeps them.
            if (index >= 0) lines->SetIndexIfSet(index + 1);
        }
    }
}

void TFieldRenderer::DrawSheet() {
    if (!SheetDrawProc) SheetOpen = 0;
    if (!SheetOpen) return;
    const std::int32_t result = SheetDrawProc();
    if (result == 0) return;
    SheetOpen = 0;
    if (result == 2 && SheetApplyProc) SheetApplyProc();
}

// ============================================================================
// Render thread
// ============================================================================

void TField::SetupPixelFormat() {
    TFieldWindow* window = Window;
    if (!window) DebugLog("Draw", "Unable to find a suitable pixel format. GDC=0");
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(TFieldWindow::FieldFormat());
    if (!context->create()) {
        DebugLog("Draw", "Unable to create an OpenGL rendering context. ErrorCode: 0");
        return;
    }
    RenderContext = context.release();
    if (!window || !RenderContext->makeCurrent(window)) {
        DebugLog("Draw", "Unable to activate OpenGL rendering context");
        return;
    }
    DeviceContext = 1;
    // A fresh context: nothing the drawing-state cache remembers holds in it.
    vn3d::ResetDrawCaches();
    InitBitmapFonts();
}

namespace {

// Every map's GL objects (display lists, textures) belong to the context
// that is about to go.
void ReleaseMapsGLResources() {
    if (!Root) return;
    TWorldLockGuard lock(WorldLock());
    for (TWorld* map : Root->Maps.Items)
        if (map) map->ReleaseGLResources();
    if (Root->DefaultWorld) Root->DefaultWorld->ReleaseGLResources();
}

void UseMapTextures(TWorld* map) {
    if (map && map->TextureTable) vn3d::CurrentTextureTable = map->TextureTable.get();
}

}  // namespace

bool TField::ShowFrame(TWorld* map, bool swap) {
    std::lock_guard shown(showLock_);
    if (ViewedWorld.load() != map) return false;
    if (ShowFrameHook) ShowFrameHook(map);
    if (swap) RenderContext->swapBuffers(Window.load());
    return true;
}

// Waits on: PauseRequestEvent and ExitNowEvent with the frame interval;
// the resume without a time-out after acknowledging a pause. Owns the GL
// context; takes the world lock once for a frame's drawing, picking and
// overlays (RenderFrame) and inside resizing, and the show lock (without the world lock) from its check that a frame is of the viewed
// map to the end of the frame's swap.
//
// The map drawn is taken again after every pause and whenever the viewed
// map is found changed at a pass: a map switched to before the first pass
// (while the thread starts and makes its context) comes without a pause,
// since a pause asks nothing of a field that has not drawn yet.
void TField::RenderThread() {
    DebugLog("Draw", "****Started");
    HoverThingIndex = -1;
    TFieldRenderer renderer(*this);
    RenderRunning = 1;
    renderer.Map = ViewedWorld;
    // The viewed map for the frames that follow: its textures, nothing
    // hovered or open of the map before, and the window's size laid out for
    // its panels.
    const auto takeViewedWorld = [&] {
        renderer.Map = ViewedWorld;
        UseMapTextures(renderer.Map);
        HoverThingIndex = -1;
        SheetOpen = 0;
        ResizeField();
    };
    SetupPixelFormat();
    DebugLog("Draw", "AllocateGLResources Complete");
    const bool current = DeviceContext != 0;
    if (current) renderer.SetUpGLState();
    DebugLog("Draw", "***Ready");
    UseMapTextures(renderer.Map);
    if (RenderReadyHook) RenderReadyHook();
    std::uint32_t previous = platform::GetTickCount();

    try {
        for (;;) {
            FrameLoopEntered = 1;
            if (ResizePending) ResizeField();
            const int wait = PaceWait(platform::GetTickCount(), previous,
                                      RenderInterval(Root ? Root->SpeedSetting : 100));
            const int woke = platform::WaitForAny({PauseRequestEvent, ExitNowEvent}, wait);
            if (woke == 0) {
                WaitUntilResumedFrom(AnswerPause());
                takeViewedWorld();
            } else if (woke == 1) {
                DebugLog("Draw", "Draw set up");
                break;
            } else if (woke == platform::kWaitFailed) {
                break;
            } else if (ViewedWorld.load() != renderer.Map) {
                takeViewedWorld();
            }

            renderer.RenderFrame();
            // A frame of a map switched from while it was drawn is not
            // shown: the next pass draws the map switched to. A switch that
            // comes once the frame was found of the viewed map waits for its
            // swap, so no frame is shown after a switch from its map.
            if (!ShowFrame(renderer.Map, current)) continue;
            FrameDrawnEvent.Set();
            if (AppInactive) ExitNowEvent.Wait(kInactiveFramePauseMs);
        }
    } catch (...) {
        DebugLog("Draw", "General Exception");
    }

    if (MotionThreadHandle.Started()) MotionThreadHandle.Ended().Wait(kMotionEndWaitMs);
    DebugLog("Draw", "****Shutting down");
    if (current) {
        glFlush();
        glFinish();
        ReleaseMapsGLResources();
        FreeBitmapFonts();
    }
    if (RenderContext) {
        RenderContext->doneCurrent();
        if (RenderReleaseHook) RenderReleaseHook();
        delete RenderContext;
        RenderContext = nullptr;
    }
    if (DeviceContext)
        DebugLog("Draw", "Device Context Released: " + std::to_string(DeviceContext.load()));
    else
        DebugLog("Draw", "Device Context Release Failed.");
    std::this_thread::yield();
    RenderDoneEvent.Set();
    DebugLog("Draw", "***Complete");
    RenderRunning = 0;
}

}  // namespace zarvo
