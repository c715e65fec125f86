// Thing: the in-view test, drawing by pass, the selection markers and the
// name label. Render thread only.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/world/bitmap_fonts.h"
#include "client/world/panel_base.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/thing.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_map.h"
#include "engine/drawing_geometry.h"
#include "engine/model_drawing.h"

namespace zarvo {

namespace {

// One full turn in radians; the circle and spoke loops run from their start angle to this much
// further.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A line loop of the given radius in the ground plane, from angle start to
// start + 2 pi.
void GroundCircle(float radius, double start, double step) {
    glBegin(GL_LINE_LOOP);
    // The step must be above zero or the loop never ends. The last point need not land on the
    // first, since the line loop closes the gap: a step of 0.5 gives 13 points, from 0 to 6.0.
    for (double a = start; a <= start + kTwoPi + 1e-9; a += step)
        glVertex3f(static_cast<float>(std::cos(a) * radius), 0.0f, static_cast<float>(std::sin(a) * radius));
    glEnd();
}

// Emits vertices only, so the caller must have opened glBegin(GL_QUADS).
void FlatQuad(float x1, float y1, float x2, float y2) {
    glVertex3f(x1, y1, 0);
    glVertex3f(x2, y1, 0);
    glVertex3f(x2, y2, 0);
    glVertex3f(x1, y2, 0);
}

}  // namespace

// Samples nine ground points, three along x by three along z, and stops at the first for which the
// camera answers 2. Height plays no part, and an unplaced thing counts as in view.
bool Thing::IsInView() {
    if (!Placed) return true;
    TWorld* map = GetWorld();
    // Without a camera nothing can be culled.
    if (!map || !map->Camera) return true;
    const float xs[3] = {Position.x + Bounds[3], Position.x, Position.x - Bounds[0]};
    const float zs[3] = {Position.z + Bounds[5], Position.z, Position.z - Bounds[2]};
    for (float x : xs)
        for (float z : zs)
            if (map->Camera->GroundPointVisible(x, z) == 2) return true;
    return false;
}

// Answers false when no sphere can be promised: before placement, and while selected, because
// Render then adds markers that the model's reach does not cover. A thing without a model answers
// true with radius 0, as Render draws nothing for it.
bool Thing::DrawnSphere(vn3d::TVector3& centre, float& radius) {
    if (!Placed || Selected) return false;
    // Where Render puts the model's origin.
    centre = Position;
    // The shift must match the one in Render. Cells are 0.1 wide, so a Face of 10 moves the centre
    // by half a cell, while a Face of 5 leaves it.
    if (Face % 10 == 0) {
        centre.x += 0.05f;
        centre.z += 0.05f;
    }
    centre.y -= FootPosition.y;
    radius = 0;
    vn3d::TModelRecord* model = CurrentModel();
    if (!model) return true;
    radius = vn3d::ModelReach(model);
    Thing* item = WieldedItem;
    if (item && item->IsActive() && HandBone >= 0) {
        // Render still has to run AfterPlacement on such an item, so no radius is given before
        // that.
        if (!item->Placed) return false;
        const vn3d::TElementRecord* hand = model->Elements->Get(HandBone);
        vn3d::TModelRecord* itemModel = item->CurrentModel();
        if (hand && itemModel) {
            const vn3d::TVector3& p = hand->Position;
            // The item hangs from the hand, so its farthest point is at most the hand's distance
            // plus the item's own reach: a hand at (0.3, 0, 0.4) and a reach of 0.2 give 0.7.
            radius = std::max(radius, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) + vn3d::ModelReach(itemModel));
        }
    }
    return true;
}

// Condenses what Render reads into one value for comparing looks. A new field that changes the
// drawing has to be added here too, or its change leaves the value as it was.
std::uint64_t Thing::DrawnLook() {
    TLookDigest look;
    look.Add(Position).Add(Heading).Add(FootPosition.y).Add(Face).Add(Outline);
    look.Add(IsActive()).Add(OnGround).Add(DrawnLive());
    // The pose is what the model's stamp counts: every animation step and
    // every other change of its elements or vertices moves it. The thing
    // plays its animations itself; the model's own animation fields stay
    // as the file had them.
    auto addPose = [&](const Thing& owner) {
        const vn3d::TModelRecord* model = owner.CurrentModel();
        look.Add(model).Add(owner.CurrentAnimation);
        if (model) look.Add(model->GeometryStamp.load(std::memory_order_acquire));
    };
    addPose(*this);
    Thing* item = WieldedItem;
    look.Add(item).Add(HandBone);
    if (item) {
        look.Add(item->IsActive()).Add(item->Placed);
        addPose(*item);
    }
    return look.Value();
}

