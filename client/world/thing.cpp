// Thing: construction, state changes, rules values, selection, carried
// items, paths, trigger scripts and the busy/model handshake.
#include "client/world/thing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "client/world/action_gateway.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/rules_helpers.h"
#include "client/world/scene_bases.h"
#include "client/world/script_gateway.h"
#include "client/world/terrain_bases.h"
#include "client/world/verbs.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/model_records.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// The centre of a grid column or row in world units, as the terrain
// computes it; used when the map has no terrain yet.
float GridCentre(std::int32_t index) { return static_cast<float>(0.1 * index + 0.05); }

// Terrain supplies the conversion when the map has one. Without a map or terrain the fallback
// gives column 3 the centre 0.35, which GetGridCell turns back into 3.
float GridToWorldX(TWorld* map, std::int32_t column) {
    if (map && map->Terrain) return map->Terrain->GridToWorldX(column);
    return GridCentre(column);
}

float GridToWorldZ(TWorld* map, std::int32_t row) {
    if (map && map->Terrain) return map->Terrain->GridToWorldZ(row);
    return GridCentre(row);
}

// Clamps before narrowing, so a sum worked out in 64 bits stops at the end of the range instead of
// wrapping: 3000000000 becomes 2147483647.
std::int32_t SaturateInt32(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The script of a power that a trigger runs; -1 for triggers that run none.
int PowerScriptOfTrigger(std::int32_t trigger) {
    // Trigger numbers are not script slots, so each needs its own case. Triggers 7 to 11 have none
    // and give -1, on which FireTriggerScripts returns at once.
    switch (trigger) {
        case 1: return psOnBeginCombat;
        case 2: return psOnBeginRound;
        case 3: return psOnBeginTurn;
        case 4: return psOnEndRound;
        case 5: return psOnEndTurn;
        case 6: return psOnLoad;
        case 12: return psBeforeBeginTurn;
        case 13: return psOnAttack;
        case 14: return psOnCritical;
        case 15: return psBeforeLoad;
        default: return -1;
    }
}

}  // namespace

const TThingClass& Thing::ClassRef() {
    // The static is built on the first call and shared by later ones. The unary plus turns the
    // captureless lambda into the plain function pointer that Construct holds.
    static const TThingClass ref{kClassName, +[]() -> Thing* { return new Thing(); }};
    return ref;
}

Thing::Thing() = default;

Thing::~Thing() {
    vn3d::TModelRecord* model = Model.exchange(nullptr);
    if (model && OwnsModel) vn3d::FreeModel(model);
    // ReplaceModel retires a model only if the thing owned it, so these are freed without looking
    // at OwnsModel, which describes just the current model.
    for (vn3d::TModelRecord* retired : retiredModels_) vn3d::FreeModel(retired);
}

void Thing::Create() {
    SetX(0);
    SetY(0);
    SetZ(0);
    MoveTarget = {};
    ActionState = 0;
    ShowLabel = 1;
    AutoPlace = 1;
    HoverLight = 1;
    SetHeading(0);
    SetPitch(0);
    Verbs = std::make_unique<TVerbList>();
    TakesTurns = 1;
    Outline = 0;
    std::fill(std::begin(Conditions), std::end(Conditions), std::uint8_t{0});
    StandAnimation = -1;
    WalkAnimation = -1;
    std::fill(std::begin(IdleAnimations), std::end(IdleAnimations), -1);
    std::fill(std::begin(PendingActions), std::end(PendingActions), 0);
    // IsMobile is virtual, and the descendant's answer is available here because Create runs after
    // construction. Called from the constructor, it would give the base answer, false, and a
    // mobile would get no rules objects.
    if (IsMobile()) {
        ArmourClass = std::make_unique<TArmourClass>(this);
        // The factory is a hook that may be unset or return null, and Attacks then stays null.
        // Modifiers below follows the same rule, which is why SetHitPoints tests it before use.
        if (CreateAttacksObject) {
            Attacks = CreateAttacksObject();
            if (Attacks) Attacks->Owner = this;
        }
        if (CreateModifierCollection) {
            Modifiers = CreateModifierCollection();
            if (Modifiers) Modifiers->Owner = this;
        }
        AuxInt1 = 42;
        CarriedItems = std::make_unique<TThingList>();
        ownExtraAbilities_ = std::make_unique<TZarvoString>();
        ownSkills_ = std::make_unique<TZarvoString>();
        ownFeats_ = std::make_unique<TZarvoString>();
        // The public pointers only borrow; the private unique_ptr members own the lists. Things
        // that are not mobile point at the root's shared lists instead, so a change made through
        // one of them shows in all the others. With no root the pointers stay null.
        ExtraAbilities = ownExtraAbilities_.get();
        Skills = ownSkills_.get();
        Feats = ownFeats_.get();
    } else if (Root) {
        ExtraAbilities = &Root->SharedExtraAbilities;
        Skills = &Root->SharedSkills;
        Feats = &Root->SharedFeats;
    }
    // Runs last so that a descendant's defaults, such as Kind or ModelFile, are laid over the
    // values set above.
    InitDefaults();
}

