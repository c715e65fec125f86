// World lighting: colour fading, the sun, the sky, the atmospheric fade, the
// flames, the light list and the burning light sources.
#include "client/world/world_lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// How far beyond the burning item's model its flame can reach.
constexpr float kFlameReach = 1.0f;


// Colours given as bytes.
constexpr float Byte(int value) { return static_cast<float>(value) / 255.0f; }

void SetColour(float colour[4], float r, float g, float b, float a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

// Copies all four components, alpha included, whereas FadeColour moves only the first three.
void CopyColour(float to[4], const float from[4]) { std::copy(from, from + 4, to); }

// The map's light list, when the light's map has one.
TBaseLightList* LightListOf(const Thing* light) {
    TWorld* map = light->GetWorld();
    return map ? map->LightList.get() : nullptr;
}

// The chance per frame, in thousandths, that the star count moves.
constexpr std::int32_t kStarChangePerMille = 25;

// Quadratic attenuation of the flame levels 1..6.
constexpr float kFlameAttenuation[7] = {0, 16, 12, 8, 4, 2, 1};

}  // namespace

// ============================================================================
// Colour fading and periods of the day
// ============================================================================

float FadeToward(float current, float target, float step) {
    // The clamp makes the value land exactly on the target instead of swinging around it: 0.95
    // toward 1 by 0.1 gives 1, not 1.05. The step must be positive, or the value would move away.
    if (current < target) return std::min(current + step, target);
    if (current > target) return std::max(current - step, target);
    return current;
}

void FadeColour(float current[4], const float target[4], float step) {
    // Alpha is left alone. The channels move by the same step, so those with less distance to
    // cover arrive sooner.
    for (int i = 0; i < 3; ++i) current[i] = FadeToward(current[i], target[i], step);
}

// Both 0 and 24 count as night. An hour outside 0..24 gives None, on which the sun, the sky and
// the fade keep the targets they have.
TDayPeriod DayPeriodOf(std::int32_t hour) {
    if (hour >= 5 && hour <= 6) return TDayPeriod::Dawn;
    if (hour >= 7 && hour <= 17) return TDayPeriod::Day;
    if (hour >= 18 && hour <= 19) return TDayPeriod::Dusk;
    if ((hour >= 0 && hour <= 4) || (hour >= 20 && hour <= 24)) return TDayPeriod::Night;
    return TDayPeriod::None;
}

namespace {

TDayPeriod PeriodOfMap(const Thing* light) {
    TWorld* map = light->GetWorld();
    return map ? DayPeriodOf(map->HourOfDay) : TDayPeriod::None;
}

}  // namespace

// ============================================================================
// TLight
// ============================================================================

void TLight::InitDefaults() {
    TBaseLight::InitDefaults();
    // 0 means that no GL light is assigned; TFlame::Apply returns at once for it.
    GLLight = 0;
    LocalOnly = 1;
}

// ============================================================================
// TSun
// ============================================================================

void TSun::InitDefaults() {
    TLight::InitDefaults();
    LightFlags = kLightSun;
    // Target and current colour start equal, so nothing fades until an event sets another target.
    // Values above 1 are allowed: GL does not clamp light colours, only the lit result.
    SetColour(TargetColour, 2.4f, 2.4f, 2.4f, 1);
    SetColour(CurrentColour, 2.4f, 2.4f, 2.4f, 1);
}

// An hour change moves only the target, and FadeStep brings the current colour there over the
// following frames. The snap event skips that fade by copying the target.
void TSun::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TLight::HandleEvent(id, param, sender);
    if (id == evHourChanged) {
        TWorld* map = GetWorld();
        switch (PeriodOfMap(this)) {
            case TDayPeriod::Day: SetColour(TargetColour, 2.4f, 2.4f, 2.4f, 1); break;
            case TDayPeriod::Dawn: SetColour(TargetColour, 2.0f, 2.0f, 2.0f, 1); break;
            case TDayPeriod::Dusk: SetColour(TargetColour, 1.0f, 1.0f, 1.0f, 1); break;
            case TDayPeriod::Night:
                // Only a dark map loses its sun at night; elsewhere the night target equals the
                // dusk one. At 0 the colour sum drops to nothing, and FadeStep then hides the sun.
                if (map && map->Dark)
                    SetColour(TargetColour, 0, 0, 0, 1);
                else
                    SetColour(TargetColour, 1.0f, 1.0f, 1.0f, 1);
                break;
            case TDayPeriod::None: break;
        }
    } else if (id == evSnapLights) {
        std::copy(TargetColour, TargetColour + 3, CurrentColour);
    }
}

