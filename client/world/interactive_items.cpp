// Interactive items: the toggle verbs, closable items and their record
// block, entry ways and their terrain marks, tele doors (naming in pairs,
// partners, teleporting), trigger links, triggers with their Perception
// rolls, and the unit's class registration.
#include "client/world/interactive_items.h"

#include <algorithm>
#include <mutex>

#include "client/world/action_gateway.h"
#include "client/world/root.h"
#include "client/world/rules_helpers.h"
#include "client/world/script_gateway.h"
#include "client/world/terrain_bases.h"
#include "client/world/thing_record.h"
#include "client/world/walls.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/binary_io.h"
#include "platform/system_services.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// The record version from which the closable block is read.
constexpr std::int32_t kClosableBlockVersion = 6;
// Entry ways in records up to this version take the door's weight.
constexpr std::int32_t kEntryWayWeightVersion = 5;
constexpr float kDoorWeight = 50.0f;
constexpr float kTeleDoorWeight = 1000.0f;

// A reference read from a record: -1 or lower keeps the field, any other
// id names the context's thing of that record id (or nothing).
void ReadReference(platform::BinaryReader& in, const TLoadStreamObject& context, Thing*& field) {
    // The id is read before the test, so the reader moves on four bytes either way and later
    // fields stay aligned.
    const std::int32_t id = in.i32();
    if (id <= -1) return;
    field = context.FindByRecordId(id);
}

// Copies a block into the record at offset (the record was sized by
// RecordSize, so it fits).
void PlaceBlock(std::span<std::uint8_t> record, std::size_t offset, const std::vector<std::uint8_t>& block) {
    if (offset > record.size()) return;
    // The copy is cut to the room left, so a block that is longer than the rest of the record
    // never writes past its end.
    const std::size_t n = std::min(block.size(), record.size() - offset);
    std::copy_n(block.begin(), n, record.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The terrain of the thing's map, when there is one.
TBaseTerrain* TerrainOf(const Thing* thing) {
    TWorld* map = thing->GetWorld();
    return map ? map->Terrain.get() : nullptr;
}

// The cell at the thing's grid cell when it lies in some terrain grid.
TTerrainCell* CellUnder(const Thing* thing) {
    TBaseTerrain* terrain = TerrainOf(thing);
    if (!terrain) return nullptr;
    const TGridCell cell = thing->GetGridCell();
    // The bounds test comes before CellAt, so a thing standing off the grid gives a null cell,
    // which callers have to check for.
    if (!terrain->InsideAnyMap(cell.Column, cell.Row)) return nullptr;
    return terrain->CellAt(cell.Column, cell.Row);
}

bool IsTouch(std::int32_t id) { return id == evArrivedOnCell || id == evSteppedOntoCell; }

// The pending tele-door name: the next door takes it and empties it.
std::mutex PendingNameLock;
// Shared by all maps and guarded by PendingNameLock. It is non-empty exactly while one tele door
// has started a pair and the second has not yet been made.
std::string PendingName;

}  // namespace

// ============================================================================
// Verbs
// ============================================================================

void TOpenClosableItemToggleVerb::Execute(Thing* thing) {
    TBaseVerb::Execute(thing);
    auto* item = dynamic_cast<TClosableItem*>(thing);
    if (!item) return;
    if (item->IsOpen)
        item->Close();
    else
        item->Open();
    // Close and Open refresh only the caption of the item's ToggleVerb. This line sets the caption
    // of the verb that was actually run, from the state after the toggle.
    Caption = item->IsOpen ? "Close" : "Open";
}

void TTriggerToggleVerb::Execute(Thing* thing) {
    TBaseVerb::Execute(thing);
    auto* trigger = dynamic_cast<TTrigger*>(thing);
    if (!trigger) return;
    if (trigger->Active)
        trigger->Deactivate();
    else
        trigger->Activate();
    Caption = trigger->Active ? "Off" : "On";
}

// ============================================================================
// TClosableItem
// ============================================================================

void TClosableItem::InitDefaults() {
    TBaseItem::InitDefaults();
    IsOpen = 0;
    auto verb = std::make_unique<TOpenClosableItemToggleVerb>();
    verb->Caption = "Open";
    // The raw pointer is taken before the move, which leaves the unique_ptr empty. The list owns
    // the verb from then on and ToggleVerb only refers to it.
    ToggleVerb = verb.get();
    if (Verbs) Verbs->Add(std::move(verb));
}

void TClosableItem::RefreshCaption() {
    if (ToggleVerb) ToggleVerb->Caption = IsOpen ? "Close" : "Open";
}

void TClosableItem::Close() {
    // A repeated call stops here, so the animation is not replayed for an item that is already
    // closed.
    if (!IsOpen) return;
    IsOpen = 0;
    PlayAnimationNamed("Close");
    RefreshCaption();
}

void TClosableItem::Open() {
    if (IsOpen) return;
    IsOpen = 1;
    PlayAnimationNamed("Open");
    RefreshCaption();
}

// The six bytes are counted for every version, although LoadFromRecord reads them only from
// version 6 on.
std::int32_t TClosableItem::RecordSize(std::int32_t version) { return TBaseItem::RecordSize(version) + kBlockSize; }

bool TClosableItem::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                                 std::int32_t version) {
    if (!TBaseItem::SaveToRecord(record, context, version)) return false;
    platform::BinaryWriter out;
    out.u8(IsOpen);
    out.u8(SecondFlag);
    // Two flag bytes and this four-byte id make up the 6 of kBlockSize. An item without a key
    // writes -1, which ReadReference takes as "keep the field".
    out.i32(Key ? Key->NetworkId : -1);
    PlaceBlock(record, static_cast<std::size_t>(TBaseItem::RecordSize(version)), out.data());
    return true;
}