// ============================================================================
// Virtual operations with small bodies
// ============================================================================

void Thing::AttachToMap() {
    TWorld* map = GetWorld();
    if (!map) return;
    // One lock covers both the test and the append, so the thing is not listed twice when this is
    // called again.
    TWorldLockGuard lock(WorldLock());
    if (!map->ObjectList.Contains(this)) map->ObjectList.Append(this);
}

void Thing::InitDefaults() {}

void Thing::BuildModel() {
    if (CurrentModel()) return;
    if (ModelFile.empty()) ModelFile = kDefaultModelFile;
    SetModelFile(ModelFile);
}

void Thing::StateChanged() {
    if (ActionGateway) ActionGateway->SendVisibility(this, IsActive());
    TWorld* map = GetWorld();
    if (map && map->InitiativeList) RefreshInitiativeMembership();
}

void Thing::ReleaseGLResources() {}

void Thing::ClearLinks() {
    if (CarriedItems) CarriedItems->ClearList();
    WieldedItem = nullptr;
    BoundFlag = nullptr;
    AttackTarget = nullptr;
}

void Thing::SetHeading(float angle) { Heading = angle; }

void Thing::SetRemoved(std::uint8_t flag) {
    // The flag is stored before the event and StateChanged, because both must see the new state:
    // IsActive reads it to decide visibility and initiative membership.
    Removed = flag;
    HandleEvent(evRemovedChanged, 0, nullptr);
    if (Selected) {
        // When this is the one selected thing the map's whole selection is cleared; otherwise only
        // this thing is deselected and the others keep their marks.
        TWorld* map = GetWorld();
        if (map && map->SelectedCount == 1)
            map->ClearSelection(0);
        else
            Select(2);
    }
    if (InRegion && Region) Region->ThingsListValid = 0;
    if (flag && ActionGateway) ActionGateway->SendThingCode(this, msgThingRemoved);
    StateChanged();
}

void Thing::SetVisible(std::uint8_t flag) {
    Visible = flag;
    StateChanged();
}

// Stores the value, then brings the named modifiers, the dead condition, the carried items and the
// initiative list into line with it. With Constitution 14 the threshold is -14: going from 5 to -3
// adds Dying, 0 adds Staggered, and -15 adds Dead.
void Thing::SetHitPoints(std::int32_t value) {
    std::int32_t old = HitPoints;
    HitPoints = value;
    // Before placement, and for things that are not mobile, only the number is stored. A creature
    // can thus be filled in from a record without gaining modifiers or dropping items.
    if (!IsMobile() || !Placed) return;
    const std::int32_t threshold = DeathThreshold();
    auto add = [this](const char* name) {
        if (Modifiers) Modifiers->AddModifier(name, "", nullptr, -1, 2, 0);
    };
    auto remove = [this](const char* name) {
        if (Modifiers) Modifiers->RemoveByName(name);
    };
    // Dying needs a fall: going from 5 to -3 adds it, while healing from -8 to -3 does not. A
    // negative Constitution makes the threshold 0, so any negative value then goes straight to
    // Dead.
    if (value < 0 && value < old && value >= threshold) {
        add("Dying");
        remove("Dead");
        remove("Staggered");
    }
    if (value > 0) {
        remove("Dying");
        remove("Stable");
        remove("Dead");
        remove("Staggered");
    }
    if (value == 0 && Constitution > 0) add("Staggered");
    if (value < threshold) {
        add("Dead");
        Conditions[condDead] = 1;
    } else {
        Conditions[condDead] = 0;
    }
    if (IsHostRole() && value < threshold && CarriedItems) DropCarriedItems();
    // Comes after the hit points are stored, since membership is decided by comparing them with
    // the death threshold.
    RefreshInitiativeMembership();
}