void TSun::Apply() {
    if (Visible) {
        // The last component, 1, makes this a point light at (50, 50, 0) rather than a direction.
        // GL transforms it by the modelview matrix current at the call, so that matrix must be set
        // before Apply.
        const GLfloat position[4] = {50, 50, 0, 1};
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, CurrentColour);
    } else {
        glDisable(GL_LIGHT0);
    }
    // Runs for a hidden sun as well; otherwise one that had faded to black could never brighten
    // and show itself again.
    FadeStep();
}

void TSun::FadeStep() {
    FadeColour(CurrentColour, TargetColour, kColourFadeStep);
    // The test against 0 is dependable because FadeToward lands exactly on its target.
    const std::uint8_t lit = (CurrentColour[0] + CurrentColour[1] + CurrentColour[2]) > 0 ? 1 : 0;
    // Only a change is reported, not every frame.
    if (Visible != lit) SetVisible(lit);
}

// ============================================================================
// TSky
// ============================================================================

void TSky::InitDefaults() {
    TLight::InitDefaults();
    SetColour(CurrentColour, Byte(148), Byte(198), Byte(255), 0);
    SetColour(TargetColour, Byte(148), Byte(198), Byte(255), 0);
    SetColour(LowerColour, 1, 1, 1, 1);
    SetColour(LowerTarget, 1, 1, 1, 1);
    StarCount = 0;
    StarTarget = 0;
    for (TStar& star : Stars) {
        star.X = static_cast<float>((platform::RandomFloat() - 0.5) * 2.0);
        // Star heights are relative to the horizon: Render adds h - 0.5, so a star at 0.5 sits on
        // the horizon and one at 0.75 stands 0.25 above it.
        star.Y = static_cast<float>(platform::RandomFloat() * 0.5 + 0.5);
        star.Z = 0;
    }
}

void TSky::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TLight::HandleEvent(id, param, sender);
    if (id == evHourChanged) {
        struct Look {
            int Upper[3];
            int Lower[3];
            std::int32_t Stars;
        };
        Look look{};
        switch (PeriodOfMap(this)) {
            case TDayPeriod::Dawn: look = {{83, 100, 121}, {152, 88, 47}, 3}; break;
            case TDayPeriod::Day: look = {{148, 198, 255}, {255, 255, 255}, 0}; break;
            case TDayPeriod::Dusk: look = {{22, 28, 42}, {41, 78, 149}, 7}; break;
            case TDayPeriod::Night: look = {{11, 14, 21}, {20, 35, 72}, 15}; break;
            // Returns before the targets are written; the zeroed look would otherwise turn the sky
            // black.
            case TDayPeriod::None: return;
        }
        for (int i = 0; i < 3; ++i) {
            TargetColour[i] = Byte(look.Upper[i]);
            LowerTarget[i] = Byte(look.Lower[i]);
        }
        StarTarget = look.Stars;
    } else if (id == evSnapLights) {
        CopyColour(CurrentColour, TargetColour);
        CopyColour(LowerColour, LowerTarget);
    }
}

void TSky::Apply() {
    // The sky is applied once per frame before anything is drawn; the fade
    // it clears to is applied with it, so the fog follows the hour too.
    TBaseLightList* list = LightListOf(this);
    if (list && list->Fade) {
        // The fade takes its own step inside this Apply, so applying it elsewhere in the same
        // frame would make it fade twice as fast. fog points at its live colour, which is read
        // after that step.
        list->Fade->Apply();
        const float* fog = list->Fade->CurrentColour;
        glClearColor(fog[0], fog[1], fog[2], 0);
    }
    FadeStep();
}

void TSky::FadeStep() {
    FadeColour(CurrentColour, TargetColour, kColourFadeStep);
    FadeColour(LowerColour, LowerTarget, kColourFadeStep);
    // A change comes about once in 40 frames and moves the count by one, so going from 0 to the 15
    // stars of night takes about 600 frames.
    if (platform::Random(1000) < kStarChangePerMille) {
        if (StarCount < StarTarget)
            ++StarCount;
        else if (StarCount > StarTarget)
            --StarCount;
    }
}

