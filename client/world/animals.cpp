// Ambient animals: the home point and grid of TAnimal, its record block,
// and the water point of TAquatic.
#include "client/world/animals.h"

#include <algorithm>

#include "client/world/terrain_bases.h"
#include "client/world/world_map.h"
#include "platform/binary_io.h"

namespace zarvo {

namespace {

// Null for a null thing, a thing outside a world or a world without terrain, so callers test only
// this result.
TBaseTerrain* TerrainOf(const Thing* thing) {
    TWorld* map = thing ? thing->GetWorld() : nullptr;
    return map ? map->Terrain.get() : nullptr;
}

// The grid whose region list holds the region; nothing when none does.
TBaseMap* GridOfRegion(TBaseTerrain& terrain, const TBaseTerrainRegion* region) {
    // Regions are matched by address, so an equal copy of a region finds no grid.
    if (!region || !terrain.Maps) return nullptr;
    for (TBaseMap* grid : terrain.Maps->Items) {
        if (!grid || !grid->Regions) continue;
        for (const TBaseTerrainRegion* candidate : grid->Regions->Items)
            if (candidate == region) return grid;
    }
    return nullptr;
}

}  // namespace

// The cast is unchecked: call this only for an event whose Other points to a TMapShiftRecord.
const TMapShiftRecord* MapShiftOf(const TEventSender& sender) {
    return static_cast<const TMapShiftRecord*>(sender.Other);
}

TBaseMap* TerrainGridAt(const Thing* thing, std::int32_t index) {
    TBaseTerrain* terrain = TerrainOf(thing);
    if (!terrain || !terrain->Maps) return nullptr;
    return terrain->Maps->Get(index);
}

// The inverse of TerrainGridAt, with -1 for a null or unlisted grid. Records store this position,
// so the order of the grids must be the same at save and load.
std::int32_t TerrainGridIndex(const Thing* thing, const TBaseMap* grid) {
    TBaseTerrain* terrain = TerrainOf(thing);
    if (!grid || !terrain || !terrain->Maps) return -1;
    const auto& grids = terrain->Maps->Items;
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (grids[i] == grid) return static_cast<std::int32_t>(i);
    return -1;
}

// ============================================================================
// TAnimal
// ============================================================================

void TAnimal::InitDefaults() {
    TBaseAnimal::InitDefaults();
    // Makes the first AfterPlacement take the home from where the animal stands.
    HomePending = 1;
}

std::int32_t TAnimal::RecordSize(std::int32_t version) { return TBaseAnimal::RecordSize(version) + kBlockSize; }

void TAnimal::AfterPlacement() {
    TBaseAnimal::AfterPlacement();
    // Later placements leave the home alone, whether it came from the first placement or from a
    // record.
    if (!HomePending) return;
    HomePoint = Position;
    HomeGrid = nullptr;
    if (TBaseTerrain* terrain = TerrainOf(this)) {
        const TGridCell cell = GetGridCell();
        // Stays null when no grid lists the region under the animal; SaveToRecord then writes -1.
        HomeGrid = GridOfRegion(*terrain, terrain->FindRegionAt(cell.Column, cell.Row));
    }
    HomePending = 0;
}

bool TAnimal::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                             std::int32_t version) {
    if (!TBaseAnimal::LoadFromRecord(record, context, version)) return false;
    // This class's block follows the base's: with a base size of 100, the home x is at 104 and the
    // grid index at 116.
    platform::BinaryReader in(record.subspan(static_cast<std::size_t>(TBaseAnimal::RecordSize(version))));
    in.skip(4);
    vn3d::TVector3 home;
    home.x = in.f32();
    home.y = in.f32();
    home.z = in.f32();
    const std::int32_t gridIndex = in.i32();
    // The block is read into locals first, so a short one leaves the home fields unchanged, though
    // the base part is already loaded.
    if (!in.ok()) return false;
    HomePoint = home;
    TBaseMap* grid = TerrainGridAt(this, gridIndex);
    // An index that yields no grid falls back to the first one.
    HomeGrid = grid ? grid : TerrainGridAt(this, 0);
    // Keeps a following AfterPlacement from replacing the loaded home.
    HomePending = 0;
    return true;
}

bool TAnimal::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) {
    if (!TBaseAnimal::SaveToRecord(record, context, version)) return false;
    platform::BinaryWriter out;
    // The first four bytes stay as the caller filled them.
    out.zeros(4);
    out.f32(HomePoint.x);
    out.f32(HomePoint.y);
    out.f32(HomePoint.z);
    out.i32(TerrainGridIndex(this, HomeGrid));
    // The writer holds 20 bytes; the last 16 go to offset + 4, past the four left untouched.
    const std::size_t offset = static_cast<std::size_t>(TBaseAnimal::RecordSize(version));
    // RecordSize was checked by the base save, so the block fits.
    std::copy(out.data().begin() + 4, out.data().end(), record.begin() + static_cast<std::ptrdiff_t>(offset + 4));
    return true;
}

// ============================================================================
// TAquatic
// ============================================================================

void TAquatic::AfterPlacement() {
    TAnimal::AfterPlacement();
    // Set again at each placement, unlike the home, so a moved animal gets a new water point.
    WaterPending = 1;
}

void TAquatic::Tick() {
    // Runs before the base tick, so the point is the position held before that tick's own work.
    if (WaterPending) {
        WaterX = Position.x;
        WaterZ = Position.z;
        WaterPending = 0;
    }
    TAnimal::Tick();
}

}  // namespace zarvo
