#pragma once
// TCompassPanel: a compass rose in the top right corner of the 3D view
// that fades in while the player drags to turn the camera and always
// points along the camera's heading. It fades in within 20 frames of a
// turn, holds there while the turn goes on and fades out over 41 frames
// after it ends; at rest it is not drawn at all. Every map has one, made by
// the map-created hook of this unit and reached through the map's panels.
//
// Threads: drawn on the render thread under the world lock; the fade level
// is the render thread's own.

#include <cstdint>

#include "client/field/zpanel.h"

namespace zarvo {

class TWorld;

// The rose, loaded from the program's "images\<name>.bmp".
inline constexpr const char* kCompassTexture = "Compass_Main";

class TCompassPanel : public TZPanel {
    ZARVO_THING_CLASS(TCompassPanel)
public:
    // 0.2 x 0.2 at (0.8, 0.8).
    void Create() override;
    // One frame of the fade, then the rose turned by the camera's heading
    // with the fade as its alpha. The picking pass draws nothing: the rose
    // never takes a click from the world behind it.
    void DrawSelf(bool picking) override;
    // The compass does nothing when clicked.
    void Click() override {}

    // One frame of the fade: down by 5 (to 0 at the least); while turning
    // up by 10 below 200, then by 5 below 250.
    static std::uint8_t NextFade(std::uint8_t fade, bool turning);
    // The rose's pixel callback: dark pixels transparent, grey pixels
    // translucent by their brightness, coloured pixels (nearly) opaque.
    static void MakeAlpha(vn3d::TTextureClass* texture, std::uint8_t* pixels, std::int32_t count);

    // 0 (not drawn) to 255: the alpha of the rose.
    std::uint8_t Fade = 0;
    vn3d::TTextureClass* Texture = nullptr;
};

// Whether the player is turning the map's camera: a field that shows the
// map is in a right-button drag that has turned the view.
bool CameraTurning(const TWorld* map);

// The map-created hook of the compass: the hook it replaced first, then the
// map's compass (every map, the root's default world too).
void AttachCompass(TWorld* map);
// Chains AttachCompass onto the map-created hook; call once, on the
// uCompassPanel line of the start-up.
void InitCompassPanel();

}  // namespace zarvo