// Gives the horizon's height in the -1..1 coordinates of Render. Up to zoom 7 it is 1 and beyond
// 17 it is 0.5, whatever the pitch; between these, pitch and zoom both count.
float TSky::HorizonHeight(std::int32_t zoomLevel, float pitch) {
    if (zoomLevel <= 7) return 1.0f;
    float base = 0;
    if (zoomLevel == 8)
        base = 0.98f;
    else if (zoomLevel == 9)
        base = 0.95f;
    else if (zoomLevel == 10)
        base = 0.9f;
    else if (zoomLevel <= 13)
        base = 0.8f;
    else if (zoomLevel <= 17)
        base = 0.7f;
    else
        return 0.5f;
    // At pitch -15 the tangent is 0, so zoom 10 gives 0.9 - 0.1 = 0.8. The result is not clamped,
    // and the tangent grows without bound as the pitch nears 75.
    const double tilt = std::tan((static_cast<double>(pitch) + 15.0) * std::numbers::pi / 180.0);
    return static_cast<float>(base + tilt - 0.05 * (zoomLevel - 8));
}

void TSky::Render(std::int32_t) {
    TWorld* map = GetWorld();
    WorldLighting(map, false);
    WorldTexturing(map, false);
    const TBaseCamera* camera = map ? map->Camera : nullptr;
    // Without a camera the zoom counts as 0, so h is 1 and the upper band has no height.
    const float h = HorizonHeight(camera ? camera->ZoomLevel : 0, camera ? camera->Pitch : 0.0f);
    const TBaseLightList* list = map ? map->LightList.get() : nullptr;
    // Without a fade the strip under the horizon takes the lower sky colour at both edges and
    // shows no gradient.
    const float* fade = (list && list->Fade) ? list->Fade->CurrentColour : LowerColour;

    // The bands are opaque whatever alpha the colours carry.
    glBegin(GL_QUADS);
    // The upper band runs from the lower colour at the horizon to the current colour at the top.
    // No matrix is set in this method, so what -1..1 covers depends on the caller's projection.
    glColor3fv(LowerColour);
    glVertex3f(-1, h, 0);
    glVertex3f(1, h, 0);
    glColor3fv(CurrentColour);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);

    // A strip 0.05 high blends the horizon down into the fade colour, which Apply also uses as the
    // clear colour, so the sky runs into the background without an edge.
    glColor3fv(fade);
    glVertex3f(-1, h - 0.05f, 0);
    glVertex3f(1, h - 0.05f, 0);
    glColor3fv(LowerColour);
    glVertex3f(1, h, 0);
    glVertex3f(-1, h, 0);
    glEnd();

    if (StarCount > 0) {
        WorldLighting(map, false);
        WorldTexturing(map, false);
        glColor3ub(255, 255, 255);
        glPointSize(2);
        glBegin(GL_POINTS);
        // The limit keeps the index inside Stars. The first entries are always the ones drawn, so
        // a new star appears or the last one goes while the rest stay in place.
        const int count = std::min<std::int32_t>(StarCount, kStarCount);
        for (int i = 0; i < count; ++i) glVertex3f(Stars[i].X, Stars[i].Y + h - 0.5f, -0.1f);
        glEnd();
    }
}

// ============================================================================
// TAtmosphericFade
// ============================================================================

void TAtmosphericFade::InitDefaults() {
    TLight::InitDefaults();
    SetColour(CurrentColour, Byte(148), Byte(198), Byte(255), 0);
    SetColour(TargetColour, Byte(148), Byte(198), Byte(255), 0);
    FogStart = 1;
    FogEnd = 2;
    TargetStart = 1;
    TargetEnd = 2;
}

void TAtmosphericFade::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TLight::HandleEvent(id, param, sender);
    if (id == evHourChanged) {
        switch (PeriodOfMap(this)) {
            case TDayPeriod::Day:
                // Passing the target's own alpha back in leaves it unchanged; only the three
                // colour channels follow the hour.
                SetColour(TargetColour, Byte(148), Byte(198), Byte(255), TargetColour[3]);
                TargetStart = 9;
                TargetEnd = 10;
                break;
            case TDayPeriod::Dawn:
            case TDayPeriod::Dusk:
                SetColour(TargetColour, 0.4f, 0.6f, 0.2f, TargetColour[3]);
                TargetStart = 2.5f;
                TargetEnd = 4;
                break;
            case TDayPeriod::Night:
                SetColour(TargetColour, 0, 0, 0, TargetColour[3]);
                TargetStart = 1;
                TargetEnd = 2;
                break;
            case TDayPeriod::None: break;
        }
    } else if (id == evSnapLights) {
        CopyColour(CurrentColour, TargetColour);
    }
}