bool TClosableItem::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                                   std::int32_t version) {
    if (!TBaseItem::LoadFromRecord(record, context, version)) return false;
    if (version < kClosableBlockVersion) return true;
    // subspan does not check its bounds, so the caller must pass a record of at least
    // RecordSize(version) bytes.
    platform::BinaryReader in(record.subspan(static_cast<std::size_t>(TBaseItem::RecordSize(version)), kBlockSize));
    // The flag is held in a local and not stored in IsOpen, because Open returns early when IsOpen
    // is already set and would then skip the animation and the caption. Open is virtual, so an
    // entry way also invalidates its terrain cell here.
    const std::uint8_t open = in.u8();
    SecondFlag = in.u8();
    // A closed item in the record leaves the local state as it is.
    if (open) Open();
    ReadReference(in, context, Key);
    // A short read is reported only after the fields have been assigned; false does not restore
    // the earlier values.
    return in.ok();
}

void TClosableItem::ForgetThing(Thing* gone) {
    TBaseItem::ForgetThing(gone);
    // Key is not owned, so it has to be dropped before the thing it points to is freed.
    if (Key == gone) Key = nullptr;
}

// ============================================================================
// TEntryWay
// ============================================================================

void TEntryWay::InitDefaults() {
    TClosableItem::InitDefaults();
    WallsNeedRebuild = 1;
    ShowLabel = 0;
    Conditions[condTerrainBits] = 1;
}

bool TEntryWay::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                               std::int32_t version) {
    if (!TClosableItem::LoadFromRecord(record, context, version)) return false;
    // Runs after the base load, so it replaces whatever weight the thing has by then. Classes that
    // inherit this method follow it too: a tele door read from a version 5 record weighs 50, not
    // 1000.
    if (version <= kEntryWayWeightVersion) Weight = kDoorWeight;
    return true;
}

void TEntryWay::InvalidateDoors() {
    TBaseTerrain* terrain = TerrainOf(this);
    if (!terrain) return;
    const TGridCell cell = GetGridCell();
    terrain->Invalidate(1, cell.Column, cell.Row);
}

void TEntryWay::Close() {
    // The state changes first, so a terrain refresh finds the new IsOpen. The refresh is requested
    // even when the door was already closed and the base call did nothing.
    TClosableItem::Close();
    InvalidateDoors();
}

