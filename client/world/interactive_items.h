#pragma once
// Interactive items: things that open and close (containers, doors,
// windows), teleport doors that move a creature to their partner door in any
// map, trigger links that run a named script when a verb fires, and triggers
// and switches (winches, floor switches, hidden floor traps) that creatures
// may discover with a Perception roll. Each carries its own verb ("Open" /
// "Close", "On" / "Off") as the first entry of its verbs; the verb menu and
// the network run it.
//
// The unit's start-up (InitBasicObjects) registers these classes and the
// walls by name with the root's class registry, then chains the map-created
// hook that gives every map its wall textures (walls.h).
//
// Threads: events arrive on whichever thread moves the creatures (the
// field's motion thread or the network thread), under the world lock.
//
// Sections:
//   verbs
//   closable items, containers, entry ways, doors, tele doors, windows
//   signs, trigger links, keys, links, stairs, weapons
//   triggers and switches
//   unit start-up

#include <array>
#include <cstdint>
#include <string>

#include "client/world/thing.h"
#include "client/world/verbs.h"

namespace zarvo {

// ============================================================================
// Verbs
// ============================================================================

// Opens a closed item and closes an open one; its caption names what it
// does next.
class TOpenClosableItemToggleVerb : public TBaseVerb {
public:
    void Execute(Thing* thing) override;
};

// Switches a trigger on or off; its caption names what it does next.
class TTriggerToggleVerb : public TBaseVerb {
public:
    void Execute(Thing* thing) override;
};

// ============================================================================
// Closable items
// ============================================================================

class TClosableItem : public TBaseItem {
    ZARVO_THING_CLASS(TClosableItem)
public:
    // Size of the closable block behind the item block.
    static constexpr std::int32_t kBlockSize = 6;

    void InitDefaults() override;
    std::int32_t RecordSize(std::int32_t version) override;
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                      std::int32_t version) override;
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    void ForgetThing(Thing* gone) override;

    // Slot 35: only when open: closes, plays "Close", renames the verb.
    virtual void Close();
    // Slot 36: only when closed: opens, plays "Open", renames the verb.
    virtual void Open();

    // The verb's caption: "Close" while open, else "Open".
    void RefreshCaption();

    std::uint8_t IsOpen = 0;
    // Stored and sent; no behaviour here.
    std::uint8_t SecondFlag = 0;
    // The first entry of Verbs.
    TOpenClosableItemToggleVerb* ToggleVerb = nullptr;
    // Stored by network id; no behaviour here.
    Thing* Key = nullptr;
};

class TContainer : public TClosableItem {
    ZARVO_THING_CLASS(TContainer)
};
class TChest : public TContainer {
    ZARVO_THING_CLASS(TChest)
};
class TSack : public TContainer {
    ZARVO_THING_CLASS(TSack)
};
class TJewelleryBox : public TChest {
    ZARVO_THING_CLASS(TJewelleryBox)
};
class TMediumChest : public TChest {
    ZARVO_THING_CLASS(TMediumChest)
};
class TLargeChest : public TChest {
    ZARVO_THING_CLASS(TLargeChest)
};
class TCoinPouch : public TSack {
    ZARVO_THING_CLASS(TCoinPouch)
};
class TPouch : public TSack {
    ZARVO_THING_CLASS(TPouch)
};
class TSmallSack : public TSack {
    ZARVO_THING_CLASS(TSmallSack)
};
class TLargeSack : public TSack {
    ZARVO_THING_CLASS(TLargeSack)
};
class TBackPack : public TSack {
    ZARVO_THING_CLASS(TBackPack)
};

// An opening in a wall: it blocks its cell in the terrain's blocking pass
// and, while open, makes it passable in the doors pass. Its first draw makes
// the walls of its map rebuild their geometry.
class TEntryWay : public TClosableItem {
    ZARVO_THING_CLASS(TEntryWay)
public:
    void InitDefaults() override;
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    void Close() override;
    void Open() override;
    void Render(std::int32_t pass) override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // False until its first draw has made the walls cut their openings.
    bool DrawnSphere(vn3d::TVector3& centre, float& radius) override;

    std::uint8_t WallsNeedRebuild = 1;

private:
    // Asks the terrain for a doors refresh at the item's cell.
    void InvalidateDoors();
};

class TDoor : public TEntryWay {
    ZARVO_THING_CLASS(TDoor)
public:
    void InitDefaults() override;
};

// A door that moves a creature touching it to its partner: the other tele
// door of the same name, in this map or any other. Doors made one after the
// other share a generated name.
class TTeleDoor : public TEntryWay {
    ZARVO_THING_CLASS(TTeleDoor)
public:
    void InitDefaults() override;
    // On a player client a generated name ("tele" in it) is emptied, so the
    // client's copies never teleport locally.
    void AfterPlacement() override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    // The first other tele door of the same name (ignoring case), in this
    // door's map first, then in the root's maps in order; with matchModel,
    // only one with the same model file too. Nothing for an unnamed door.
    TTeleDoor* FindPartner(bool matchModel);
    // Puts the creature at the partner's position; a partner in another
    // map takes the creature into that map.
    void Teleport(Thing* creature, TTeleDoor* partner);
};

