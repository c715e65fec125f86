#pragma once
// The editor's overlays of the skin modifier, drawn with OpenGL: the shown
// bone's influences as coloured points and its envelope as two circles
// joined by two lines. GL thread only; every switch of lighting and
// texturing goes through the drawing-state cache.
//
// Defined in vn3d_engine_gl; engine start-up installs them into the skin
// modifier's drawer slots.

#include "engine/modifier_skin.h"

namespace vn3d {

// Installs the two functions below as SkinOverlayDrawer and
// BoneEnvelopeDrawer.
void InstallModifierOverlays();

// Points at the front-buffer positions of the shown bone's influences: red
// above weight 0.9, yellow above 0.5, else blue; point size 4.
void DrawSkinOverlay(const TSkinModifierObject& skin);
// After-draw callback of the shown bone's element (data: the skin), run in
// the parent's space: a circle of radius 1 around the parent's origin, one
// of radius 2 around the bone's origin, and the two lines between them.
void DrawBoneEnvelope(void* data, TElementRecord* element);

}  // namespace vn3d
