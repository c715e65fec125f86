#pragma once
// Wildlife: fish that swim in circles around a centre and butterflies that
// cross their home terrain grid at a wandering height, flapping all the
// while. The unit registers TPondFish, TFish and TButterfly01 so the game
// host's things can be created by name.
//
// Record block of TFish (24 bytes after the TAnimal block, every version):
//    0 Angle   4 CentreX   8 CentreY   12 CentreZ   16 Radius (floats)
//   20 Direction (int32)
//
// Threads: Tick runs on the field's motion thread (under the world lock,
// through the map's step); events come from whoever sends them.

#include <cstdint>
#include <span>

#include "client/world/animals.h"

namespace zarvo {

// The models of the pond fish and the butterfly, and the butterfly's
// endless animation.
inline constexpr const char* kPondFishModelFile = "Fish01.CGM";
inline constexpr const char* kButterflyModelFile = "Butterfly01.cgm";
inline constexpr const char* kButterflyFlapAnimation = "Flap";

class TFish : public TAquatic {
    ZARVO_THING_CLASS(TFish)
public:
    static constexpr std::int32_t kBlockSize = 24;

    std::int32_t RecordSize(std::int32_t version) override;
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) override;
    // After the aquatic tick, while the fish is not moving: the angle moves
    // on by 0.05 radians in its direction (back to 0 past a whole turn), the
    // move target goes to the circle's point at that angle (its radius
    // scaled by a random 0.01, 0.05 or 0.08) and the fish faces the angle.
    void Tick() override;
    // Event 23 moves the centre by the map's shift.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    // The move target at the current angle for a scale of the radius.
    void AimAtCircle(float factor);

    // Radians.
    float Angle = 0;
    float CentreX = 0;
    // Carried by the record; the movement does not use it.
    float CentreY = 0;
    float CentreZ = 0;
    float Radius = 0;
    // +1 or -1.
    std::int32_t Direction = 1;
};

class TPondFish : public TFish {
    ZARVO_THING_CLASS(TPondFish)
public:
    // Its model, a slow step, a random angle and direction, at
    // height 0.1 without sinking to the ground.
    void InitDefaults() override;
};

class TButterfly01 : public TInsect {
    ZARVO_THING_CLASS(TButterfly01)
public:
    // Its model, a slow step, at height 0.5 without sinking.
    void InitDefaults() override;
    // The animal placement; a butterfly with a model flaps for ever.
    void AfterPlacement() override;
    // After the base tick: the climb rate changes now and then and keeps
    // the butterfly between 0.1 and 1.0 above the ground, and a butterfly
    // that stopped starts a new crossing of its home grid from the high
    // column edge to the low one.
    void Tick() override;
    // Event 23 moves the move target by the map's shift.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    // Height change per tick.
    float ClimbRate = 0;
};

// Registers TPondFish, TFish and TButterfly01. Call once at start-up, after
// the world core.
void InitWildlifeUnit();

}  // namespace zarvo
