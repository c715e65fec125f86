#pragma once
// The scene-object unit (uSceneObjects): the per-map scene objects and the
// registration of the scene classes.
//
// InitSceneObjects (once, after InitWorldCore, on its line of the client's
// start-up) chains AttachSceneObjects onto the map-created hook and a
// handler onto the thing-unlinked hook, registers TNote, TPrivateNote,
// TFlag and TFlagP with the root's class registry and gives the root its
// null object (kept in TRoot::OwnedThings, freed with the root).
//
// AttachSceneObjects (every new map, after the hooks chained before it):
// the initiative list, the camera, the generic flag, the x, y and z axis
// gizmos and the first path marker, in this order.

namespace zarvo {

class TWorld;

void InitSceneObjects();
void AttachSceneObjects(TWorld* map);

}  // namespace zarvo
