// The field's motion and animation threads, their pacing, edge scrolling
// and the animation pass.
#include <algorithm>
#include <string>

#include "client/field/field.h"
#include "client/world/debug_log.h"
#include "client/world/root.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/animation.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// Exceptions of the world step logged per thread life; later ones pause
// the thread instead.
constexpr int kMaxLoggedStepExceptions = 5;
constexpr int kStepExceptionPauseMs = 500;

// Edge scrolling: how near an edge the cursor must be, and the speeds.
constexpr int kSideEdge = 5;
constexpr int kTopBottomEdge = 20;
constexpr float kMinYawSpeed = 1.0f;
constexpr float kMaxYawSpeed = 3.0f;
constexpr float kYawGrowth = 0.02f;
constexpr float kMaxPitchSpeed = 3.0f;
constexpr float kPitchGrowth = 0.05f;

std::int32_t ClampFrameRate(std::int32_t rate) { return std::clamp<std::int32_t>(rate, 0, 100); }

std::int32_t RootFrameRate() { return Root ? Root->SpeedSetting : 100; }

}  // namespace

// ============================================================================
// Pacing
// ============================================================================

int PaceWait(std::uint32_t now, std::uint32_t& previous, int interval) {
    const std::uint32_t elapsed = now - previous;
    previous = now;
    return elapsed <= static_cast<std::uint32_t>(std::max(interval, 0)) ? interval : 0;
}

// A frame rate outside 0..100 (the settings may hold anything) would give a
// negative interval, which waits for ever: it is clamped.
int RenderInterval(std::int32_t frameRate) { return 30 + (100 - ClampFrameRate(frameRate)) * 10; }

int AnimationInterval(std::int32_t frameRate) { return 100 + (100 - ClampFrameRate(frameRate)) * 10; }

// ============================================================================
// Edge scrolling
// ============================================================================

void EdgeScroll(TEdgeScrollState& state, const TEdgeScrollInput& in, Thing* camera) {
    bool turned = false;
    if (in.Active) {
        const bool besideWindow = in.Y > in.Top && in.Y < in.Bottom;
        if (in.X > in.Right - kSideEdge && besideWindow) {
            if (state.YawSpeed < kMinYawSpeed) state.YawSpeed = kMinYawSpeed;
            if (camera) {
                camera->SetHeading(camera->Heading + state.YawSpeed);
                if (camera->Heading > 360.0f) camera->SetHeading(camera->Heading - 360.0f);
            }
            if (state.YawSpeed < kMaxYawSpeed) state.YawSpeed += kYawGrowth;
            turned = true;
        }
        if (in.X < in.Left + kSideEdge && besideWindow) {
            if (state.YawSpeed > -kMinYawSpeed) state.YawSpeed = -kMinYawSpeed;
            if (camera) {
                camera->SetHeading(camera->Heading + state.YawSpeed);
                if (camera->Heading < 0.0f) camera->SetHeading(camera->Heading + 360.0f);
            }
            if (state.YawSpeed > -kMaxYawSpeed) state.YawSpeed -= kYawGrowth;
            turned = true;
        }
    }
    if (!turned) state.YawSpeed = 0.0f;
    if (in.Active) {
        if (in.Y > in.Bottom - kTopBottomEdge && in.Y < in.Bottom) {
            if (camera) camera->SetPitch(camera->Pitch - state.PitchSpeed);
            if (state.PitchSpeed < kMaxPitchSpeed) state.PitchSpeed += kPitchGrowth;
        }
        if (in.Y > in.Top && in.Y < in.Top + kTopBottomEdge) {
            if (camera) camera->SetPitch(camera->Pitch + state.PitchSpeed);
            if (state.PitchSpeed < kMaxPitchSpeed) state.PitchSpeed += kPitchGrowth;
        }
    }
    if (state.PitchSpeed > 0.3f)
        state.PitchSpeed -= 0.005f;
    else if (state.PitchSpeed > 0.1f)
        state.PitchSpeed -= 0.001f;
}

// ============================================================================
// Animation pass
// ============================================================================