void TAtmosphericFade::Apply() {
    glFogf(GL_FOG_DENSITY, 0.25f);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_START, FogStart);
    glFogf(GL_FOG_END, FogEnd);
    glFogfv(GL_FOG_COLOR, CurrentColour);
    // Fading after the GL calls means this frame's fog shows the colour from before the step.
    FadeStep();
}

void TAtmosphericFade::FadeStep() {
    FogStart = FadeToward(FogStart, TargetStart, kFogFadeStep);
    FogEnd = FadeToward(FogEnd, TargetEnd, kFogFadeStep);
    FadeColour(CurrentColour, TargetColour, kColourFadeStep);
}

// ============================================================================
// TFlame
// ============================================================================

void TFlame::PlacePoint(TFlamePoint& point) {
    // The outline is an ellipse three times as tall as it is wide: radius 0.1 at a quarter turn
    // gives (0, 0.3). X and Y are derived values, so this must run after each change of Radius or
    // Angle.
    point.X = std::cos(point.Angle) * point.Radius;
    point.Y = 3.0f * point.Radius * std::sin(point.Angle);
}

void TFlame::InitDefaults() {
    TLight::InitDefaults();
    GLLight = 0;
    for (int i = 0; i < kPointCount; ++i) {
        TFlamePoint& point = Points[static_cast<std::size_t>(i)];
        point.Radius = static_cast<float>(0.1 + 0.1 * platform::RandomFloat());
        // Points stand pi/8 apart, which puts point 0 at angle 0 and point 8 at pi, the two ends
        // of the upper half.
        point.Angle = static_cast<float>(i * std::numbers::pi / 8.0);
        PlacePoint(point);
    }
    // The two ends are pinned at x = 0.1 and -0.1 on the base line. Tick moves only points 1 to 7,
    // so the foot of the flame stays still.
    Points[0] = {0.1f, 0.0f, 0.1f, Points[0].Angle};
    Points[8] = {-0.1f, 0.0f, 0.1f, Points[8].Angle};
    LightFlags = kLightFlame;
    // Applies the level already held, so that the attenuation matches it from the start.
    SetLevel(Level);
}

void TFlame::SetLevel(std::int32_t level) {
    Level = level;
    // A lower attenuation reaches further: at distance 0.5 the quadratic term is 4 for level 1 and
    // 0.25 for level 6. Levels outside 1..6, 0 included, keep the previous attenuation, and the
    // check also guards the table index.
    if (level >= 1 && level <= 6) QuadraticAttenuation = kFlameAttenuation[level];
}

void TFlame::Apply() {
    TWorld* map = GetWorld();
    // A flame lights its surroundings only with a GL light assigned, a level other than 0 and a
    // dark map. Leaving here does not touch the GL light, which keeps the state it had.
    if (GLLight == 0 || Level == 0 || !map || !map->Dark) return;
    const GLenum light = GLLight == 4 ? GL_LIGHT4 : GL_LIGHT3;
    // The light stands 0.5 above the flame. Like the sun's, its position is transformed by the
    // modelview matrix current at the call.
    const GLfloat position[4] = {Position.x, Position.y + 0.5f, Position.z, 1};
    const GLfloat diffuse[4] = {4, 4, 4, 1};
    glLightfv(light, GL_POSITION, position);
    glEnable(light);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightf(light, GL_LINEAR_ATTENUATION, LinearAttenuation);
    glLightf(light, GL_QUADRATIC_ATTENUATION, QuadraticAttenuation);
}

void TFlame::Tick() {
    // Only every third call changes the flame; the other two just count.
    if (++FrameTicks < 3) return;
    FrameTicks = 0;
    // Picks one of ten columns of the picture strip: a 3 gives u from 0.3 to 0.4.
    U0 = 0.1f * static_cast<float>(platform::Random(10));
    U1 = U0 + 0.1f;
    for (int i = 1; i <= 7; ++i) {
        TFlamePoint& point = Points[static_cast<std::size_t>(i)];
        point.Radius += static_cast<float>(0.1 * (platform::RandomFloat() - 0.5));
        // A change can be as large as 0.05 while the allowed band is only 0.02 wide, so the radius
        // often ends on a limit: 0.09 + 0.05 becomes 0.1. The wider radii from InitDefaults are
        // also pulled in here.
        point.Radius = std::clamp(point.Radius, 0.08f, 0.1f);
        PlacePoint(point);
    }
}

