#pragma once
// World lighting: the light list of a map with its four fixed lights (sun,
// ambient light, sky, atmospheric fade) and one flame per burning item, and
// the burning light sources (camp fires, torches) that carry the flames.
//
// Every light has a current colour that moves toward a target colour a
// little every frame, so the periods of the day blend into each other. The
// hour of day (TWorld::SetHourOfDay, event 16) sets the targets; event 19
// makes the current colours jump to them.
//
// Lights are things owned by the map's light list: they carry the map as
// their owner map but stand in no thing array, so they are never placed,
// ticked or drawn by the map's own passes. The render frame applies them
// (the sky, then the current light and the lit flames) and draws the sky;
// the burning item that carries a flame ticks and draws it.
//
// Threads: Apply and Render run on the render thread (they touch GL state);
// Tick on the motion thread; the events under the world lock.
//
// Sections:
//   colour fading and periods of the day
//   TLight, TSun, TSky, TAtmosphericFade, TFlame
//   TLightList
//   burning light sources
//   unit start-up

#include <array>
#include <cstdint>
#include <memory>

#include "client/world/scene_bases.h"
#include "client/world/thing.h"

namespace vn3d {
class TTextureClass;
}

namespace zarvo {

// ============================================================================
// Colour fading and periods of the day
// ============================================================================

// The flame's picture strip, loaded from the program's "images\<name>.bmp".
inline constexpr const char* kFlameTexture = "zv_Flame";

// How far a colour channel moves per frame, and a fog distance.
inline constexpr float kColourFadeStep = 0.005f;
inline constexpr float kFogFadeStep = 0.001f;

// The value one step closer to target, never past it.
float FadeToward(float current, float target, float step);
// Fades R, G and B of current toward target; alpha does not fade.
void FadeColour(float current[4], const float target[4], float step);

enum class TDayPeriod { None, Dawn, Day, Dusk, Night };
// Dawn 5-6, day 7-17, dusk 18-19, night 0-4 and 20-24; any other hour
// belongs to no period (and leaves the lights' targets as they are).
TDayPeriod DayPeriodOf(std::int32_t hour);

// Event 21: a burning item's fuel (its burn time) changed.
inline constexpr std::int32_t evFuelChanged = 21;

// ============================================================================
// Lights
// ============================================================================

// A plain light: the ambient light of every map. It is never announced to
// the other participants.
class TLight : public TBaseLight {
    ZARVO_THING_CLASS(TLight)
public:
    void InitDefaults() override;
    void SetLevel(std::int32_t level) override { Level = level; }
    void Apply() override {}
    // Lights that draw (the sky, flames) draw where the frame puts them.
    bool DrawnSphere(vn3d::TVector3&, float&) override { return false; }
};

// The sun: GL light 0, white by day, dimmer at dawn and dusk, black at night
// in a dark map (and then hidden).
class TSun : public TLight {
    ZARVO_THING_CLASS(TSun)
public:
    void InitDefaults() override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // Sets GL light 0 from the current colour (or switches it off while the
    // sun is hidden), then fades.
    void Apply() override;
    // The per-frame change without GL: the colour fades, and the sun shows
    // itself exactly while its colour is not black.
    void FadeStep();
};

// One star of the night sky, in the sky's view space.
struct TStar {
    float X = 0;
    float Y = 0;
    float Z = 0;
};

// The sky: a two-band gradient behind the scene, with stars at night. The
// upper band is the light's own colour; the lower band has its own.
class TSky : public TLight {
    ZARVO_THING_CLASS(TSky)
public:
    static constexpr int kStarCount = 16;

    void InitDefaults() override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // Applies the atmospheric fade (fog) and clears to its colour, then
    // fades the bands and moves the stars (see FadeStep).
    void Apply() override;
    // Draws the bands and the stars in view space (x -1..1, y up to 1).
    void Render(std::int32_t pass) override;
    // Fades both bands; then, one frame in forty, the star count moves one
    // star toward its target.
    void FadeStep();
    // The height of the horizon in view space for the camera's zoom level
    // and pitch (degrees).
    static float HorizonHeight(std::int32_t zoomLevel, float pitch);

    float LowerTarget[4] = {1, 1, 1, 1};
    std::int32_t StarCount = 0;
    std::int32_t StarTarget = 0;
    std::array<TStar, kStarCount> Stars{};
    float LowerColour[4] = {1, 1, 1, 1};
};

// The atmospheric fade: the fog's colour and distances, and the colour the
// scene is cleared to.
class TAtmosphericFade : public TLight {
    ZARVO_THING_CLASS(TAtmosphericFade)
public:
    void InitDefaults() override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // Sets the GL fog (exponential squared, density 0.25, distances, colour),
    // then fades (see FadeStep). The render frame switches fog on.
    void Apply() override;
    // The distances move 0.001 and the colour 0.005 toward their targets.
    void FadeStep();