void Thing::SetSpeed(std::int32_t feet) {
    // Wide arithmetic: speeds come from records and messages.
    std::int64_t d = (static_cast<std::int64_t>(feet) - Speed) / 5;
    // The difference above needs the old speed, so it is overwritten only now. One square is 5
    // feet: a change from 30 to 40 adds 2 squares to what is left of the turn, or 4 during a
    // double move.
    Speed = feet;
    std::int64_t squares = SquaresLeft + d;
    if (ActionState == asDoubleMoveOrRun && ActionId == actDoubleMove) squares += d;
    SquaresLeft = SaturateInt32(squares);
    TWorld* map = GetWorld();
    // The marker showing this thing's path is redrawn because the squares left have just changed.
    if (map && map->PathMarker && map->PathMarker->GetMobile() == this) map->PathMarker->ShowPath(this);
}

void Thing::SetPitch(float angle) { Pitch = angle; }

// Moves the thing at once and puts the target on the same spot, so no leftover motion remains on
// this axis. Code that wants a glide must therefore set MoveTarget after calling the setter, as
// DropCarriedItems and LungeAt do.
void Thing::SetX(float value) {
    Position.x = value;
    MoveTarget.x = value;
}

void Thing::SetY(float value) {
    Position.y = value;
    MoveTarget.y = value;
}

void Thing::SetZ(float value) {
    Position.z = value;
    MoveTarget.z = value;
}

void Thing::ExecuteVerb(std::int32_t index) {
    if (!Verbs) return;
    if (TBaseVerb* verb = Verbs->Get(index)) verb->Execute(this);
}

bool Thing::SendOwnerRecord(std::int32_t) { return false; }

std::int32_t Thing::GetIndex() { return MapIndex; }

void Thing::UpdateLayout() {}

void Thing::RunScriptText(const std::string& text) {
    if (ScriptGateway) ScriptGateway->RunThingScript(this, text);
}

std::int32_t Thing::RecordSize(std::int32_t version) { return version <= 2 ? 256 : 300; }

void Thing::AfterPlacement() {
    // Placement happens once: a second call returns here, so the thing is not moved, published or
    // given its load scripts again.
    if (Placed) return;
    Placed = 1;
    AttachToMap();
    if (!CurrentModel() && OwnsModel) BuildModel();
    TWorld* map = GetWorld();
    if (AutoPlace && IsMobile()) {
        // With a generic flag on the map the creature takes the free cell that the flag finds;
        // without one it stays where it is and is only snapped to its cell centre below.
        if (map && map->GenericFlag) {
            TGridCell cell = map->GenericFlag->FindFreeCell();
            SetX(GridToWorldX(map, cell.Column));
            SetZ(GridToWorldZ(map, cell.Row));
            if (FallSpeed > 0 && map->Terrain) SetY(map->Terrain->FloorHeightAt(cell.Column, cell.Row));
        }
        SnapToCellCentre();
        // Published after the move and the snap, so that the position sent is the final one.
        if (!LocalOnly && ActionGateway) ActionGateway->PublishThing(this);
    }
    // Taken after automatic placement, so home is the cell the thing really ended on.
    HomePosition = Position;
    if ((Conditions[condTerrainBits] & 3) && map && map->Terrain) {
        TGridCell cell = GetGridCell();
        map->Terrain->Invalidate(1, cell.Column, cell.Row);
    }
    // Trigger 6 selects the psOnLoad scripts. They run last, when the thing is attached and in
    // position.
    FireTriggerScripts(6);
}

bool Thing::IsMobile() { return false; }

void Thing::HandleEvent(std::int32_t, std::int32_t, TEventSender) {}

void Thing::Interact(Thing*) {}

// ============================================================================
// Positions and rules values
// ============================================================================

TWorld* Thing::GetWorld() const {
    if (OwnerMap) return OwnerMap;
    return Root ? Root->CurrentWorld : nullptr;
}

