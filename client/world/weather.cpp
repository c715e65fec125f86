// Weather: the particles of rain and snow, their respawn and drawing, and
// the weather environment of each map.
#include "client/world/weather.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>
#include <string>

#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/system_services.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// Particles below this height start again.
constexpr float kGround = -1.0f;
// Speeds are heights per drawn frame, not per second, so the fall follows the frame rate. A drop
// from the greatest height, 4, needs about 57 frames to pass -1; a flake at 0.005 needs about
// 1000.
constexpr float kRainSpeed = 0.02f;
constexpr float kRainAcceleration = 0.0025f;
constexpr float kRainDropLength = 0.01f;
constexpr float kSnowSpeed = 0.005f;
constexpr float kFlakeHalfSidePerSize = 0.02f;

}  // namespace

std::int32_t WeatherParticleLimit(std::int32_t kind, std::int32_t value) {
    if (kind == kWeatherRain) {
        switch (value) {
            case 0: return 50;
            case 1: return 99;
            case 2:
            case 3: return 199;
            default: return 99;
        }
    }
    switch (value) {
        case 4: return 50;
        case 5: return 99;
        case 6: return 199;
        default: return 99;
    }
}

std::array<vn3d::TVector3, 4> SnowFlakeCorners(const vn3d::TVector3& centre, float size, float angleDegrees) {
    const float h = kFlakeHalfSidePerSize * size;
    const double a = static_cast<double>(angleDegrees) * std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(a));
    const float s = static_cast<float>(std::sin(a));
    // A rotation about y takes (x, 0) to (x cos a, -x sin a).
    auto corner = [&](float dx, float dy) {
        // Only x and z turn; dy is added unchanged. With size 3, h is 0.06, and at 90 degrees the
        // corner (-h, h) lands at centre.x, centre.y + 0.06, centre.z + 0.06.
        return vn3d::TVector3{centre.x + dx * c, centre.y + dy, centre.z - dx * s};
    };
    return {corner(-h, h), corner(h, h), corner(h, -h), corner(-h, -h)};
}

// ============================================================================
// TWeatherEffect
// ============================================================================

void TWeatherEffect::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    Thing::HandleEvent(id, param, sender);
    if (id != evEffectStart) return;
    // Respawning comes before showing, so the first frame starts from fresh particles. Under
    // another weather kind Respawn changes nothing; if no particle is active then, the next Render
    // hides the effect again.
    for (int i = 0; i < kParticleCount; ++i) Respawn(i);
    SetVisible(1);
}

void TWeatherEffect::Respawn(int index) {
    if (index < 0 || index >= kParticleCount) return;
    TWorld* map = GetWorld();
    if (!map || map->WeatherKind != EffectKind()) return;
    TWeatherParticle& particle = Particles[static_cast<std::size_t>(index)];
    // The limit is an index, hence <=: rain value 0 gives 50 and so 51 active drops, while 199
    // covers the whole array. It is read again at each respawn, so a lower weather value thins the
    // particles one by one as they land. Render skips inactive ones, so a higher value brings them
    // in through the start event.
    particle.Active = index <= WeatherParticleLimit(EffectKind(), map->WeatherValue) ? 1 : 0;
    particle.X = static_cast<float>((platform::RandomFloat() - 0.5) * 2.0);
    particle.Z = static_cast<float>((platform::RandomFloat() - 0.5) * 2.0);
    particle.Y = static_cast<float>(platform::RandomFloat() * 4.0);
    RespawnDetails(particle);
}

int TWeatherEffect::ActiveCount() const {
    int count = 0;
    for (const TWeatherParticle& particle : Particles) count += particle.Active ? 1 : 0;
    return count;
}

vn3d::TVector3 TWeatherEffect::CameraPosition() const {
    TWorld* map = GetWorld();
    return map && map->Camera ? map->Camera->Position : vn3d::TVector3{};
}

// ============================================================================
// Rain
// ============================================================================

void TRain::RespawnDetails(TWeatherParticle& particle) { particle.Speed = kRainSpeed; }

// Drawing also moves the drops: each call outside the pick pass is one step of the fall. The pick
// pass leaves before that, or picking would speed up the rain.
void TRain::Render(std::int32_t pass) {
    if (pass == passPick) return;
    TWorld* map = GetWorld();
    const vn3d::TVector3 camera = CameraPosition();
    WorldLighting(map, false);
    WorldTexturing(map, false);
    glColor3ub(119, 119, 255);
    int drawn = 0;
    glBegin(GL_LINES);
    for (int i = 0; i < kParticleCount; ++i) {
        TWeatherParticle& drop = Particles[static_cast<std::size_t>(i)];
        if (!drop.Active) continue;
        ++drawn;
        glVertex3f(camera.x + drop.X, drop.Y, camera.z + drop.Z);
        glVertex3f(camera.x + drop.X, drop.Y + kRainDropLength, camera.z + drop.Z);
        drop.Y -= drop.Speed;
        // Speed grows after the move: 0.02 on the first frame, 0.0225 on the second. Respawn sets
        // it back, and as it makes no GL calls it may run between glBegin and glEnd.
        drop.Speed += kRainAcceleration;
        if (drop.Y < kGround) Respawn(i);
    }
    glEnd();
    // Drops are counted before they respawn, so when the last one goes inactive the effect hides
    // one frame later.
    if (drawn == 0) SetVisible(0);
}

