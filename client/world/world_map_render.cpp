// TWorld: drawing a frame, the pick pass and the release of GL objects.
// Render thread only; each pass holds the world lock while it walks the map.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <string>

#include "client/world/bitmap_fonts.h"
#include "client/world/root.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "engine/view_volume.h"

namespace zarvo {

namespace {

// Labels are drawn for things at most this many cells from the camera.
constexpr float kLabelDistance = 35.0f;

void LoadIdentities() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Whether nothing the thing draws can reach the view.
bool OutOfView(Thing* thing, const vn3d::TViewVolume& view) {
    vn3d::TVector3 centre;
    float radius = 0;
    return thing->DrawnSphere(centre, radius) && view.SphereOutside(centre, radius);
}

bool IsTopPanel(Thing* thing) {
    auto* panel = dynamic_cast<TBasePanel*>(thing);
    return panel && !panel->ParentPanel && panel->IsActive() && panel->OnGround;
}

}  // namespace

bool TWorld::SkipForDrawing(Thing* thing) const {
    if (!thing) return true;
    // The host draws hidden things too; players see only active ones.
    if (IsHostRole()) return thing->Removed != 0;
    return !thing->IsActive();
}

bool TWorld::HiddenByFog(const Thing* thing) const {
    if (!FogOfWar || !Terrain) return false;
    TGridCell cell = thing->GetGridCell();
    TBaseTerrainRegion* region = Terrain->FindRegionAt(cell.Column, cell.Row);
    return region && region->Hidden;
}

std::string TWorld::FrameRateText() const {
    if (!Root) return "FPS: 0";
    int current = Root->CurrentFrameCounter;
    std::int64_t sum = 0;
    for (int i = 1; i <= 3; ++i)
        if (i != current) sum += Root->FrameCounters[i - 1];
    return "FPS: " + std::to_string(sum / 2);
}

std::string TWorld::GridOriginText() const {
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (Terrain && Terrain->Maps && Terrain->Maps->Count() > 0) {
        if (TBaseMap* grid = Terrain->Maps->Items[0]) {
            x = grid->MinX();
            y = grid->MinY();
        }
    }
    return "[" + std::to_string(x) + ", " + std::to_string(y) + "]";
}

void TWorld::DrawFrameRate() {
    if (!Root || !Root->ShowFPS) return;
    int current = Root->CurrentFrameCounter;
    if (current >= 1 && current <= 3) ++Root->FrameCounters[current - 1];
    DrawText(FrameRateText(), 0, 0.9f, -0.9f, 0.0f);
    DrawText(GridOriginText(), 0, 0.85f, -0.9f, 0.0f);
}

bool TWorld::LabelWanted(Thing* thing, bool pick) const {
    if (!thing || !thing->IsActive() || !thing->OnGround) return false;
    if (!ShowAllLabels && !thing->Selected) return false;
    if (Camera) {
        float distance = thing->CellDistance(Camera);
        if (pick ? distance >= kLabelDistance : distance > kLabelDistance) return false;
    }
    return !HiddenByFog(thing);
}

void TWorld::Render() {
    TWorldLockGuard lock(WorldLock());
    CollectRetiredThings();
    if (!Started) MarkStarted();
    // The camera has set up the view: things it cannot reach are skipped.
    const vn3d::TViewVolume view = vn3d::TViewVolume::Current();

    // Things are placed before the terrain draws, and those placed now that
    // stand in its regions are handed to it at once: a thing shows from the
    // frame that places it, so the first frame of a new map shows its things
    // with its ground. Placement may add things: indexes, re-checked each
    // time.
    for (int i = 0; i < thingCount_; ++i) {
        Thing* thing = Things[static_cast<std::size_t>(i)];
        if (!thing || thing->Placed) continue;
        thing->AfterPlacement();
        if (thing->InRegion && Terrain && !thing->RegionAttached && !SkipForDrawing(thing) && thing->IsInView())
            Terrain->AttachThing(thing);
    }

    if (LightList && LightList->CurrentLight) LightList->CurrentLight->Apply();
    if (Terrain) Terrain->Draw(false);
    vn3d::LastBoundTexture = -1;

    PointerOverMenu = 0;
    for (Thing* thing : ActiveSlots()) {
        if (thing && thing->Hovered && std::strcmp(thing->ClassName(), "TZMenuItem") == 0) {
            PointerOverMenu = 1;
            break;
        }
    }

    for (int i = ObjectList.Count() - 1; i >= 0; --i) {
        Thing* thing = ObjectList.Get(i);
        if (SkipForDrawing(thing) || !thing->IsInView()) continue;
        if (thing->InRegion && Terrain) {
            // The terrain draws region things from its own lists.
            if (!thing->RegionAttached) Terrain->AttachThing(thing);
            if (thing->RegionAttached) ObjectList.Delete(i);
            continue;
        }
        if (HiddenByFog(thing) || OutOfView(thing, view)) continue;
        thing->BeginBusy();
        if (thing->OnGround) thing->Render(passNormal);
        thing->EndBusy();
    }

    for (int i = EffectList.Count() - 1; i >= 0; --i) {
        Thing* thing = EffectList.Get(i);
        if (SkipForDrawing(thing) || !thing->IsInView() || HiddenByFog(thing) || OutOfView(thing, view)) continue;
        thing->BeginBusy();
        if (thing->OnGround) thing->Render(passEffects);
        thing->EndBusy();
    }

    glClear(GL_DEPTH_BUFFER_BIT);
    WorldLighting(this, false);
    WorldTexturing(this, false);

    for (int i = ObjectList.Count() - 1; i >= 0; --i) {
        Thing* thing = ObjectList.Get(i);
        if (LabelWanted(thing, false)) thing->RenderLabel(passNormal);
    }

    if (Environment) {
        for (Thing* effect : std::vector<Thing*>(Environment->Effects.Items))
            if (effect && effect->Visible) effect->Render(passNormal);
    }

    if (FloatingNotifications) {
        // A notification turns as a label does, against the view's heading
        // and pitch: its text then faces the viewer and runs to the right
        // of the screen from every heading. (A half turn on top of the
        // heading would make the text run backwards, or away from the
        // viewer, for all headings but a few.)
        const float heading = Camera ? Camera->Heading : 0.0f;
        const float pitch = Camera ? Camera->Pitch : 0.0f;
        for (int i = 0; i < FloatingNotifications->Count(); ++i) {
            TFloatingNotification* entry = FloatingNotifications->Get(i);
            if (!entry) continue;
            glPushMatrix();
            glTranslatef(entry->X, entry->Y, entry->Z);
            glRotatef(-heading, 0.0f, 1.0f, 0.0f);
            glRotatef(pitch, 1.0f, 0.0f, 0.0f);
            DrawText(entry->Text, 0, 0.0f, 0.0f, 0.0f);
            glPopMatrix();
        }
    }

    LoadIdentities();
    for (int i = 0; i < PanelList.Count(); ++i) {
        Thing* panel = PanelList.Get(i);
        if (!IsTopPanel(panel)) continue;
        glColor3ub(255, 255, 255);
        panel->Render(passPanels);
    }

    DrawFrameRate();
}

void TWorld::RenderPick(const TPickPoint& pick) {
    TWorldLockGuard lock(WorldLock());
    // The pick matrix narrows the view to the pixel under the mouse.
    const vn3d::TViewVolume view = vn3d::TViewVolume::Current();
    if (Terrain) Terrain->Draw(true);

    for (int i = 0; i < ObjectList.Count(); ++i) {
        Thing* thing = ObjectList.Get(i);
        if (SkipForDrawing(thing) || !thing->IsInView()) continue;
        // Region things are picked through the terrain.
        if (thing->InRegion && Terrain) continue;
        if (HiddenByFog(thing) || OutOfView(thing, view)) continue;
        thing->BeginBusy();
        glLoadName(static_cast<GLuint>(thing->MapIndex));
        if (thing->OnGround) thing->Render(passPick);
        thing->EndBusy();
    }

    glClear(GL_DEPTH_BUFFER_BIT);
    for (int i = ObjectList.Count() - 1; i >= 0; --i) {
        Thing* thing = ObjectList.Get(i);
        if (!LabelWanted(thing, true)) continue;
        // A hit on a label names its thing.
        glLoadName(static_cast<GLuint>(thing->MapIndex));
        thing->RenderLabel(passPick);
    }

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint viewport[4] = {pick.Viewport[0], pick.Viewport[1], pick.Viewport[2], pick.Viewport[3]};
    gluPickMatrix(pick.X, pick.Viewport[3] - pick.Y, 1.0, 1.0, viewport);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int i = 0; i < PanelList.Count(); ++i) {
        Thing* panel = PanelList.Get(i);
        if (!IsTopPanel(panel)) continue;
        glColor3ub(255, 255, 255);
        glLoadName(static_cast<GLuint>(panel->MapIndex));
        panel->Render(passPick);
    }
}

void TWorld::ReleaseGLResources() {
    TWorldLockGuard lock(WorldLock());
    vn3d::BindGLTexture(0);
    if (TextureTable) TextureTable->DropGLNames();
    for (Thing* thing : ActiveSlots())
        if (thing) thing->ReleaseGLResources();
    if (Terrain) Terrain->ReleaseGLResources();
    if (Environment) {
        for (Thing* effect : Environment->Effects.Items)
            if (effect) effect->ReleaseGLResources();
    }
}

}  // namespace zarvo