    float FogStart = 1;
    float FogEnd = 2;
    float TargetStart = 1;
    float TargetEnd = 2;
};

class TBurningLightSource;

// One point of a flame's outline.
struct TFlamePoint {
    float X = 0;
    float Y = 0;
    float Radius = 0;
    float Angle = 0;
};

// A flame: a point light (GL light 3 or 4, chosen by the camera among the
// flames nearest to it) and an animated sprite. Lights only in a dark map.
class TFlame : public TLight {
    ZARVO_THING_CLASS(TFlame)
public:
    static constexpr int kPointCount = 9;

    void InitDefaults() override;
    // Stores the level and takes the quadratic attenuation of levels 1..6.
    void SetLevel(std::int32_t level) override;
    void Apply() override;
    // Every third tick: a new picture column and the outline wobbles.
    void Tick() override;
    // The glow and the sprite, around the origin of the current matrix
    // (the burning item translates and turns to it). Nothing in the pick
    // pass.
    void Render(std::int32_t pass) override;
    void ForgetThing(Thing* gone) override;

    // The texture of the sprite (in the map's texture table), looked up or
    // made on first draw.
    vn3d::TTextureClass* Texture = nullptr;
    float LinearAttenuation = 1.0f;
    float QuadraticAttenuation = 4.0f;
    std::array<TFlamePoint, kPointCount> Points{};
    std::int32_t FrameTicks = 0;
    float U0 = 0;
    float U1 = 0.1f;
    // The burning item that carries the flame; nothing once it is gone.
    TBurningLightSource* Source = nullptr;

private:
    // Sets x and y of an outline point from its angle and radius.
    void PlacePoint(TFlamePoint& point);
};

// The alpha rule of the flame picture: dark pixels are clear, dim ones
// partly transparent. Pixels are RGBA; count is the number of pixels.
void FlameAlphaRule(std::uint8_t* pixels, std::int32_t count);

// ============================================================================
// Light list
// ============================================================================

// The map's lights (it owns them) and the switches of GL lighting and
// texturing that all world drawing goes through: they use the engine's
// drawing-state cache, so GL is called only when the state changes.
class TLightList : public TBaseLightList {
public:
    TLightList() = default;
    // Destroys every light still in the list.
    ~TLightList() override;

    void DisableLight2() override;
    void DisableLighting() override;
    void DisableTexturing() override;
    void EnableLight2() override;
    void EnableLighting() override;
    void EnableTexturing() override;
};

// ============================================================================
// Burning light sources
// ============================================================================

// An item that gives light.
class TLightSource : public TBaseItem {
    ZARVO_THING_CLASS(TLightSource)
};

// An item with a flame whose strength follows its remaining burn time. The
// burn time is its Wisdom value, so it travels with the thing record.
class TBurningLightSource : public TLightSource {
    ZARVO_THING_CLASS(TBurningLightSource)
public:
    // Removes the flame from the light list and frees it.
    ~TBurningLightSource() override;

    void InitDefaults() override;
    // Joins the map's object list and effect list.
    void AttachToMap() override;
    // Pass 3 (effects): the flame, made on first use; any other pass: the
    // item's model.
    void Render(std::int32_t pass) override;
    void Tick() override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    void StateChanged() override;
    // The model's sphere grown by the flame's reach; false until the flame
    // exists and the lights were chosen again for it (its first draw does
    // both, and its light may show where the item cannot be seen).
    bool DrawnSphere(vn3d::TVector3& centre, float& radius) override;

    // The flame's level for a burn time: 0 -> 0, 1-3 -> 1, 4-8 -> 2, 9-12 ->
    // 3, 13-16 -> 4, 17 -> 5, 18 -> 6; -1 for other burn times (the level
    // stays as it was).
    static std::int32_t FlameLevelOfBurnTime(std::int32_t burnTime);
    // Makes the flame (once), in the map's light list, with its level from
    // the item's Strength and then from the burn time.
    TFlame* EnsureFlame();
    // Sets the flame's level from the burn time (nothing for times that
    // give no level).
    void UpdateFlameLevel();
    std::int32_t BurnTime() const { return Wisdom; }

    std::uint8_t RefreshLights = 1;
    // Owned by the light list; the list tells the item when it frees it.
    TFlame* Flame = nullptr;
};

class TCampFire : public TBurningLightSource {
    ZARVO_THING_CLASS(TCampFire)
};

class TTorch : public TBurningLightSource {
    ZARVO_THING_CLASS(TTorch)
public:
    // A carried torch keeps its flame at its own position every tick.
    void Tick() override;
};

// ============================================================================
// Unit start-up
// ============================================================================

// The map-created hook: the light list with the sun (the current light),
// the ambient light, the sky and the atmospheric fade.
void AttachLighting(TWorld* map);
// Registers TFlame and chains AttachLighting into the map-created hook.
void InitWorldLighting();
// Registers the burning light sources: TCampFire and TTorch.
void InitLightSources();

}  // namespace zarvo