void TEntryWay::Open() {
    TClosableItem::Open();
    InvalidateDoors();
}

void TEntryWay::Render(std::int32_t pass) {
    TClosableItem::Render(pass);
    // The loop below visits every thing in the map and rebuilds each wall, so the flag limits that
    // cost to one draw after InitDefaults.
    if (!WallsNeedRebuild) return;
    // Openings are cut on the first draw after the door exists.
    WallsNeedRebuild = 0;
    TWorld* map = GetWorld();
    if (!map) return;
    for (int i = 0; i < map->ThingCount(); ++i)
        if (auto* wall = dynamic_cast<TWall*>(map->GetThing(i))) wall->RebuildGeometry();
}

bool TEntryWay::DrawnSphere(vn3d::TVector3& centre, float& radius) {
    // While the flag is set the base is not called, so centre and radius are left unwritten and
    // must not be used after a false answer.
    return !WallsNeedRebuild && TClosableItem::DrawnSphere(centre, radius);
}

void TEntryWay::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TClosableItem::HandleEvent(id, param, sender);
    if (id == evMarkBlocking) {
        // Blocking is marked whether the door is open or not; an open door then adds the passable
        // bit in its own pass, so its cell can carry both. Bits are only added here, never
        // cleared.
        if (TTerrainCell* cell = CellUnder(this)) cell->CellFlags |= kCellBlocked;
    } else if (id == evMarkPassable) {
        if (!IsOpen) return;
        if (TTerrainCell* cell = CellUnder(this)) cell->CellFlags |= kCellPassable;
    } else if (id == evMoved) {
        if (TBaseTerrain* terrain = TerrainOf(this)) {
            const TGridCell cell = GetGridCell();
            terrain->Invalidate(2, cell.Column, cell.Row);
        }
    }
}

void TDoor::InitDefaults() {
    TEntryWay::InitDefaults();
    Weight = kDoorWeight;
}

// ============================================================================
// TTeleDoor
// ============================================================================

std::string PendingTeleDoorName() {
    std::lock_guard<std::mutex> lock(PendingNameLock);
    return PendingName;
}

void TTeleDoor::InitDefaults() {
    TEntryWay::InitDefaults();
    Weight = kTeleDoorWeight;
    std::lock_guard<std::mutex> lock(PendingNameLock);
    // Doors pair up in the order they are initialised. If the first draws 417 it becomes
    // "TeleDoor417" and leaves that name pending; the second takes the same name and empties it;
    // the third finds it empty and starts a new pair.
    if (PendingName.empty()) {
        Name = "TeleDoor" + std::to_string(platform::Random(1000));
        PendingName = Name;
    } else {
        Name = PendingName;
        PendingName.clear();
    }
}

void TTeleDoor::AfterPlacement() {
    TEntryWay::AfterPlacement();
    // Lower-casing lets "TeleDoor417" match "tele". With the name gone, FindPartner answers
    // nothing at its first test, and that is what keeps HandleEvent from teleporting.
    if (GameMode == kPlayerRole && platform::LowerAscii(Name).find("tele") != std::string::npos) Name.clear();
}

TTeleDoor* TTeleDoor::FindPartner(bool matchModel) {
    // Without this test all unnamed doors would count as partners of each other.
    if (Name.empty()) return nullptr;
    auto search = [&](TWorld* map) -> TTeleDoor* {
        if (!map) return nullptr;
        for (Thing* thing : map->ActiveSlots()) {
            auto* door = dynamic_cast<TTeleDoor*>(thing);
            // An empty slot or a thing of another class gives a null cast and is skipped. The door
            // itself is excluded because its own name would match.
            if (!door || door == this || !platform::SameTextAscii(door->Name, Name)) continue;
            if (matchModel && !platform::SameTextAscii(door->ModelFile, ModelFile)) continue;
            return door;
        }
        return nullptr;
    };
    // The guard ends with this call, but the door it returns is still owned by its map. A caller
    // should hold the world lock while using the result, as event handlers do.
    TWorldLockGuard lock(WorldLock());
    if (TTeleDoor* door = search(GetWorld())) return door;
    if (!Root) return nullptr;
    for (TWorld* map : Root->Maps.Items)
        if (TTeleDoor* door = search(map)) return door;
    return nullptr;
}