// Works in place on four bytes per pixel and writes only the fourth, the alpha. Darker pixels
// become more transparent, and a brightness of 100 or more keeps the alpha it came with.
void FlameAlphaRule(std::uint8_t* pixels, std::int32_t count) {
    if (!pixels) return;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + static_cast<std::size_t>(i) * 4;
        // The mean of three bytes is never exactly a half.
        const int brightness = (p[0] + p[1] + p[2] + 1) / 3;
        if (brightness < 6)
            p[3] = 0;
        else if (brightness <= 40)
            p[3] = 144;
        else if (brightness <= 99)
            p[3] = 192;
    }
}

void TFlame::Render(std::int32_t pass) {
    if (pass == passPick) return;
    TWorld* map = GetWorld();
    if (!Texture && map && map->TextureTable) {
        // Looking the name up first lets the flames of a map share one texture; only the first
        // flame loads it.
        Texture = map->TextureTable->FindByWideName(platform::Cp1252ToUtf16(kFlameTexture));
        if (!Texture) {
            Texture = map->TextureTable->AddTexture(0, 0, platform::Cp1252ToUtf16(kFlameTexture));
            // The callback is set before the load so that it is in place when the pixels arrive.
            Texture->PixelCallback = [](vn3d::TTextureClass*, std::uint8_t* pixels, std::int32_t count) {
                FlameAlphaRule(pixels, count);
            };
            Texture->LoadTextureFile(ProgramFolder / "images" / (std::string(kFlameTexture) + ".bmp"));
        }
        // Chooses a picture for the first drawing, which may come before Tick has picked one.
        U0 = 0.1f * static_cast<float>(platform::Random(10));
        U1 = U0 + 0.1f;
    }

    const GLfloat glow[4] = {1, 1, 1, 1};
    const GLfloat noGlow[4] = {0, 0, 0, 1};
    const float pitch = map && map->Camera ? map->Camera->Pitch : 0.0f;
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, glow);
    // Undone at the end by the opposite turn rather than by a matrix stack, so nothing in between
    // may change the modelview matrix.
    glRotatef(pitch, 1, 0, 0);
    WorldLighting(map, false);
    WorldTexturing(map, false);
    glDisable(GL_FOG);
    glBegin(GL_TRIANGLE_FAN);
    // The glow is a fan whose centre has alpha 85 and whose rim has alpha 0, so it thins out
    // toward the outline. It is drawn with fog off.
    glColor4ub(255, 221, 0, 85);
    glVertex3f(0, -0.05f, 0.01f);
    glColor4ub(255, 170, 0, 0);
    for (const TFlamePoint& point : Points) glVertex3f(point.X, point.Y, 0.01f);
    glEnd();
    // Resets the colour, alpha included; the transparent orange of the rim would otherwise carry
    // over to the picture.
    glColor3ub(255, 255, 255);
    glEnable(GL_FOG);
    WorldLighting(map, false);
    WorldTexturing(map, true);
    if (Texture) Texture->Bind();
    // The picture column is chosen by texture coordinates as they stand.
    vn3d::SetTextureMatrix(0, 0, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(U0, 0);
    glVertex3f(-0.05f, -0.05f, 0);
    glTexCoord2f(U1, 0);
    glVertex3f(0.05f, -0.05f, 0);
    glTexCoord2f(U1, 1);
    glVertex3f(0.05f, 0.05f, 0);
    glTexCoord2f(U0, 1);
    glVertex3f(-0.05f, 0.05f, 0);
    glEnd();
    glRotatef(-pitch, 1, 0, 0);
    // Emission is lasting GL state: left on, it would make whatever is lit afterwards glow too.
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, noGlow);
}

void TFlame::ForgetThing(Thing* gone) {
    TLight::ForgetThing(gone);
    // Source is a plain back pointer that the flame does not own, so it must be dropped once the
    // thing is gone.
    if (Source && static_cast<Thing*>(Source) == gone) Source = nullptr;
}

