// Wildlife: fish circling a centre, butterflies crossing their home grid,
// their record block and the unit's class registration.
#include "client/world/wildlife.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/world/root.h"
#include "client/world/terrain_bases.h"
#include "client/world/world_map.h"
#include "platform/binary_io.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The slow step of small animals: a thirtieth of the normal one.
constexpr double kSmallStepScale = 1.0 / 30.0;

TBaseTerrain* TerrainOf(const Thing& thing) {
    TWorld* map = thing.GetWorld();
    return map ? map->Terrain.get() : nullptr;
}

// Cell centres; without a terrain the same formula the terrain uses.
float CellCentreX(TBaseTerrain* terrain, std::int32_t column) {
    return terrain ? terrain->GridToWorldX(column) : static_cast<float>(0.1 * column + 0.05);
}

float CellCentreZ(TBaseTerrain* terrain, std::int32_t row) {
    return terrain ? terrain->GridToWorldZ(row) : static_cast<float>(0.1 * row + 0.05);
}

}  // namespace

// ============================================================================
// Fish
// ============================================================================

std::int32_t TFish::RecordSize(std::int32_t version) { return TAquatic::RecordSize(version) + kBlockSize; }

bool TFish::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                           std::int32_t version) {
    if (!TAquatic::LoadFromRecord(record, context, version)) return false;
    platform::BinaryReader in(record.subspan(static_cast<std::size_t>(TAquatic::RecordSize(version))));
    const float angle = in.f32();
    const float centreX = in.f32();
    const float centreY = in.f32();
    const float centreZ = in.f32();
    const float radius = in.f32();
    const std::int32_t direction = in.i32();
    if (!in.ok()) return false;
    Angle = angle;
    CentreX = centreX;
    CentreY = centreY;
    CentreZ = centreZ;
    Radius = radius;
    Direction = direction;
    return true;
}

bool TFish::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) {
    if (!TAquatic::SaveToRecord(record, context, version)) return false;
    platform::BinaryWriter out;
    out.f32(Angle);
    out.f32(CentreX);
    out.f32(CentreY);
    out.f32(CentreZ);
    out.f32(Radius);
    out.i32(Direction);
    // RecordSize was checked by the base save, so the block fits.
    const std::size_t offset = static_cast<std::size_t>(TAquatic::RecordSize(version));
    std::copy(out.data().begin(), out.data().end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

void TFish::AimAtCircle(float factor) {
    MoveTarget.x = static_cast<float>(std::cos(static_cast<double>(Angle)) * Radius * factor + CentreX);
    MoveTarget.z = static_cast<float>(std::sin(static_cast<double>(Angle)) * Radius * factor + CentreZ);
}

void TFish::Tick() {
    TAquatic::Tick();
    if (Moving) return;
    const std::int32_t r = platform::Random(10);
    const float factor = r < 3 ? 0.01f : r == 9 ? 0.08f : 0.05f;
    Angle = static_cast<float>(Angle + Direction * 0.05);
    // One visible jump per revolution.
    if (std::fabs(static_cast<double>(Angle)) > kTwoPi) Angle = 0;
    AimAtCircle(factor);
    SetHeading(static_cast<float>(Angle * 360.0 / std::numbers::pi));
}

void TFish::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    if (id != evMapShifted) {
        TAquatic::HandleEvent(id, param, sender);
        return;
    }
    const TMapShiftRecord* shift = MapShiftOf(sender);
    if (!shift) return;
    CentreX += shift->ShiftX;
    CentreZ += shift->ShiftZ;
    AimAtCircle(0.05f);
}

void TPondFish::InitDefaults() {
    TFish::InitDefaults();
    ModelFile = kPondFishModelFile;
    StepFactor = static_cast<float>(StepFactor * kSmallStepScale);
    Angle = static_cast<float>(platform::RandomFloat() * 2.0 * std::numbers::pi);
    FallSpeed = 0;
    SetY(0.1f);
    Direction = platform::RandomFloat() > 0.5 ? -1 : 1;
}

// ============================================================================
// Butterflies
// ============================================================================

void TButterfly01::InitDefaults() {
    TInsect::InitDefaults();
    ModelFile = kButterflyModelFile;
    FallSpeed = 0;
    SetY(0.5f);
    StepFactor = static_cast<float>(StepFactor * kSmallStepScale);
}

void TButterfly01::AfterPlacement() {
    TInsect::AfterPlacement();
    if (!CurrentModel()) return;
    // The animation thread restarts the flapping whenever it ends.
    AlwaysAnimate = 1;
    PlayAnimationNamed(kButterflyFlapAnimation);
}

void TButterfly01::Tick() {
    TInsect::Tick();

    // 1. Now and then the climb changes: rarely from level flight, more
    // often from a climb or a descent.
    if ((ClimbRate == 0 && platform::Random(100) < 2) || platform::Random(100) < 10) {
        const std::int32_t r = platform::Random(10);
        ClimbRate = r < 2 ? 0.002f : r < 8 ? 0.0f : -0.002f;
    }

    // 2. Keep between 0.1 and 1.0 above the ground under it.
    TBaseTerrain* terrain = TerrainOf(*this);
    const TGridCell cell = GetGridCell();
    if (terrain && terrain->InsideAnyMap(cell.Column, cell.Row)) {
        if (const TTerrainCell* ground = terrain->CellAt(cell.Column, cell.Row)) {
            float h = ground->GroundLevel;
            if (ground->Lift > -1.0f) h += ground->Lift;
            if (Position.y > h + 1.0f) ClimbRate = -0.005f;
            if (Position.y < h + 0.1f) ClimbRate = 0.005f;
        }
    }

    // 3.
    Position.y += ClimbRate;

    // 4. A new crossing, from the high column edge to the low one, written
    // directly so that the move target is not dragged along.
    if (Moving) return;
    // A home grid is used only while it is still one of the terrain's.
    TBaseMap* grid = TerrainGridIndex(this, HomeGrid) >= 0 ? HomeGrid : nullptr;
    if (grid) {
        Position.x = CellCentreX(terrain, grid->MaxX());
        Position.z = CellCentreZ(terrain, grid->MinY() + platform::Random(grid->MaxY() - grid->MinY()));
        MoveTarget.x = CellCentreX(terrain, grid->MinX());
    } else {
        Position.x = CellCentreX(terrain, 128);
        Position.z = CellCentreZ(terrain, platform::Random(250) - 126);
        MoveTarget.x = CellCentreX(terrain, -128);
    }
    MoveTarget.z = Position.z;
}

void TButterfly01::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    if (id != evMapShifted) {
        TInsect::HandleEvent(id, param, sender);
        return;
    }
    const TMapShiftRecord* shift = MapShiftOf(sender);
    if (!shift) return;
    MoveTarget.x += shift->ShiftX;
    MoveTarget.z += shift->ShiftZ;
}

// ============================================================================
// Unit
// ============================================================================

void InitWildlifeUnit() {
    if (!Root) return;
    for (const TThingClass* classRef : {&TPondFish::ClassRef(), &TFish::ClassRef(), &TButterfly01::ClassRef()})
        Root->RegisterClass(*classRef);
}

}  // namespace zarvo