void TTeleDoor::Teleport(Thing* creature, TTeleDoor* partner) {
    if (!creature || !partner) return;
    TWorldLockGuard lock(WorldLock());
    // The position is set first because it is all that a partner in the same map needs; the return
    // below then leaves map membership and turn order alone.
    creature->SetX(partner->Position.x);
    creature->SetY(partner->Position.y);
    creature->SetZ(partner->Position.z);
    TWorld* from = creature->GetWorld();
    TWorld* to = partner->GetWorld();
    if (!to || from == to) return;
    if (from) {
        // A creature keeps its place in the old map's turn order only when the root reports the
        // two maps as connected.
        if (from->InitiativeList && !(Root && Root->MapsConnected(from, to))) {
            const int index = from->InitiativeList->IndexOf(creature);
            if (index >= 0) from->InitiativeList->Remove(index);
        }
        const int slot = from->IndexOfThing(creature);
        // The slot is overwritten with the root's shared thing and not closed up, so the indices
        // of the map's other things do not shift.
        if (slot >= 0 && Root) from->SetThing(slot, Root->SharedThing);
        // The old map no longer draws, selects or refers to the creature.
        from->UnlinkThing(creature);
    }
    // Done last, once the old map has let go of the creature, so that it is not held by both maps.
    to->AddThing(creature);
    // Already placed: it joins the new map's draw list directly.
    if (creature->Placed) creature->AttachToMap();
}

void TTeleDoor::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TEntryWay::HandleEvent(id, param, sender);
    // Events without a sender, and those the door itself sent, move nothing. The partner's model
    // need not match, so two differently shaped doors can form a pair.
    if (!IsTouch(id) || !sender.Sender || sender.Sender == this) return;
    if (TTeleDoor* partner = FindPartner(false)) Teleport(sender.Sender, partner);
}

// ============================================================================
// Signs and trigger links
// ============================================================================

void TSign::InitDefaults() {
    TBaseItem::InitDefaults();
    ShowLabel = 0;
}

void TTriggerLink::InitDefaults() {
    TBaseItem::InitDefaults();
    LocalOnly = 1;
}

std::int32_t TTriggerLink::RecordSize(std::int32_t version) {
    // A version 3 record ends with the item block; from version 4 on, 16 bytes follow it.
    return TBaseItem::RecordSize(version) + (version >= kBlockVersion ? kBlockSize : 0);
}

bool TTriggerLink::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                                std::int32_t version) {
    if (!TBaseItem::SaveToRecord(record, context, version)) return false;
    // With SkipBaseBlocks set, RecordSize still counts the 16 bytes, but they are neither written
    // here nor read in LoadFromRecord.
    if (version < kBlockVersion || context.SkipBaseBlocks) return true;
    platform::BinaryWriter out;
    // The record holds only a string table index, so the table has to travel with it. Its four
    // bytes and the twelve zeros fill kBlockSize; loading reads the index alone.
    out.i32(context.StringTable.Add(ScriptName));
    out.zeros(12);
    PlaceBlock(record, static_cast<std::size_t>(TBaseItem::RecordSize(version)), out.data());
    return true;
}

bool TTriggerLink::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                                  std::int32_t version) {
    if (!TBaseItem::LoadFromRecord(record, context, version)) return false;
    if (version < kBlockVersion || context.SkipBaseBlocks) return true;
    platform::BinaryReader in(record.subspan(static_cast<std::size_t>(TBaseItem::RecordSize(version)), kBlockSize));
    ScriptName = context.StringTable.GetString(in.i32());
    return in.ok();
}

void TTriggerLink::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TBaseItem::HandleEvent(id, param, sender);
    if (id == evVerbFired && !ScriptName.empty() && ScriptGateway)
        ScriptGateway->RunTriggerScript(sender.Sender, ScriptName);
}