// ============================================================================
// TLightList
// ============================================================================

TLightList::~TLightList() {
    std::vector<Thing*> lights;
    lights.swap(Items);
    for (Thing* light : lights) {
        // Clears the source's pointer before the flame is deleted; the source's destructor would
        // otherwise delete the same flame again.
        if (auto* flame = dynamic_cast<TFlame*>(light); flame && flame->Source) flame->Source->Flame = nullptr;
        delete light;
    }
}

void TLightList::DisableLight2() { glDisable(GL_LIGHT2); }
void TLightList::DisableLighting() { vn3d::SetGLLighting(false); }
void TLightList::DisableTexturing() { vn3d::SetGLTexturing(false); }
void TLightList::EnableLight2() { glEnable(GL_LIGHT2); }
void TLightList::EnableLighting() { vn3d::SetGLLighting(true); }
void TLightList::EnableTexturing() { vn3d::SetGLTexturing(true); }

// ============================================================================
// Burning light sources
// ============================================================================

TBurningLightSource::~TBurningLightSource() {
    // Flame is null when none was made or when the light list has already freed it. Otherwise the
    // list and the camera must both let go of the flame before it is deleted.
    if (!Flame) return;
    TWorldLockGuard lock(WorldLock());
    TWorld* map = Flame->OwnerMap;
    if (map && map->LightList) {
        TBaseLightList* list = map->LightList.get();
        list->RemoveThing(Flame);
        if (list->CurrentLight == Flame) list->CurrentLight = nullptr;
    }
    // The camera keeps the flames it chose.
    if (map && map->Camera) map->Camera->ForgetThing(Flame);
    delete Flame;
    Flame = nullptr;
}

void TBurningLightSource::InitDefaults() {
    TLightSource::InitDefaults();
    Wisdom = 16;
    ShowLabel = 0;
    // Asks the first effects pass to update the camera's frustum once the flame exists.
    RefreshLights = 1;
}

void TBurningLightSource::AttachToMap() {
    TWorld* map = GetWorld();
    if (!map) return;
    TWorldLockGuard lock(WorldLock());
    // The checks make a repeated call harmless: neither list gets the same source twice.
    if (!map->ObjectList.Contains(this)) map->ObjectList.Append(this);
    if (!map->EffectList.Contains(this)) map->EffectList.Append(this);
}

std::int32_t TBurningLightSource::FlameLevelOfBurnTime(std::int32_t burnTime) {
    if (burnTime == 0) return 0;
    if (burnTime >= 1 && burnTime <= 3) return 1;
    if (burnTime >= 4 && burnTime <= 8) return 2;
    if (burnTime >= 9 && burnTime <= 12) return 3;
    if (burnTime >= 13 && burnTime <= 16) return 4;
    if (burnTime == 17) return 5;
    if (burnTime == 18) return 6;
    // Reached for negative times and those above 18; UpdateFlameLevel takes -1 as "keep the
    // level". A burn time of 10 gives level 3.
    return -1;
}

void TBurningLightSource::UpdateFlameLevel() {
    if (!Flame) return;
    const std::int32_t level = FlameLevelOfBurnTime(BurnTime());
    if (level >= 0) Flame->SetLevel(level);
}

// Makes the flame on first need, since the map and its light list may not be there earlier;
// callers must expect null until then. The light list and the source can each free the flame, and
// each clears the other's reference when it does.
TFlame* TBurningLightSource::EnsureFlame() {
    if (Flame) return Flame;
    TWorld* map = GetWorld();
    if (!map || !map->LightList) return nullptr;
    TWorldLockGuard lock(WorldLock());
    Flame = NewThing<TFlame>();
    Flame->SetOwnerMap(map);
    Flame->Source = this;
    Flame->SetX(Position.x);
    Flame->SetY(Position.y);
    Flame->SetZ(Position.z);
    Flame->Visible = Visible;
    Flame->Removed = Removed;
    map->LightList->Append(Flame);
    // Strength is only the fallback: the next call replaces it whenever the burn time lies in
    // 0..18.
    Flame->SetLevel(Strength);
    UpdateFlameLevel();
    return Flame;
}