TGridCell Thing::GetGridCell() const {
    // Round half to even, as the rest of the system rounds.
    auto cell = [](float v) {
        // Taking off 0.05 turns cell centres into whole numbers, so rounding picks the cell: 0.37
        // gives 3.2 and so 3, and cell 3 spans roughly 0.30 to 0.40.
        double c = std::nearbyint((static_cast<double>(v) - 0.05) * 10.0);
        // Positions from records and messages may be anything: far-away and
        // undefined positions land on the outermost cells.
        if (std::isnan(c)) return std::int32_t{0};
        // The clamp must come before the cast, because converting a double outside the 32-bit
        // range is undefined in C++.
        return static_cast<std::int32_t>(std::clamp(c, -2147483648.0, 2147483647.0));
    };
    return {cell(Position.x), cell(Position.z)};
}

const Thing* Thing::OutermostContainer() const {
    const Thing* thing = this;
    // A container chain that loops (a corrupt record) ends after a bounded
    // number of steps instead of hanging the caller.
    for (int depth = 0; thing->Container && depth < kMaxContainerDepth; ++depth) thing = thing->Container;
    return thing;
}

float Thing::CellDistance(const Thing* other) const {
    if (!other) return 0;
    // A carried item is measured from whoever carries it, not from its own stored position. Cells
    // (2, 3) and (5, 7) are 5 apart. A null other gives 0, the same as sharing a cell.
    TGridCell a = OutermostContainer()->GetGridCell();
    TGridCell b = other->OutermostContainer()->GetGridCell();
    std::int64_t dx = static_cast<std::int64_t>(a.Column) - b.Column;
    std::int64_t dz = static_cast<std::int64_t>(a.Row) - b.Row;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
}

std::int32_t Thing::GetReach() const {
    std::int32_t reach = Reach;
    if (WieldedItem) {
        reach = std::max(reach, WieldedItem->Reach);
        // The longest value wins: a creature with reach 5 wielding an item with reach 5 and range
        // increment 60 gets 60.
        if (WieldedItem->RangeIncrement >= 1) reach = std::max(reach, WieldedItem->RangeIncrement);
    }
    return reach;
}

float Thing::HitPointFraction() const {
    // A thing without a maximum counts as unhurt, which also avoids dividing by zero. Negative hit
    // points give 0, but there is no upper limit: 25 of 20 gives 1.25.
    if (MaxHitPoints <= 0) return 1.0f;
    return std::max(0.0f, static_cast<float>(HitPoints) / static_cast<float>(MaxHitPoints));
}

void Thing::SetHealthFraction(float fraction) {
    // Fractions arrive from the network: one that is not a number changes
    // nothing, and a huge one saturates instead of overflowing.
    if (!std::isfinite(fraction)) return;
    // With the maximum fixed at 100 the hit points become a percentage: 0.37 is stored as 37, and
    // HitPointFraction gives 0.37 back. Going through SetHitPoints keeps the conditions in step.
    MaxHitPoints = 100;
    const double hitPoints = std::nearbyint(static_cast<double>(fraction) * 100.0);
    SetHitPoints(SaturateInt32(static_cast<std::int64_t>(std::clamp(hitPoints, -2147483648.0, 2147483647.0))));
}

void Thing::SetInitiativeRoll(std::int32_t roll) {
    InitiativeRoll = roll;
    // Only the host works out the total: modifier 3, bonus 4 and roll 12 make 19. Elsewhere the
    // roll is stored and InitiativeTotal is left as it was.
    if (IsHostRole())
        InitiativeTotal =
            SaturateInt32(static_cast<std::int64_t>(AbilityModifier(Dexterity)) + InitiativeBonus + roll);
    RefreshInitiativeMembership();
}

// Takes a total that includes the ability modifier and stores what remains without it: a total of
// 7 with modifier 2 stores 5. A negative Constitution contributes no modifier, so the total is
// kept whole. Reflex and Will below subtract without that exception.
void Thing::SetBaseFortitude(std::int32_t total) {
    BaseFortitude =
        Constitution < 0 ? total : SaturateInt32(static_cast<std::int64_t>(total) - AbilityModifier(Constitution));
}

void Thing::SetBaseReflex(std::int32_t total) {
    BaseReflex = SaturateInt32(static_cast<std::int64_t>(total) - AbilityModifier(Dexterity));
}

void Thing::SetBaseWill(std::int32_t total) {
    BaseWill = SaturateInt32(static_cast<std::int64_t>(total) - AbilityModifier(Wisdom));
}

