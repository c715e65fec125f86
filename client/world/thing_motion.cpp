// Thing: the per-frame tick (stepping toward the move target, heading from
// motion, entering cells, ground following, walking the path, animation
// choice, fog of war) and the turn state machine.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/terrain_bases.h"
#include "client/world/thing.h"
#include "client/world/world_map.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// Things stop sinking to the ground for this long after the map placed
// received things.
constexpr std::uint32_t kHoldHeightMs = 2000;

// Moves one coordinate toward its target by step, or onto it when closer.
// Answers whether it stepped.
bool StepAxis(float& value, float target, float step) {
    float difference = std::fabs(target - value);
    if (difference >= step) {
        value += target < value ? -step : step;
        return true;
    }
    if (difference > 0) value = target;
    return false;
}

}  // namespace

void Thing::Tick() {
    if (Step == 0) Step = StepFactor;
    const float s = Step;
    TWorld* map = GetWorld();

    // 1-2. Step toward the move target on x and z; y is never stepped.
    const bool wasMoving = Moving != 0;
    const TGridCell oldCell = GetGridCell();
    Moving = 0;
    if (StepAxis(Position.x, MoveTarget.x, s)) Moving = 1;
    if (StepAxis(Position.z, MoveTarget.z, s)) Moving = 1;

    // 3. The heading follows the motion.
    if (Moving) {
        double dx = std::fabs(MoveTarget.x - Position.x);
        double dz = std::fabs(MoveTarget.z - Position.z);
        double a = dz == 0 ? 90.0 : std::atan(dx / dz) * 180.0 / std::numbers::pi;
        if (Position.z < MoveTarget.z) a = 180.0 - a;
        if (Position.x < MoveTarget.x) a = 360.0 - a;
        SetHeading(static_cast<float>(a));
    }

    // 4. Things on a newly entered cell are told who stepped onto it.
    const TGridCell cell = GetGridCell();
    if (map && !(cell == oldCell)) {
        // Indexes, not iterators: a receiver may add things to the map.
        for (int i = 0; i < map->ThingCount(); ++i) {
            Thing* other = map->GetThing(i);
            if (!other || other == this || !other->IsActive()) continue;
            if (other->GetGridCell() == cell) other->HandleEvent(evSteppedOntoCell, 0, this);
        }
    }

    // 5. Ground following.
    if (FallSpeed != 0 && !Conditions[condFlying] && map && map->Terrain) {
        if (TTerrainCell* ground = map->Terrain->CellAtHeight(cell.Column, cell.Row, Position.y)) {
            float floor = ground->Floor + kStandingHeight;
            if (FallSpeed > 0 && Position.y > floor && !HoldHeight)
                Position.y = std::max(floor, Position.y - FallSpeed);
            if (Moving && Position.y < floor) Position.y = floor;
        }
    }

    // 6. Received things hold their height for a while.
    if (map && map->HoldTime != 0 && HoldHeight) {
        if (platform::GetTickCount() - map->HoldTime > kHoldHeightMs) HoldHeight = 0;
    }

    // 7. Walking the path.
    if (Walking) {
        const bool arrived = std::fabs(MoveTarget.x - Position.x) < s && std::fabs(MoveTarget.z - Position.z) < s;
        if (arrived || PathIndex == -1) {
            ++StepsTaken;
            const std::int32_t usable = std::min<std::int32_t>(PathCount, static_cast<std::int32_t>(Path.size()));
            if (PathIndex < usable - 1) {
                ++PathIndex;
                const TPathRecord& next = Path[static_cast<std::size_t>(PathIndex)];
                MoveTarget.x = next.WorldX;
                MoveTarget.z = next.WorldZ;
                if (SquaresLeft > std::numeric_limits<std::int32_t>::min()) --SquaresLeft;
            } else {
                Walking = 0;
                PathCount = 0;
            }
        }
        if (Walking && SquaresLeft < 1) {
            // The walk stops for this turn; the rest of the path stays.
            Walking = 0;
            const std::int32_t usable = std::min<std::int32_t>(PathCount, static_cast<std::int32_t>(Path.size()));
            const std::int32_t from = std::clamp<std::int32_t>(PathIndex + 1, 0, usable);
            std::copy(Path.begin() + from, Path.begin() + usable, Path.begin());
            PathCount = usable - from;
            PathIndex = -1;
            PathCut = 1;
        }
    }

    // 8. The turn, when it is this thing's or no combat runs.
    if (!Walking) {
        const bool combat = Root && Root->CombatMode;
        bool current = map && map->InitiativeList && map->InitiativeList->IsCurrent(this);
        if (current || !combat) ActOnTurn();
    }

    // 9.
    if (wasMoving && !Walking && !Moving) Step = StepFactor;

    // 10. Stand or walk animation.
    if (wasMoving && !Moving && StandAnimation >= 0)
        PlayAnimation(StandAnimation);
    else if (Moving && WalkAnimation >= 0 && CurrentAnimation != WalkAnimation)
        PlayAnimation(WalkAnimation);
    AnimateNow = (AlwaysAnimate || (CurrentAnimation >= 0 && CurrentAnimation == WalkAnimation)) ? 1 : 0;

    // 11. Now and then an idle animation.
    if (!Moving && platform::Random(1000) < 10) {
        std::int32_t k = platform::Random(3);
        if (k >= 0 && k < 3 && IdleAnimations[k] >= 0) PlayAnimation(IdleAnimations[k]);
    }

    // 12. A mobile thing now and then reveals the region it stands in.
    if (IsMobile() && map && map->FogOfWar && platform::Random(100) < 3 && map->Terrain) {
        if (TBaseTerrainRegion* region = map->Terrain->FindRegionAt(cell.Column, cell.Row)) region->Hidden = 0;
    }
}

