#pragma once
// Switches of the GL lighting and texturing state for world drawing. They
// go through the map's light list, which routes them through the engine's
// drawing-state cache; a map without a light list yet uses the cache
// directly, so drawing works the same before the lighting unit is there.
// Render thread only.

namespace zarvo {

class TWorld;

void WorldLighting(TWorld* map, bool on);
void WorldTexturing(TWorld* map, bool on);
// The hover light (GL light 2); nothing without a light list.
void WorldHoverLight(TWorld* map, bool on);

}  // namespace zarvo