void Thing::RefreshInitiativeMembership() {
    if (!IsMobile()) return;
    TWorld* map = GetWorld();
    if (!map || !map->InitiativeList) return;
    TBaseInitiativeList* list = map->InitiativeList;
    int index = list->IndexOf(this);
    // Reaching the threshold exactly still counts as in play: with Constitution 12, -12 stays
    // listed and -13 leaves.
    if (IsActive() && HitPoints >= DeathThreshold()) {
        if (index == -1) list->Add(this);
    } else if (index >= 0) {
        list->Remove(index);
    }
    // Sorts even when membership is unchanged, because SetInitiativeRoll comes here after changing
    // a total.
    list->Sort();
}

// ============================================================================
// Selection
// ============================================================================

void Thing::Select(std::int32_t mode) {
    if (mode == 0)
        Selected = Selected ? 0 : 1;
    else if (mode == 1)
        Selected = 1;
    else if (mode == 2)
        Selected = 0;
    if (TWorld* map = GetWorld()) map->SelectionChanged();
}

void Thing::SelectExclusive(std::uint8_t flag) {
    TWorld* map = GetWorld();
    // The old selection is cleared before this thing's flag is set, so the clearing cannot undo
    // the new choice. A flag of 0 leaves this thing deselected and the camera where it was.
    if (map) map->ClearSelection(0);
    Selected = flag;
    if (map) {
        map->SelectionChanged();
        if (Selected && map->Camera) map->Camera->Follow(this);
    }
}

// ============================================================================
// Carried items
// ============================================================================

void Thing::AddCarriedItem(Thing* item) {
    // An item may not carry itself, since that would close its container chain into a loop. Things
    // without a carried list, such as items, refuse as well.
    if (!item || item == this || !CarriedItems) return;
    item->Container = this;
    item->OnGround = 0;
    if (!CarriedItems->Contains(item)) CarriedItems->Append(item);
    if (IsHostRole() && ActionGateway) ActionGateway->SendAddCarriedItem(this, item, 1);
}

void Thing::DropItem(Thing* item) {
    if (!item || !CarriedItems || !CarriedItems->Contains(item)) return;
    // The item lands exactly on the carrier. The setters also move its MoveTarget there, so it
    // lies still, unlike the scattered items of DropCarriedItems.
    CarriedItems->RemoveThing(item);
    item->Container = nullptr;
    item->OnGround = 1;
    item->SetX(Position.x);
    item->SetY(Position.y);
    item->SetZ(Position.z);
}

void Thing::DropCarriedItems() {
    if (!CarriedItems) return;
    // Mode 0 scatters the items here and sends the result, and mode 2 empties the list and sends a
    // single code. Any other mode, including the default 1, leaves the items carried.
    if (DropMode == 0) {
        TMessageBatch batch;
        int dropped = 0;
        for (Thing* item : CarriedItems->Items) {
            if (!item) continue;
            // Each item starts 0.1 above the carrier. The setters must precede the scatter target
            // below, which they would otherwise overwrite.
            item->SetX(Position.x);
            item->SetZ(Position.z);
            item->SetY(Position.y + 0.1f);
            item->ShowLabel = 0;
            item->OnGround = 1;
            item->FallSpeed = 0.005f;
            // The scatter angle is drawn in whole degrees; the trigonometry
            // takes radians.
            double angle = platform::Random(360) * std::numbers::pi / 180.0;
            item->MoveTarget.x =
                static_cast<float>(Position.x + std::cos(angle) * 0.125 + platform::RandomFloat() * 0.1);
            item->MoveTarget.z =
                static_cast<float>(Position.z + std::sin(angle) * 0.125 + platform::RandomFloat() * 0.1);
            item->Step = 0.005f;
            item->Container = nullptr;
            if (ActionGateway) ActionGateway->SendThingState(nullptr, item, &batch);
            batch.Append(BuildDropItemMessage(*item));
            ++dropped;
        }
        if (dropped > 0 && ActionGateway) ActionGateway->SendBatchToAll(batch);
        // Emptied after the loop, because removing items one by one would disturb the list being
        // walked.
        CarriedItems->ClearList();
    } else if (DropMode == 2) {
        CarriedItems->ClearList();
        if (ActionGateway) ActionGateway->SendThingCode(this, msgDropAllItems);
    }
}

// ============================================================================
// Paths
// ============================================================================

