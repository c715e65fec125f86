/*
 * Sends each lighting, texturing or hover light switch to the map's light list when there is one.
 * Without a map or list, lighting and texturing fall back to the engine's own state functions,
 * while the hover light call does nothing.
 */
#include "client/world/world_gl_state.h"

#include "client/world/world_map.h"
#include "engine/gl_state.h"

namespace zarvo {

void WorldLighting(TWorld* map, bool on) {
    if (map && map->LightList) {
        if (on)
            map->LightList->EnableLighting();
        else
            map->LightList->DisableLighting();
        return;
    }
    vn3d::SetGLLighting(on);
}

void WorldTexturing(TWorld* map, bool on) {
    if (map && map->LightList) {
        if (on)
            map->LightList->EnableTexturing();
        else
            map->LightList->DisableTexturing();
        return;
    }
    vn3d::SetGLTexturing(on);
}

void WorldHoverLight(TWorld* map, bool on) {
    if (!map || !map->LightList) return;
    if (on)
        map->LightList->EnableLight2();
    else
        map->LightList->DisableLight2();
}

}  // namespace zarvo
