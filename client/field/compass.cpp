/*
 * Draws a rose turned against the camera's heading, visible only during a camera turn and the fade
 * after it. Each draw that is not a picking pass asks CameraTurning, moves Fade one step and uses
 * it as the alpha, so the fade's speed follows the frame rate. The texture is fetched on the first
 * draw that gets past the fade check, with MakeAlpha as its pixel callback.
 */
#include "client/field/compass.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "client/field/field.h"
#include "client/world/root.h"
#include "client/world/scene_bases.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/textures.h"

namespace zarvo {

namespace {

TWorldProc previousWorldCreated = nullptr;

// The rose's picture lies turned on the panel, as the message box's does.
std::array<TFanVertex, 5> RoseRim(float w, float h) {
    // The fifth corner repeats the first to close the fan.
    return {{{-w, h, 1.0f, 0.0f}, {w, h, 1.0f, 1.0f}, {w, -h, 0.0f, 1.0f}, {-w, -h, 0.0f, 0.0f}, {-w, h, 1.0f, 0.0f}}};
}

}  // namespace

void TCompassPanel::Create() {
    TZPanel::Create();
    ViewWidth = 0.2f;
    ViewHeight = 0.2f;
    SetX(0.8f);
    SetY(0.8f);
}

// The 5 comes off first, so a turning frame below 200 gains 10 net: 0 gives 15, then 25, up to
// 205. From there 205 falls to 200, misses the first step and gets its 5 back, so it holds.
std::uint8_t TCompassPanel::NextFade(std::uint8_t fade, bool turning) {
    int level = fade > 5 ? fade - 5 : 0;
    if (turning) {
        if (level < 200) level += 10;
        if (level < 250) level += 5;
    }
    return static_cast<std::uint8_t>(level);
}

void TCompassPanel::MakeAlpha(vn3d::TTextureClass*, std::uint8_t* pixels, std::int32_t count) {
    if (!pixels) return;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(i) * 4;
        const int r = p[0];
        const int g = p[1];
        const int b = p[2];
        const int average = static_cast<int>(std::nearbyint(static_cast<double>(r + g + b) / 3.0));
        const int spread = (std::abs(r - g) + std::abs(g - b) + std::abs(b - r)) / 3;
        int value = average;
        int alpha = 255;
        // The grey test further down overrides this choice: grey 15 is doubled to 30 and ends at
        // alpha 15, while the coloured (40, 10, 10), average 20, keeps 192.
        if (average < 6) {
            alpha = 0;
        } else if (average < 21) {
            alpha = 192;
            value = 2 * average;
        }
        // Grey: translucent by brightness.
        if (spread < 6) alpha = value / 2;
        p[3] = static_cast<std::uint8_t>(alpha);
    }
}

void TCompassPanel::DrawSelf(bool picking) {
    if (picking) return;
    TWorld* map = GetWorld();
    const bool turning = CameraTurning(map);
    if (!turning && Fade == 0) return;
    Fade = NextFade(Fade, turning);

    if (!Texture) {
        TPanelTextureSetup setup;
        setup.PixelCallback = &TCompassPanel::MakeAlpha;
        Texture = FindOrLoadPanelTexture(map, kCompassTexture, setup);
    }
    const float yaw = map && map->Camera ? map->Camera->Heading : 0.0f;
    const std::array<TFanVertex, 5> rim = RoseRim(ViewWidth, ViewHeight);
    glRotatef(-yaw, 0.0f, 0.0f, 1.0f);
    glColor4ub(255, 255, 255, Fade);
    DrawTexturedFan(map, Texture, rim);
    // Colour and rotation are put back by hand, so later drawing is neither tinted nor turned.
    glColor4ub(255, 255, 255, 255);
    glRotatef(yaw, 0.0f, 0.0f, 1.0f);
}

bool CameraTurning(const TWorld* map) {
    if (!map) return false;
    for (int i = 0; i < FieldList.Count(); ++i) {
        TField* field = FieldList.Get(i);
        if (field && field->ViewedWorld.load() == map && field->Rotating.load() && field->Rotated.load()) return true;
    }
    return false;
}

void AttachCompass(TWorld* map) {
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uCompassPanel");
    map->AddThing(NewPanel<TCompassPanel>(map));
}

void InitCompassPanel() {
    // Chaining the current hook again would make AttachCompass its own predecessor and let it call
    // itself without end.
    if (OnWorldCreated != &AttachCompass) previousWorldCreated = ChainWorldCreated(&AttachCompass);
}

}  // namespace zarvo
