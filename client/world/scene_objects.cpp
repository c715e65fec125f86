// The scene-object unit: start-up and the map-created hook.
#include "client/world/scene_objects.h"

#include "client/world/axis_markers.h"
#include "client/world/camera.h"
#include "client/world/initiative_list.h"
#include "client/world/root.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

namespace {

// The hooks this unit replaced; its handlers call them first.
TWorldProc previousWorldCreated = nullptr;
TThingUnlinkedProc previousThingUnlinked = nullptr;

// Runs when a thing is unlinked. The initiative list does not own its creatures, so it must drop
// the pointer here or it could keep one to a freed thing.
void ForgetUnlinkedThing(TWorld* map, Thing* thing) {
    if (previousThingUnlinked) previousThingUnlinked(map, thing);
    if (!map) return;
    if (auto* list = dynamic_cast<TInitiativeList*>(map->InitiativeList)) list->ForgetThing(thing);
}

}  // namespace

void AttachSceneObjects(TWorld* map) {
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uSceneObjects");

    auto* list = new TInitiativeList();
    list->OwnerMap = map;
    {
        // The swap happens under the world lock so that other holders of the lock never meet a
        // deleted list. The old list is deleted only if the map owned it, and the new one is
        // complete, OwnerMap included, before it is published.
        TWorldLockGuard lock(WorldLock());
        if (map->OwnsInitiativeList) delete map->InitiativeList;
        map->InitiativeList = list;
        map->OwnsInitiativeList = 1;
    }

    auto* camera = NewThing<TCamera>();
    map->Camera = camera;
    map->AddThing(camera);

    auto* flag = NewThing<TGenericFlag>();
    flag->SetOwnerMap(map);
    // The flag is held by its slot and given its map directly; unlike the camera, axes and marker,
    // it is not passed to AddThing.
    map->GenericFlag.reset(flag);

    TAxis* x = TAxis::Make("x", 0.1f, 0.0f, 0.0f, 255, 0, 0);
    TAxis* y = TAxis::Make("y", 0.0f, 0.15f, 0.0f, 0, 0, 255);
    TAxis* z = TAxis::Make("z", 0.0f, 0.0f, 0.1f, 0, 255, 0);
    map->AxisX = x;
    map->AddThing(x);
    map->AxisY = y;
    map->AddThing(y);
    map->AxisZ = z;
    map->AddThing(z);

    TPathNode* marker = TPathNode::Make(nullptr);
    map->PathMarker = marker;
    map->AddThing(marker);
}

void InitSceneObjects() {
    // Chained once: a second call would make the handler its own
    // predecessor.
    if (OnWorldCreated != &AttachSceneObjects) previousWorldCreated = ChainWorldCreated(&AttachSceneObjects);
    if (OnThingUnlinked != &ForgetUnlinkedThing) {
        // The old handler must be saved before the slot is overwritten, or this handler would call
        // itself without end.
        previousThingUnlinked = OnThingUnlinked;
        OnThingUnlinked = &ForgetUnlinkedThing;
    }
    // The hooks above work without the root, but registering classes needs it, so InitWorldCore
    // has to run first.
    if (!Root) return;
    for (const TThingClass* classRef :
         {&TNote::ClassRef(), &TPrivateNote::ClassRef(), &TFlag::ClassRef(), &TFlagP::ClassRef()})
        Root->RegisterClass(*classRef);
    // Keeps a single TNullObject among the root's things when called again. The return leaves the
    // whole function, so later steps must not be placed after this search.
    for (Thing* owned : Root->OwnedThings.Items)
        if (dynamic_cast<TNullObject*>(owned)) return;
    Root->OwnedThings.Append(NewThing<TNullObject>());
}

}  // namespace zarvo