// ============================================================================
// Triggers and switches
// ============================================================================

void TTrigger::InitDefaults() {
    TBaseItem::InitDefaults();
    Active = 0;
    Hidden = 0;
    DC = 0;
    DCRolled = 0;
    TriedCount = 0;
    auto verb = std::make_unique<TTriggerToggleVerb>();
    verb->Caption = "On";
    ToggleVerb = verb.get();
    if (Verbs) Verbs->Add(std::move(verb));
}

void TTrigger::RefreshCaption() {
    if (ToggleVerb) ToggleVerb->Caption = Active ? "Off" : "On";
}

void TTrigger::Activate() {
    if (Active) return;
    Active = 1;
    PlayAnimationNamed("Activate");
    RefreshCaption();
}

void TTrigger::Deactivate() {
    if (!Active) return;
    Active = 0;
    PlayAnimationNamed("Deactivate");
    RefreshCaption();
}

void TTrigger::SetModelFile(const std::string& name) {
    TBaseItem::SetModelFile(name);
    // Played directly because Deactivate returns early on an inactive trigger and would leave the
    // new model without its pose. Active is not changed.
    PlayAnimationNamed("Deactivate");
}

// A trigger uses ability scores as settings: Wisdom filters touchers here, while HandleEvent uses
// Dexterity for the DC and Intelligence as the springing threshold.
bool TTrigger::AcceptsToucher(Thing* toucher) const {
    if (!toucher) return false;
    switch (Wisdom) {
        case 1: return toucher->IsMobile();
        case 2: return true;
        default: return toucher->ControlValue == 1;
    }
}

bool TTrigger::HasTried(const Thing* toucher) const {
    // The clamp keeps the loop inside the array whatever TriedCount holds. The toucher must not be
    // null; HandleEvent makes sure of that through AcceptsToucher.
    const int counted = std::clamp<std::int32_t>(TriedCount, 0, kTriedCapacity);
    for (int i = 0; i < counted; ++i)
        if (TriedIds[static_cast<std::size_t>(i)] == toucher->NetworkId) return true;
    return false;
}

void TTrigger::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TBaseItem::HandleEvent(id, param, sender);
    Thing* toucher = sender.Sender;
    // Once revealed, a trigger stops here on later touches, so it neither rolls nor springs from
    // this handler again.
    if (!Hidden || !IsTouch(id) || !AcceptsToucher(toucher)) return;
    if (!HasTried(toucher)) {
        if (!DCRolled) {
            DCRolled = 1;
            // Rolled once and kept for all later touchers. A die of 12, a value text of "5" and a
            // modifier of 1 give DC 18; a roll of 18 then fails and 19 reveals the trigger.
            DC = RollDie(20) + StrToIntOrZero(ValueText) + AbilityModifier(Dexterity);
        }
        const std::int32_t perception = toucher->Skills ? toucher->Skills->ValueOf("perception") : 0;
        // The first operand is widened so that the whole sum is done in 64 bits and a huge
        // Perception value cannot overflow it.
        const std::int64_t roll =
            static_cast<std::int64_t>(perception) + RollDie(20) + AbilityModifier(toucher->Dexterity);
        if (roll > DC) {
            // Cleared before publishing, so the trigger is already in its revealed state when the
            // gateway gets it.
            Hidden = 0;
            if (ActionGateway) ActionGateway->PublishThing(this);
        }
        // The list stops growing at its last entry, which later touchers
        // overwrite and the tried test never reads.
        const int slot = std::clamp<std::int32_t>(TriedCount, 0, kTriedCapacity - 1);
        TriedIds[static_cast<std::size_t>(slot)] = toucher->NetworkId;
        if (TriedCount < kTriedCapacity - 1) ++TriedCount;
    }
    // Tested on every touch that gets this far, including one by a creature that has tried before
    // or has just revealed the trigger. Entry 0 is the toggle verb, so the Active test keeps a
    // second touch from switching a sprung trap off again.
    if (toucher->Intelligence < Intelligence && !Active) ExecuteVerb(0);
}