void TBurningLightSource::Render(std::int32_t pass) {
    // The effects pass draws only the flame; every other pass goes to the base class.
    if (pass != passEffects) {
        TLightSource::Render(pass);
        return;
    }
    TFlame* flame = EnsureFlame();
    if (!flame) return;
    TWorld* map = GetWorld();
    TBaseCamera* camera = map ? map->Camera : nullptr;
    if (RefreshLights) {
        if (camera) camera->UpdateFrustum();
        RefreshLights = 0;
    }
    glPushMatrix();
    glTranslatef(Position.x, Position.y, Position.z);
    if (Face % 10 == 0) glTranslatef(0.05f, 0, 0.05f);
    // Cancels the foot offset and adds 0.05: a FootPosition.y of -0.1 lifts the flame by 0.15. The
    // moves come before the turn, so the flame turns about its own axis.
    glTranslatef(0, 0.05f - FootPosition.y, 0);
    // The sprite faces the viewer.
    glRotatef(-(camera ? camera->Heading : 0.0f), 0, 1, 0);
    flame->Render(passNormal);
    glPopMatrix();
}

bool TBurningLightSource::DrawnSphere(vn3d::TVector3& centre, float& radius) {
    // Gives no sphere until the flame exists and the refresh is done. Render does both, so a
    // caller that skips things by their sphere has nothing to skip that drawing by.
    if (!Flame || RefreshLights || !TLightSource::DrawnSphere(centre, radius)) return false;
    // The flame stands 0.05 above the model's origin; its outline reaches
    // less than 0.7 from there whatever its wobble and turn.
    radius += kFlameReach;
    return true;
}

void TBurningLightSource::Tick() {
    TLightSource::Tick();
    if (!Flame) return;
    // The flame follows after the base tick, which may have moved the source, and its own Tick is
    // driven from here.
    Flame->SetX(Position.x);
    Flame->SetY(Position.y);
    Flame->SetZ(Position.z);
    Flame->Tick();
}

void TBurningLightSource::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TLightSource::HandleEvent(id, param, sender);
    // Runs after the base class has handled the event, so the burn time is read with any change
    // made there.
    if (id == evFuelChanged) UpdateFlameLevel();
}

void TBurningLightSource::StateChanged() {
    TLightSource::StateChanged();
    if (Flame) {
        // The flame is never announced, so its fields are set directly.
        Flame->Visible = Visible;
        Flame->Removed = Removed;
    }
    TWorld* map = GetWorld();
    // Done even without a flame, so the camera's view is brought up to date after each change of
    // state.
    if (map && map->Camera) map->Camera->UpdateFrustum();
}

void TTorch::Tick() {
    TBurningLightSource::Tick();
    if (Container && Flame) {
        Flame->SetX(Position.x);
        Flame->SetY(Position.y);
        Flame->SetZ(Position.z);
    }
}

// ============================================================================
// Unit start-up
// ============================================================================

namespace {

// Local to this source file, so it is separate from the variable of the same name in the weather
// code; each hook keeps its own predecessor.
TWorldProc PreviousWorldCreated = nullptr;

// The list holds the light and deletes it in its destructor; the returned pointer is only for the
// named members such as Sun and Sky.
template <class T>
T* AddLight(TWorld* map, TLightList& list) {
    T* light = NewThing<T>();
    light->SetOwnerMap(map);
    list.Append(light);
    return light;
}

}  // namespace

void AttachLighting(TWorld* map) {
    // The earlier handler is called before the null check, so it sees every call.
    if (PreviousWorldCreated) PreviousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uWorldLighting");
    // The list is filled before the lock is taken and stored in one step, so code holding the lock
    // finds either no new list or a complete one.
    auto list = std::make_unique<TLightList>();
    list->Sun = AddLight<TSun>(map, *list);
    list->Ambient = AddLight<TLight>(map, *list);
    list->Sky = AddLight<TSky>(map, *list);
    list->Fade = AddLight<TAtmosphericFade>(map, *list);
    list->CurrentLight = list->Sun;
    TWorldLockGuard lock(WorldLock());
    map->LightList = std::move(list);
}

void InitWorldLighting() {
    // Without a Root only the registration is skipped; the hook below is chained in either case.
    if (Root) Root->RegisterClass(TFlame::ClassRef());
    PreviousWorldCreated = ChainWorldCreated(AttachLighting);
}

void InitLightSources() {
    if (!Root) return;
    Root->RegisterClass(TCampFire::ClassRef());
    Root->RegisterClass(TTorch::ClassRef());
}

}  // namespace zarvo
