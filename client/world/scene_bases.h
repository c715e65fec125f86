#pragma once
// Abstract bases of the per-map scene objects that the scene, lighting and
// weather units implement: the axis gizmos, the camera, the path marker, the
// flags, the lights and their list, the weather environment and the
// initiative list. A map holds them in its slots; the world core calls them
// only when the slot is filled.

#include <cstdint>
#include <memory>

#include "client/world/thing.h"
#include "client/world/thing_list.h"

namespace zarvo {

// A draggable axis of the map.
class TBaseAxis : public Thing {
public:
    // The axis vector; group moves go along it.
    vn3d::TVector3 Direction;
};

class TBaseCamera : public Thing {
public:
    /* 34 */ virtual Thing* GetFollowed() = 0;
    /* 35 */ virtual void SetFieldOfView(float degrees) = 0;
    /* 36 */ virtual void Follow(Thing* thing) = 0;
    /* 37 */ virtual void SetZoomLevel(std::int32_t level) = 0;
    /* 38 */ virtual void ApplyProjection(bool reset) = 0;
    /* 39 */ virtual void ApplyViewTranslation() = 0;
    /* 40 */ virtual void SetPickMatrix() = 0;
    /* 41 */ virtual void BeginSelection(std::int32_t bufferSize, std::uint32_t* buffer) = 0;
    /* 42 */ virtual void EaseToTarget() = 0;
    // 2 when the point is visible, else 0.
    /* 43 */ virtual std::int32_t PointVisible(const vn3d::TVector3& point) = 0;
    /* 44 */ virtual std::int32_t GroundPointVisible(float x, float z) = 0;
    /* 45 */ virtual void UpdateFrustum() = 0;
    /* 46 */ virtual void ZoomIn() = 0;
    /* 47 */ virtual void ZoomOut() = 0;

    // 1..17.
    std::int32_t ZoomLevel = 0;
    // Vertical, degrees.
    float FieldOfView = 0;
    // World units from the view centre, before terrain clipping.
    float EyeDistance = 0;
};

// The markers that show a creature's path.
class TBasePathNode : public Thing {
public:
    /* 34 */ virtual Thing* GetMobile() = 0;
    // Shows the creature's path, or nothing for nullptr.
    /* 35 */ virtual void ShowPath(Thing* creature) = 0;

    // 0 for the first node.
    std::int32_t WaypointIndex = 0;
};

class TBaseFlag : public TMobile {
public:
    // A free cell near the flag (the generic flag: near the camera).
    /* 34 */ virtual TGridCell FindFreeCell() = 0;
};

// Flags of TBaseLight::LightFlags.
inline constexpr std::int32_t kLightSun = 3;
inline constexpr std::int32_t kLightFlame = 16;

class TBaseLight : public Thing {
public:
    /* 34 */ virtual void SetLevel(std::int32_t level) = 0;
    // Sets the GL light for this frame.
    /* 35 */ virtual void Apply() = 0;

    std::int32_t Level = 0;
    float CurrentColour[4] = {0, 0, 0, 0};
    // 0 none; 3 or 4 for flames the camera chose.
    std::int32_t GLLight = 0;
    std::int32_t LightFlags = 0;
    float TargetColour[4] = {0, 0, 0, 0};
};

// The map's lights, and the switches of the GL lighting and texturing
// state that all drawing goes through.
class TBaseLightList : public TThingList {
public:
    /* 2 */ virtual void DisableLight2() = 0;
    /* 3 */ virtual void DisableLighting() = 0;
    /* 4 */ virtual void Reserved4() {}
    /* 5 */ virtual void DisableTexturing() = 0;
    /* 6 */ virtual void EnableLight2() = 0;
    /* 7 */ virtual void EnableLighting() = 0;
    /* 8 */ virtual void Reserved8() {}
    /* 9 */ virtual void EnableTexturing() = 0;

    // The light applied each frame (the sun after creation).
    TBaseLight* CurrentLight = nullptr;
    TBaseLight* Sun = nullptr;
    TBaseLight* Ambient = nullptr;
    TBaseLight* Sky = nullptr;
    TBaseLight* Fade = nullptr;
};

// The weather of a map: the effect things and the two weather effects.
class TBaseWorldEnvironment {
public:
    virtual ~TBaseWorldEnvironment() = default;

    TThingList Effects;
    TWorld* Map = nullptr;
    Thing* Rain = nullptr;
    Thing* Snow = nullptr;
};

// The creatures in initiative order (not owned).
class TBaseInitiativeList : public TThingList {
public:
    // Answers the creature's index, or -1.
    /* 2  */ virtual std::int32_t Add(Thing* creature) = 0;
    // mode 3: a turn begins, 5: a turn ends.
    /* 3  */ virtual void ExpireModifiers(Thing* creature, std::int32_t mode) = 0;
    /* 4  */ virtual void Clear() = 0;
    /* 5  */ virtual void Remove(std::int32_t index) = 0;
    /* 6  */ virtual void BeginTurn(std::int32_t index, bool full) = 0;
    /* 7  */ virtual void SyncCurrentFromSelected() = 0;
    /* 8  */ virtual void SelectCurrent() = 0;
    /* 9  */ virtual void ActAll() = 0;
    /* 10 */ virtual bool IsCurrent(Thing* creature) = 0;
    /* 11 */ virtual void NextTurn() = 0;
    /* 12 */ virtual void PreviousTurn() = 0;
    /* 13 */ virtual void Sort() = 0;

    // The entry whose turn it is; -1 none.
    std::int32_t CurrentIndex = 0;
    std::int32_t Round = 1;
    // The entries that take turns, in list order.
    TThingList TurnTakers;
    TWorld* OwnerMap = nullptr;
};

}  // namespace zarvo