bool Thing::ActOnTurn() {
    if (HitPoints < 0) {
        AttackTarget = nullptr;
        PathCount = 0;
        PathIndex = 0;
        return !(Conditions[condDying] || Conditions[condDead]);
    }
    for (std::int32_t& pending : PendingActions) {
        if (pending == actFiveFootStep && PathIndex == 0) {
            SquaresLeft = 5;
            BeginPath();
        }
        pending = 0;
    }
    const bool combat = Root && Root->CombatMode;
    TWorld* map = GetWorld();

    auto perform = [&]() -> bool {
        if (ActionId == actAttack) {
            if (!AttackStarted) {
                AttackStarted = 1;
                if (Attacks) {
                    Attacks->GetCurrentAttack();
                    Attacks->CurrentAttackNumber = -1;
                }
                if (!SendOwnerRecord(0) && map && map->AttackPanel) map->AttackPanel->SetAttacker(this);
                SelectExclusive(1);
            }
            if (TurnDone) {
                if (map && map->AttackPanel) map->AttackPanel->Close();
            } else {
                SelectExclusive(1);
                if (Attacks) Attacks->NextAttack();
            }
        } else if (ActionId == actUse) {
            if (UseObject) Interact(UseObject);
            if (combat) ActionId = 0;
        }
        return TurnDone != 0;
    };

    switch (ActionState) {
        case asWaiting:
            return false;
        case asMoving:
            if (SquaresLeft > 0) BeginPath();
            if (combat && PathCount == 0) ActionState = asIdle;
            return true;
        case asActing:
            perform();
            return true;
        case asMoveOrAct:
            if (SquaresLeft > 0)
                BeginPath();
            else
                perform();
            return true;
        case asActThenMove:
            if (perform() && SquaresLeft > 0) BeginPath();
            return true;
        case asDoubleMoveOrRun:
            if (ActionId == actDoubleMove || ActionId == actRun) {
                if (SquaresLeft > 0) BeginPath();
                TurnDone = 1;
                if (combat && PathCount == 0) ActionState = asIdle;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace zarvo