void Thing::GrowPath(std::int32_t n) {
    if (n <= 0) return;
    // Capacity and vector size grow together, since AppendWaypoint checks the capacity before
    // indexing the vector. The new records are zero-filled.
    PathCapacity += n;
    Path.resize(static_cast<std::size_t>(PathCapacity));
}

void Thing::AppendWaypoint(const TPathRecord& waypoint) {
    if (PathCount < 0) PathCount = 0;
    // Grows by at least 10 records, so a full path of 10 becomes 20. The second figure covers a
    // count beyond the capacity: count 25 with capacity 10 grows by 16, making index 25 valid.
    if (PathCount >= PathCapacity) GrowPath(std::max<std::int32_t>(10, PathCount + 1 - PathCapacity));
    Path[static_cast<std::size_t>(PathCount)] = waypoint;
    ++PathCount;
}

void Thing::BeginPath() {
    // At -1 no waypoint has been taken yet, so HasPathLeft is true even for a path of one.
    PathIndex = -1;
    if (IsHostRole() && ActionGateway) ActionGateway->SendPath(this, true);
    Walking = 1;
}

void Thing::SnapToCellCentre() {
    TWorld* map = GetWorld();
    TGridCell cell = GetGridCell();
    SetX(GridToWorldX(map, cell.Column));
    SetZ(GridToWorldZ(map, cell.Row));
}

void Thing::LungeAt(std::uint8_t flag, Thing* target) {
    // Saved before the setters run, because they change both Position and MoveTarget. Restoring it
    // as the target afterwards makes the thing jump half a cell, 0.05, towards its opponent and
    // then glide back.
    vn3d::TVector3 home = Position;
    if (target) {
        TGridCell mine = GetGridCell();
        TGridCell theirs = target->GetGridCell();
        if (mine.Column > theirs.Column)
            SetX(Position.x - 0.05f);
        else if (mine.Column < theirs.Column)
            SetX(Position.x + 0.05f);
        if (mine.Row > theirs.Row)
            SetZ(Position.z - 0.05f);
        else if (mine.Row < theirs.Row)
            SetZ(Position.z + 0.05f);
    }
    MoveTarget = home;
    // The glide back is slow: with the default StepFactor of 0.015 the step is 0.0015.
    Step = 0.1f * StepFactor;
    if (ActionGateway) ActionGateway->SendLunge(this, flag, target);
}

void Thing::CallRequestPath(std::int32_t gridX, std::int32_t heightTenths, std::int32_t gridY) {
    if (Root && Root->RequestPathProc) Root->RequestPathProc(this, gridX, heightTenths, gridY);
}

// ============================================================================
// Trigger scripts
// ============================================================================

void Thing::FireTriggerScripts(std::int32_t trigger) {
    int script = PowerScriptOfTrigger(trigger);
    if (script < 0 || !Root || !Root->Powers) return;
    // The names are copied first: a script may change the lists.
    std::vector<std::string> names;
    if (Feats) names.insert(names.end(), Feats->Strings.begin(), Feats->Strings.end());
    if (ExtraAbilities) names.insert(names.end(), ExtraAbilities->Strings.begin(), ExtraAbilities->Strings.end());
    for (const std::string& name : names) {
        // Fetched again for each name, because a script that has just run may have changed the
        // root's power list.
        TBasePowerList* powers = Root->Powers.get();
        if (!powers) return;
        std::int32_t index = powers->IndexOfName(name);
        if (index < 0) continue;
        TBasePowerObject* power = powers->Get(index);
        // Powers with an activation from 1 to 4 are not run by triggers; 0, or 5 and above, lets
        // the script run. Names that match no power were skipped just before.
        if (!power || (power->Activation >= 1 && power->Activation <= 4)) continue;
        const std::string& text = power->Scripts[script];
        if (!text.empty()) RunScriptText(text);
    }
}

// ============================================================================
// Unlinking and the busy handshake
// ============================================================================

void Thing::ForgetThing(Thing* gone) {
    if (!gone) return;
    if (WieldedItem == gone) WieldedItem = nullptr;
    if (BoundFlag == gone) BoundFlag = nullptr;
    if (AttackTarget == gone) AttackTarget = nullptr;
    if (UseObject == gone) UseObject = nullptr;
    if (AuxRef1 == gone) AuxRef1 = nullptr;
    if (Container == gone) Container = nullptr;
    if (ListEntry == gone) ListEntry = nullptr;
    if (CarriedItems) CarriedItems->RemoveThing(gone);
    if (Verbs && Verbs->LinkedThing == gone) Verbs->LinkedThing = nullptr;
    if (Modifiers) {
        for (auto& modifier : Modifiers->Items) {
            if (!modifier) continue;
            if (modifier->Source == gone) modifier->Source = nullptr;
            if (modifier->DisplayThing == gone) {
                modifier->DisplayThing = nullptr;
                // The index belongs to the display thing, so it is reset along with the pointer.
                modifier->DisplayIndex = 0;
            }
        }
    }
}