void AnimateThings(TWorld* map) {
    if (!map) return;
    TWorldLockGuard lock(WorldLock());
    // Indexes, re-checked each time: an idle animation may add things.
    for (int i = 0; i < map->ThingCount(); ++i) {
        Thing* thing = map->GetThing(i);
        if (!thing || !thing->CurrentModel() || thing->IsBusy()) continue;
        if (thing->CurrentAnimation < 0) {
            if (thing->IdleAnimationShare > 0.0f && platform::RandomFloat() < thing->IdleAnimationShare)
                thing->PlayAnimationNamed("IdleAnimation");
            continue;
        }
        // The mark keeps the motion thread off the thing meanwhile.
        thing->BeginBusy();
        vn3d::TModelRecord* model = thing->CurrentModel();
        if (model && vn3d::StepAnimation(model, thing->CurrentAnimation) == vn3d::kStepPastLastKey) {
            if (thing->AnimateNow)
                vn3d::StartAnimation(model, thing->CurrentAnimation);
            else
                thing->CurrentAnimation = -1;
        }
        thing->EndBusy();
    }
}

// ============================================================================
// Motion thread
// ============================================================================

void TField::MotionPass(TWorld* map, TEdgeScrollState& scroll, int& stepExceptions) {
    TEdgeScrollInput edge;
    edge.Active = !Dragging && !BandSelecting && Root && Root->FreeCamera && Desktop.Foreground;
    edge.Left = Desktop.Left;
    edge.Top = Desktop.Top;
    edge.Right = Desktop.Right;
    edge.Bottom = Desktop.Bottom;
    edge.X = Desktop.CursorX;
    edge.Y = Desktop.CursorY;
    {
        TWorldLockGuard lock(WorldLock());
        EdgeScroll(scroll, edge, map ? map->Camera : nullptr);
    }

    try {
        if (map) map->Step();
    } catch (...) {
        if (stepExceptions < kMaxLoggedStepExceptions) {
            ++stepExceptions;
            DebugLog("Anim", "Exception During Animation");
        } else {
            ExitNowEvent.Wait(kStepExceptionPauseMs);
        }
    }
    if (map && map->Terrain) {
        TWorldLockGuard lock(WorldLock());
        map->Terrain->Update();
        map->Terrain->UpdateFogOfWar();
    }
}

// Waits on: ExitNowEvent and PauseRequestEvent every 66 ms (no wait after a
// late pass); the resume without a time-out while paused. Steps the world
// under the world lock (TWorld::Step takes it).
//
// The map stepped is taken at every pass, not only after a pause: a map
// switched to before the render thread's first frame comes without a pause,
// and a pause request can be withdrawn (answered by the render thread)
// before this thread's wait has seen it.
void TField::MotionThread() {
    MotionRunning = 1;
    try {
        TEdgeScrollState scroll;
        int stepExceptions = 0;
        std::uint32_t previous = platform::GetTickCount();
        for (;;) {
            const int wait = PaceWait(platform::GetTickCount(), previous, kMotionInterval);
            const int woke = platform::WaitForAny({ExitNowEvent, PauseRequestEvent}, wait);
            if (woke == 0) {
                DebugLog("Anim", "Received ExitNow Event");
                break;
            }
            if (woke == platform::kWaitFailed) break;
            if (woke == 1) WaitUntilResumed();

            MotionPass(ViewedWorld.load(), scroll, stepExceptions);
        }
    } catch (...) {
        DebugLog("Anim", "General Exception");
    }
    DebugLog("Anim", "***Complete");
    MotionRunning = 0;
}

// ============================================================================
// Animation thread
// ============================================================================

// Waits on: ExitNowEvent and PauseRequestEvent at the animation interval;
// the resume without a time-out while paused. The pass takes the world lock.
// The map animated is taken at every pass, as the motion thread takes its
// map.
void TField::AnimationThread() {
    AnimationRunning = 1;
    try {
        std::uint32_t previous = platform::GetTickCount();
        for (;;) {
            const int wait = PaceWait(platform::GetTickCount(), previous, AnimationInterval(RootFrameRate()));
            const int woke = platform::WaitForAny({ExitNowEvent, PauseRequestEvent}, wait);
            if (woke == 0) {
                DebugLog("AniX", "Received ExitNow Event");
                break;
            }
            if (woke == platform::kWaitFailed) break;
            if (woke == 1) {
                WaitUntilResumed();
                continue;
            }
            AnimateThings(ViewedWorld.load());
        }
    } catch (...) {
        DebugLog("AniX", "General Exception");
    }
    DebugLog("AniX", "***Complete");
    AnimationRunning = 0;
}

}  // namespace zarvo