void Thing::Render(std::int32_t pass) {
    vn3d::TModelRecord* model = CurrentModel();
    if (!model) return;
    TWorld* map = GetWorld();

    WorldLighting(map, true);
    WorldTexturing(map, true);
    const bool hoverLight = Hovered && HoverLight;
    if (hoverLight) WorldHoverLight(map, true);

    glPushMatrix();
    glTranslatef(Position.x, Position.y, Position.z);
    // A creature of even size stands on a cell corner.
    if (Face % 10 == 0) glTranslatef(0.05f, 0.0f, 0.05f);
    // OpenGL applies the last transform to the vertices first: the model turns about its own
    // origin, then is lowered and moved. The half-cell shift therefore stays on the world axes
    // whatever the heading.
    glTranslatef(0.0f, -FootPosition.y, 0.0f);
    glRotatef(Heading, 0.0f, 1.0f, 0.0f);

    if (Outline)
        vn3d::DrawModelOutline(model);
    else
        vn3d::DrawModelDefault(model);

    Thing* item = WieldedItem;
    if (item && item->IsActive() && HandBone >= 0) {
        if (!item->Placed) item->AfterPlacement();
        item->BeginBusy();
        if (vn3d::TModelRecord* itemModel = item->CurrentModel()) {
            vn3d::TranslateToElement(model, HandBone);
            vn3d::DrawModelDefault(itemModel);
            // The markers below use the same matrix, so the step to the hand has to be taken back.
            vn3d::TranslateToElementNegative(model, HandBone);
        }
        // Stands outside the model test so that every BeginBusy gets its EndBusy, even for an item
        // without a model.
        item->EndBusy();
    }

    if (hoverLight) WorldHoverLight(map, false);

    if (Selected && map) {
        // Selection markers.
        WorldLighting(map, false);
        WorldTexturing(map, false);
        // Takes back the lowering by the foot height, which was meant for the model alone.
        glTranslatef(0.0f, FootPosition.y, 0.0f);
        glLineWidth(3.0f);

        glColor3ub(0, 255, 0);
        const bool zoomedOut = map->Camera && map->Camera->ZoomLevel >= 4;
        // From zoom level 4 the circle gets 26 points instead of 126.
        GroundCircle(0.1f, 0.0, zoomedOut ? 0.25 : 0.05);

        if (map->ShowReach) {
            glColor3ub(255, 0, 0);
            // A reach of 10 gives 2 x 0.1 + 0.05 = 0.25, two cells beyond the half cell at the
            // centre. Starting at MarkerPhase makes the coarse polygon turn a little with each
            // drawing.
            GroundCircle(static_cast<float>((GetReach() / 5) * 0.1 + 0.05), MarkerPhase, 0.5);
            MarkerPhase += 0.02f;
        }

        if (map->AttackPanel && map->AttackPanel->Attacker == this && AttackTarget) {
            // Around the target: back to world axes, then to its place.
            glPushMatrix();
            glRotatef(-Heading, 0.0f, 1.0f, 0.0f);
            glTranslatef(0.0f, -FootPosition.y, 0.0f);
            // Without this the half-cell shift would be added to the way to the target.
            if (Face % 10 == 0) glTranslatef(-0.05f, 0.0f, -0.05f);
            glTranslatef(AttackTarget->Position.x - Position.x, AttackTarget->Position.y - Position.y,
                         AttackTarget->Position.z - Position.z);
            glColor3ub(255, 0, 0);
            glBegin(GL_LINES);
            // A step of 0.8 gives eight short spokes between the radii 0.1 and 0.12.
            for (double a = MarkerPhase; a <= MarkerPhase + kTwoPi + 1e-9; a += 0.8) {
                float c = static_cast<float>(std::cos(a));
                float s = static_cast<float>(std::sin(a));
                glVertex3f(c * 0.1f, 0.0f, s * 0.1f);
                glVertex3f(c * 0.12f, 0.0f, s * 0.12f);
            }
            glEnd();
            glPopMatrix();
            MarkerPhase += 0.02f;
        }

        if (map->DrawAxes) {
            for (TBaseAxis* axis : {map->AxisX, map->AxisY, map->AxisZ}) {
                if (!axis) continue;
                axis->Render(pass);
                axis->RenderLabel(pass);
            }
        }

        glColor3ub(255, 255, 255);
        WorldLighting(map, true);
        WorldTexturing(map, true);
    }
    glPopMatrix();
}

void Thing::RenderLabel(std::int32_t pass) {
    if (!ShowLabel) return;
    TWorld* map = GetWorld();
    glPushMatrix();
    glTranslatef(Position.x, Position.y + LabelHeight, Position.z);
    // The label faces the viewer.
    if (map && map->Camera) {
        glRotatef(-map->Camera->Heading, 0.0f, 1.0f, 0.0f);
        glRotatef(map->Camera->Pitch, 1.0f, 0.0f, 0.0f);
    }
    DrawText(Name, 0, 0.02f, 0.0f, 0.0f);

    const bool mobile = IsMobile();
    float y = 0.02f;
    const float w = HitPointFraction() * 0.1f;
    if (map && map->ShowHitPoints && mobile && pass == passNormal) {
        y = 0.015f;
        glBegin(GL_QUADS);
        // The bar is 0.1 wide: at a fraction of 0.4 red covers 0 to 0.04 and black the rest up to
        // 0.1.
        if (HitPointFraction() < 1.0f) {
            glColor3ub(0, 0, 0);
            FlatQuad(w, y, 0.1f, y + 0.005f);
        }
        glColor3ub(170, 0, 0);
        FlatQuad(0.0f, y, w, y + 0.005f);
        glEnd();
    }

    if (mobile && Modifiers) {
        float x = 0.01f;
        const float top = y - 0.015f;
        for (const auto& modifier : Modifiers->Items) {
            if (!modifier || !modifier->DisplayThing) continue;
            Thing* display = modifier->DisplayThing;
            if (display->Hovered)
                glColor3ub(255, 0, 0);
            else
                glColor3ub(170, 0, 0);
            // OpenGL does not accept glLoadName between glBegin and glEnd, so each square has its
            // own pair. The name makes a pick find the modifier's display thing.
            if (pass == passPick) glLoadName(static_cast<GLuint>(display->MapIndex));
            glBegin(GL_QUADS);
            FlatQuad(x, top, x + 0.01f, top + 0.01f);
            glEnd();
            // A square of 0.01 plus a gap of 0.002; skipped modifiers take up no room.
            x += 0.012f;
        }
    }
    glPopMatrix();
}

}  // namespace zarvo