// ============================================================================
// Snow
// ============================================================================

void TSnow::RespawnDetails(TWeatherParticle& particle) {
    particle.Speed = kSnowSpeed;
    // Ten of the thirteen results give a point; 10, 11 and 12 give the three textured sizes.
    switch (platform::Random(13)) {
        case 10: particle.Size = 3; break;
        case 11: particle.Size = 4; break;
        case 12: particle.Size = 5; break;
        default: particle.Size = 1; break;
    }
    // Points keep whatever picture they had, since Render reads U0 and U1 only for the other
    // sizes. Column 3 gives the range 0.3 to 0.4.
    if (particle.Size > 1) {
        particle.Column = platform::Random(9) + 1;
        particle.U0 = static_cast<float>(particle.Column) * 0.1f;
        particle.U1 = particle.U0 + 0.1f;
    }
}

void TSnow::Render(std::int32_t pass) {
    if (pass == passPick) return;
    TWorld* map = GetWorld();
    if (!Texture && map && map->TextureTable) {
        const std::string name = kSnowFlakeTexture + std::to_string(platform::Random(10000));
        Texture = map->TextureTable->AddTexture(0, 0, platform::Cp1252ToUtf16(name));
        Texture->AlphaFromBrightness = 1;
        Texture->LoadTextureFile(ProgramFolder / "images" / (std::string(kSnowFlakeTexture) + ".bmp"));
    }
    const vn3d::TVector3 camera = CameraPosition();
    int drawn = 0;

    WorldLighting(map, false);
    WorldTexturing(map, false);
    glColor3ub(255, 255, 255);
    // Points and squares need separate loops: GL lets neither the primitive type nor the point
    // size change between glBegin and glEnd.
    glPointSize(3);
    glBegin(GL_POINTS);
    for (int i = 0; i < kParticleCount; ++i) {
        TWeatherParticle& flake = Particles[static_cast<std::size_t>(i)];
        if (!flake.Active || flake.Size != 1) continue;
        ++drawn;
        glVertex3f(camera.x + flake.X, flake.Y, camera.z + flake.Z);
        flake.Y -= flake.Speed;
        // A point may come back here as a textured flake; the second loop then draws and moves it
        // in the same frame. Counting it twice does no harm, as drawn is only compared with 0.
        if (flake.Y < kGround) Respawn(i);
    }
    glEnd();

    WorldTexturing(map, true);
    // Forget the cached binding: the flake texture is bound whatever the
    // cache believes.
    vn3d::LastBoundTexture = -1;
    if (Texture) Texture->Bind();
    vn3d::SetTextureMatrix(0, 0, 1, 1);
    // Each flake faces the viewer: its square is turned about its own
    // centre, not about the world's origin.
    const float heading = map && map->Camera ? map->Camera->Heading : 0.0f;
    glBegin(GL_QUADS);
    for (int i = 0; i < kParticleCount; ++i) {
        TWeatherParticle& flake = Particles[static_cast<std::size_t>(i)];
        if (!flake.Active || flake.Size == 1) continue;
        ++drawn;
        const vn3d::TVector3 centre{camera.x + flake.X, flake.Y, camera.z + flake.Z};
        const auto corners = SnowFlakeCorners(centre, flake.Size, 180.0f - heading);
        const float u[4] = {flake.U0, flake.U1, flake.U1, flake.U0};
        // The pairs follow the corner order of SnowFlakeCorners: the first two are the upper
        // corners, so v = 0 lies at the top.
        const float v[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            glTexCoord2f(u[k], v[k]);
            glVertex3f(corners[static_cast<std::size_t>(k)].x, corners[static_cast<std::size_t>(k)].y,
                       corners[static_cast<std::size_t>(k)].z);
        }
        flake.Y -= flake.Speed;
        if (flake.Y < kGround) Respawn(i);
    }
    glEnd();
    if (drawn == 0) SetVisible(0);
}

// ============================================================================
// Environment
// ============================================================================

namespace {

template <class T>
T* MakeEffect(TWorld* map, TThingList& effects) {
    T* effect = NewThing<T>();
    effect->SetOwnerMap(map);
    effect->SetVisible(0);
    effects.Append(effect);
    return effect;
}

TWorldProc PreviousWorldCreated = nullptr;

}  // namespace

TWorldEnvironment::TWorldEnvironment(TWorld* map) {
    Map = map;
    Rain = MakeEffect<TRain>(map, Effects);
    Snow = MakeEffect<TSnow>(map, Effects);
}

TWorldEnvironment::~TWorldEnvironment() {
    std::vector<Thing*> effects;
    // Emptying the list first means it holds no pointer to a deleted effect while the others are
    // freed.
    effects.swap(Effects.Items);
    Rain = nullptr;
    Snow = nullptr;
    for (Thing* effect : effects) delete effect;
}

void AttachWeather(TWorld* map) {
    // The earlier handler runs first, and for a null map too, so the check below does not cut the
    // chain.
    if (PreviousWorldCreated) PreviousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uWeatherEffects");
    auto environment = std::make_unique<TWorldEnvironment>(map);
    TWorldLockGuard lock(WorldLock());
    map->Environment = std::move(environment);
}

// Call once: a second call would overwrite PreviousWorldCreated.
void InitWeatherEffects() { PreviousWorldCreated = ChainWorldCreated(AttachWeather); }

}  // namespace zarvo
