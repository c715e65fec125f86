#pragma once
// Weather: rain and snow, particle effects drawn around the camera. Every
// map owns one weather environment with one rain effect and one snow effect.
// The map's weather kind (0 none, 1 rain, 2 snow) decides which effect keeps
// respawning its particles; the map's weather value decides how many
// particles are active.
//
// The effects are things owned by the environment: they carry the map as
// their owner map but stand in no thing array. The map draws the visible
// ones after its things (TWorld::Render). Event 14 (weather start) respawns
// an effect and shows it; an effect hides itself once none of its particles
// is active; event 15 (stop) is ignored, so particles already falling fall
// on without respawning.
//
// Threads: Render runs on the render thread, which is the only one that
// changes the particles; the events arrive under the world lock.

#include <array>
#include <cstdint>

#include "client/world/scene_bases.h"
#include "client/world/thing.h"

namespace vn3d {
class TTextureClass;
}

namespace zarvo {

// The snow flakes' picture strip, loaded from the program's
// "images\<name>.bmp".
inline constexpr const char* kSnowFlakeTexture = "zv_SnowFlake";

inline constexpr std::int32_t kWeatherNone = 0;
inline constexpr std::int32_t kWeatherRain = 1;
inline constexpr std::int32_t kWeatherSnow = 2;

// One rain drop or snow flake. x and z are relative to the camera, y is
// absolute.
struct TWeatherParticle {
    std::uint8_t Active = 0;
    float X = 0;
    float Y = 0;
    float Z = 0;
    // Snow: 1 a point, 3, 4 or 5 a textured flake of that scale.
    float Size = 1;
    // Fall per frame.
    float Speed = 0;
    // Snow: the flake picture (1..9) and its texture u range.
    std::int32_t Column = 0;
    float U0 = 0;
    float U1 = 0;
};

// The index of the last active particle for a weather kind and value: rain
// 0 -> 50, 1 -> 99, 2 and 3 -> 199; snow 4 -> 50, 5 -> 99, 6 -> 199; any
// other value 99 (particle i is active when i <= the limit).
std::int32_t WeatherParticleLimit(std::int32_t kind, std::int32_t value);

// The corners of a textured snow flake: a square of half side 0.02 x size
// around its centre c, turned by angle degrees about the vertical axis
// through c, in the order (u0, 0), (u1, 0), (u1, 1), (u0, 1).
std::array<vn3d::TVector3, 4> SnowFlakeCorners(const vn3d::TVector3& centre, float size, float angleDegrees);

// What rain and snow share: the particles, their respawn and the events.
class TWeatherEffect : public Thing {
public:
    static constexpr int kParticleCount = 200;

    // Event 14: respawns every particle, then shows the effect.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // Refills particle i when the map's weather kind is this effect's kind;
    // otherwise nothing changes.
    void Respawn(int index);
    // The weather kind the effect belongs to.
    virtual std::int32_t EffectKind() const = 0;
    // Particles fall anywhere around the camera.
    bool DrawnSphere(vn3d::TVector3&, float&) override { return false; }
    int ActiveCount() const;

    std::array<TWeatherParticle, kParticleCount> Particles{};

protected:
    // The kind-specific part of a respawn (speed, size, picture).
    virtual void RespawnDetails(TWeatherParticle& particle) = 0;
    // The camera's position (the origin without a camera).
    vn3d::TVector3 CameraPosition() const;
};

class TRain : public TWeatherEffect {
    ZARVO_THING_CLASS(TRain)
public:
    std::int32_t EffectKind() const override { return kWeatherRain; }
    // Every active drop is a short line; drops fall faster every frame.
    void Render(std::int32_t pass) override;

protected:
    void RespawnDetails(TWeatherParticle& particle) override;
};

class TSnow : public TWeatherEffect {
    ZARVO_THING_CLASS(TSnow)
public:
    std::int32_t EffectKind() const override { return kWeatherSnow; }
    // Small flakes are points, the others textured squares facing the
    // viewer; flakes fall at a steady speed.
    void Render(std::int32_t pass) override;

    // The flake picture (in the map's texture table), made on first draw.
    vn3d::TTextureClass* Texture = nullptr;

protected:
    void RespawnDetails(TWeatherParticle& particle) override;
};

// The weather of a map: it makes, holds and frees the rain and snow
// effects, both hidden at first.
class TWorldEnvironment : public TBaseWorldEnvironment {
public:
    explicit TWorldEnvironment(TWorld* map);
    ~TWorldEnvironment() override;
};

// The map-created hook: stores a new weather environment in the map.
void AttachWeather(TWorld* map);
// Chains AttachWeather into the map-created hook.
void InitWeatherEffects();

}  // namespace zarvo