void Thing::EndBusy() {
    std::uint8_t marks = Busy.load();
    // A mark that was never taken is not given back (the count stays >= 0).
    while (marks != 0 && !Busy.compare_exchange_weak(marks, static_cast<std::uint8_t>(marks - 1))) {
    }
    // A value of 1 means this call gave back the last mark, so models kept for its holders can go.
    // A value of 0 means no mark was held and nothing changed.
    if (marks == 1) FreeRetiredModels();
}

void Thing::ReplaceModel(vn3d::TModelRecord* model, bool owns) {
    {
        // Pointer and ownership flag change under one lock so that they stay a pair. The old model
        // is only retired here; it is freed below after the lock is released, or by the last
        // EndBusy if the thing is in use.
        TWorldLockGuard lock(WorldLock());
        vn3d::TModelRecord* old = Model.exchange(model);
        bool ownedOld = OwnsModel != 0;
        OwnsModel = owns ? 1 : 0;
        // Setting the same model again must not retire it, or the model in use would be freed.
        if (old && ownedOld && old != model) {
            std::lock_guard<std::mutex> retiredLock(retiredLock_);
            retiredModels_.push_back(old);
        }
    }
    FreeRetiredModels();
}

void Thing::FreeRetiredModels() {
    std::vector<vn3d::TModelRecord*> models;
    {
        std::lock_guard<std::mutex> lock(retiredLock_);
        // A holder of a busy mark took its model pointer before the swap and
        // may still draw it; the last mark to go frees it.
        if (Busy.load() != 0) return;
        // The list is taken over under the lock and freed outside it, so other threads do not wait
        // while models are released.
        models.swap(retiredModels_);
    }
    for (vn3d::TModelRecord* model : models) vn3d::FreeModel(model);
}

// ============================================================================
// Direct descendants
// ============================================================================

void TMobile::InitDefaults() {
    Thing::InitDefaults();
    Kind = kindMobile;
}

void TTerrainObject::InitDefaults() {
    Thing::InitDefaults();
    Kind = kindTerrainObject;
}

void TTerrainObject::AfterPlacement() {
    Thing::AfterPlacement();
    // Create turns the hover light on, so it is turned off here, after set-up. DrawnLive then no
    // longer counts a hovered terrain object as live.
    HoverLight = 0;
}

void TBaseAnimal::InitDefaults() {
    Thing::InitDefaults();
    Kind = kindAnimal;
}

void TBaseItem::InitDefaults() {
    Thing::InitDefaults();
    // Filled in during set-up, so BuildModel finds a name and does not fall back to the general
    // default. A name that is already present is kept.
    if (ModelFile.empty()) ModelFile = kDefaultItemModelFile;
}

void TBaseItem::CopyFromTemplate(const TBaseItem& from) {
    // The copy is not tied to a region even if its template was. Position, model file and ids are
    // not taken over, so the item keeps its own.
    RegionBound = 0;
    Name = from.Name;
    ItemCategory = from.ItemCategory;
    ItemClass = from.ItemClass;
    ItemClassFlags = from.ItemClassFlags;
    ItemText = from.ItemText;
    Cost = from.Cost;
    ItemValue = from.ItemValue;
    UseCondition = from.UseCondition;
    UseCondition2 = from.UseCondition2;
    Distribution = from.Distribution;
    ShortName = from.ShortName;
    Description = from.Description;
}

void InstallArmourOwnerReaders() {
    ArmourOwnerDexterity = [](const Thing& owner) -> std::int32_t { return owner.Dexterity; };
    ArmourOwnerCondition = [](const Thing& owner, int condition) -> bool {
        // The range check matches the ten condition bytes; an index outside 0 to 9 reads as a
        // condition that is not set.
        return condition >= 0 && condition < 10 && owner.Conditions[condition] != 0;
    };
}

}  // namespace zarvo
