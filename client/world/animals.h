#pragma once
// Ambient animals: things of kind 3 that live near a home point on one level
// of the terrain. TAnimal remembers where it was first placed and on which
// terrain grid; TInsect and TAquatic are the bases of the concrete wildlife
// (butterflies, fish; wildlife.h), which use the home point, the grid and
// the water point for their movement. Animals are not living creatures: no
// attacks, modifiers or sheet fields.
//
// Record block of TAnimal (20 bytes after the Thing block, every version):
//    0 not written   4 home x   8 home y   12 home z
//   16 index of the home grid in the terrain's grid list, -1 when not there
// TInsect and TAquatic append nothing.

#include <cstdint>
#include <span>

#include "client/world/thing.h"

namespace zarvo {

class TBaseMap;

// Event 23: the map was shifted. The event's sender carries (as Other) a
// record whose fourth and fifth floats are the shift in x and z.
inline constexpr std::int32_t evMapShifted = 23;
struct TMapShiftRecord {
    float Unused[3] = {0, 0, 0};
    float ShiftX = 0;
    float ShiftZ = 0;
};
// The shift an event 23 carries; nullptr when the sender holds no record.
const TMapShiftRecord* MapShiftOf(const TEventSender& sender);

// The grid of the thing's map terrain at an index of the terrain's grid
// list, or nothing; and the index of a grid there, -1 when it is not one
// of them (or there is no terrain).
TBaseMap* TerrainGridAt(const Thing* thing, std::int32_t index);
std::int32_t TerrainGridIndex(const Thing* thing, const TBaseMap* grid);

class TAnimal : public TBaseAnimal {
    ZARVO_THING_CLASS(TAnimal)
public:
    static constexpr std::int32_t kBlockSize = 20;

    // Kind 3 (the base defaults), then the home point is still to be taken.
    void InitDefaults() override;
    std::int32_t RecordSize(std::int32_t version) override;
    // The base placement; the first placement takes the home point and the
    // grid of the terrain region holding the thing's cell (none outside
    // every region).
    void AfterPlacement() override;
    // The home grid comes back by its index; an index of -1 or past the
    // grids gives the first grid.
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) override;

    // 1 until the home point is taken by placement or read from a record.
    std::uint8_t HomePending = 0;
};

class TInsect : public TAnimal {
    ZARVO_THING_CLASS(TInsect)
};

class TAquatic : public TAnimal {
    ZARVO_THING_CLASS(TAquatic)
public:
    // The animal placement, then the water point is taken at the next tick.
    void AfterPlacement() override;
    // Takes the water point where the animal stands when one is pending,
    // then the base tick.
    void Tick() override;

    std::uint8_t WaterPending = 0;
    float WaterX = 0;
    float WaterZ = 0;
};

}  // namespace zarvo