void TWinchVertical::Activate() {
    TSwitch::Activate();
    // Follows the "Activate" animation of the base, and plays even when the winch was already
    // active and the base call returned early.
    PlayAnimationNamed("Turn");
}

void TWinchVertical::Deactivate() {
    TSwitch::Deactivate();
    PlayAnimationNamed("Turn");
}

void TWinchHorizontal::Activate() {
    TSwitch::Activate();
    PlayAnimationNamed("Turn");
}

void TWinchHorizontal::Deactivate() {
    TSwitch::Deactivate();
    PlayAnimationNamed("Turn");
}

void TFloorSwitchHidden::InitDefaults() {
    TFloorSwitch::InitDefaults();
    HideFromPeers = 1;
    // Has to come after the base call, which resets Hidden to 0.
    Hidden = 1;
}

void TFloorSwitchInvisible::InitDefaults() {
    TFloorSwitch::InitDefaults();
    // Hidden stays 0, so the touch handler of TTrigger returns early: nobody rolls to find this
    // switch, and touching it does not spring it.
    HideFromPeers = 1;
}

void TFloorTriggerHidden::InitDefaults() {
    TFloorSwitch::InitDefaults();
    ValueText = "5D8";
    // One die times three, not three dice added: the result is 3, 6, 9, 12, 15 or 18, and a roll
    // of 4 gives 12.
    Dexterity = 3 * RollDie(6);
    Intelligence = 100;
    HideFromPeers = 1;
    Hidden = 1;
}

void TFloorTrigger::InitDefaults() {
    TFloorSwitch::InitDefaults();
    HideFromPeers = 1;
}

void TFloorTrigger::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TFloorSwitch::HandleEvent(id, param, sender);
    // With Hidden at its default of 0 the base handler returns before its own ExecuteVerb, so one
    // touch makes one toggle. Active is not tested, so the next accepted touch switches the plate
    // off again.
    if (IsTouch(id) && AcceptsToucher(sender.Sender)) ExecuteVerb(0);
}

// ============================================================================
// Unit start-up
// ============================================================================

void InitBasicObjects() {
    // A thing class added to this unit has to be listed here to be registered. Intermediate
    // classes such as TChest, TSack and TEntryWay are left out.
    if (Root) {
        for (const TThingClass* classRef :
             {&TClosableItem::ClassRef(), &TKey::ClassRef(), &TContainer::ClassRef(), &TJewelleryBox::ClassRef(),
              &TMediumChest::ClassRef(), &TLargeChest::ClassRef(), &TCoinPouch::ClassRef(), &TPouch::ClassRef(),
              &TSmallSack::ClassRef(), &TLargeSack::ClassRef(), &TBackPack::ClassRef(), &TDoor::ClassRef(),
              &TZWindow::ClassRef(), &TTeleDoor::ClassRef(), &TTriggerLink::ClassRef(), &TFloorSwitch::ClassRef(),
              &TFloorSwitchHidden::ClassRef(), &TFloorSwitchInvisible::ClassRef(),
              &TFloorTriggerHidden::ClassRef(), &TFloorTrigger::ClassRef(), &TWinchHorizontal::ClassRef(),
              &TWinchVertical::ClassRef(), &TWallWithRoof::ClassRef(), &TWallFrame::ClassRef(),
              &TStair::ClassRef(), &TLadder::ClassRef(), &TMapLink::ClassRef(), &TWeapon::ClassRef(),
              &TSign::ClassRef()})
            Root->RegisterClass(*classRef);
    }
    // Outside the Root test, so the wall texture hook is installed even when no class could be
    // registered.
    InstallWallTextures();
}

void FinalizeBasicObjects() {
    std::lock_guard<std::mutex> lock(PendingNameLock);
    // An odd number of tele doors leaves a name pending, which the next door made would otherwise
    // take as its own.
    PendingName.clear();
}

}  // namespace zarvo