class TZWindow : public TEntryWay {
    ZARVO_THING_CLASS(TZWindow)
};

// The name the next tele door takes (empty: a new pair starts). Shared by
// all maps; emptied by the unit's finalisation.
std::string PendingTeleDoorName();

// ============================================================================
// Signs, trigger links, keys, links, stairs, weapons
// ============================================================================

class TSign : public TBaseItem {
    ZARVO_THING_CLASS(TSign)
public:
    void InitDefaults() override;
};

// Runs its trigger script (through the script gateway) when a verb of a
// thing linked to it fires. It stays on this client.
class TTriggerLink : public TBaseItem {
    ZARVO_THING_CLASS(TTriggerLink)
public:
    static constexpr std::int32_t kBlockSize = 16;
    // The first record version that carries the block.
    static constexpr std::int32_t kBlockVersion = 4;

    void InitDefaults() override;
    std::int32_t RecordSize(std::int32_t version) override;
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                      std::int32_t version) override;
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    std::string ScriptName;
};

class TKey : public TBaseItem {
    ZARVO_THING_CLASS(TKey)
};
class TBasicLink : public TBaseItem {
    ZARVO_THING_CLASS(TBasicLink)
};
class TMapLink : public TBasicLink {
    ZARVO_THING_CLASS(TMapLink)
};
class TBasicStair : public TBasicLink {
    ZARVO_THING_CLASS(TBasicStair)
};
class TStair : public TBasicStair {
    ZARVO_THING_CLASS(TStair)
};
class TLadder : public TBasicStair {
    ZARVO_THING_CLASS(TLadder)
};
class TWeapon : public TBaseItem {
    ZARVO_THING_CLASS(TWeapon)
};

// ============================================================================
// Triggers and switches
// ============================================================================

// A switch or trap. While hidden, creatures that touch it roll Perception
// against its DC (rolled once, on the first untried touch); a roll above
// the DC reveals it. A toucher less intelligent than the trigger springs it.
class TTrigger : public TBaseItem {
    ZARVO_THING_CLASS(TTrigger)
public:
    static constexpr int kTriedCapacity = 40;

    void InitDefaults() override;
    // The new model starts in its off pose ("Deactivate").
    void SetModelFile(const std::string& name) override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    // Slot 35: only when inactive: on, plays "Activate", renames the verb.
    virtual void Activate();
    // Slot 36: only when active: off, plays "Deactivate", renames the verb.
    virtual void Deactivate();

    // Whether the toucher may set the trigger off; Wisdom selects who: 1 any
    // mobile thing, 2 anything, any other value a toucher whose ControlValue
    // is 1.
    bool AcceptsToucher(Thing* toucher) const;
    // Whether the toucher's network id is among the tried ids counted.
    bool HasTried(const Thing* toucher) const;
    // The verb's caption: "Off" while active, else "On".
    void RefreshCaption();

    std::uint8_t Active = 0;
    // The first entry of Verbs.
    TTriggerToggleVerb* ToggleVerb = nullptr;
    std::array<std::int32_t, kTriedCapacity> TriedIds{};
    std::int32_t TriedCount = 0;
    std::uint8_t Hidden = 0;
    std::uint8_t DCRolled = 0;
    std::int32_t DC = 0;
};

class TSwitch : public TTrigger {
    ZARVO_THING_CLASS(TSwitch)
};

class TWinchVertical : public TSwitch {
    ZARVO_THING_CLASS(TWinchVertical)
public:
    void Activate() override;
    void Deactivate() override;
};

class TWinchHorizontal : public TSwitch {
    ZARVO_THING_CLASS(TWinchHorizontal)
public:
    void Activate() override;
    void Deactivate() override;
};

class TFloorSwitch : public TSwitch {
    ZARVO_THING_CLASS(TFloorSwitch)
};

class TFloorSwitchHidden : public TFloorSwitch {
    ZARVO_THING_CLASS(TFloorSwitchHidden)
public:
    void InitDefaults() override;
};

class TFloorSwitchInvisible : public TFloorSwitch {
    ZARVO_THING_CLASS(TFloorSwitchInvisible)
public:
    void InitDefaults() override;
};

// A hidden trap: value text "5D8", a Dexterity of three times a d6 roll and
// an Intelligence of 100, so any toucher of lower Intelligence springs it
// while it is hidden.
class TFloorTriggerHidden : public TFloorSwitch {
    ZARVO_THING_CLASS(TFloorTriggerHidden)
public:
    void InitDefaults() override;
};

// A visible floor plate that toggles on every touch the filter accepts.
class TFloorTrigger : public TFloorSwitch {
    ZARVO_THING_CLASS(TFloorTrigger)
public:
    void InitDefaults() override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
};

// ============================================================================
// Unit start-up
// ============================================================================

// Registers the classes of the unit (items, triggers, walls) in their order
// and chains AttachWallTextures into the map-created hook.
void InitBasicObjects();
// Empties the pending tele-door name.
void FinalizeBasicObjects();

}  // namespace zarvo
