#pragma once
// Thing: the base class of every object placed in a map (creatures, items,
// doors, walls, scenery, lights, weather effects, the camera, gizmos, path
// markers and every panel drawn in the 3D view), its small direct
// descendants and the class references through which things are created by
// class name.
//
// Creation is two-phase: construct with NewThing<T>() (or through the root's
// class registry), which runs the C++ constructor (plain member defaults)
// and then the virtual Create(), the set-up that calls the overridable
// operations (SetX, SetHeading, IsMobile, InitDefaults ...) so that a
// descendant's overrides take effect during set-up.
//
// Sections of the class:
//   class references       TThingClass, ZARVO_THING_CLASS, NewThing
//   virtual operations     slots 0..33 in their fixed order
//   non-virtual operations positions, rules, selection, carried items, paths
//   fields                 in declaration order, with their defaults
//
// The operations are implemented in thing.cpp (construction, state, rules,
// selection, carried items), thing_motion.cpp (tick, paths, the turn state
// machine), thing_model.cpp (model loading, bones, animation) and
// thing_render.cpp (in-view test, drawing, labels) and thing_record.cpp
// (the stored record).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/world/string_lists.h"
#include "client/world/thing_list.h"
#include "engine/vector_math.h"

namespace vn3d {
struct TModelRecord;
class TBaseTextureClass;
}  // namespace vn3d

namespace zarvo {

class Thing;
class TWorld;
class TVerbList;
class TLoadStreamObject;
class TBaseAttacksObject;
class TBaseModifierCollection;
class TBaseTerrainRegion;

// ============================================================================
// Class references
// ============================================================================

// What the root's class registry keeps for a creatable class: its name and
// how to construct an instance (the first phase only; the registry then runs
// the virtual Create).
struct TThingClass {
    const char* Name = "";
    Thing* (*Construct)() = nullptr;
};

// Declares a class's name and its class reference. Put it at the top of the
// class body of every Thing descendant.
#define ZARVO_THING_CLASS(Cls)                                             \
public:                                                                    \
    static constexpr const char* kClassName = #Cls;                        \
    const char* ClassName() const override { return kClassName; }          \
    static const ::zarvo::TThingClass& ClassRef() {                        \
        static const ::zarvo::TThingClass ref{kClassName, +[]() -> ::zarvo::Thing* { return new Cls(); }}; \
        return ref;                                                        \
    }                                                                      \
                                                                           \
private:

// Constructs a thing of class T and runs its set-up; the caller owns it.
template <class T>
T* NewThing() {
    T* thing = new T();
    thing->Create();
    return thing;
}

// ============================================================================
// Small records
// ============================================================================

// One waypoint of a path (20 bytes in messages): world x, height, world z,
// grid column and row.
struct TPathRecord {
    float WorldX = 0;
    float Height = 0;
    float WorldZ = 0;
    std::int32_t GridX = 0;
    std::int32_t GridY = 0;
};

// A grid cell (column, row).
struct TGridCell {
    std::int32_t Column = 0;
    std::int32_t Row = 0;
    bool operator==(const TGridCell&) const = default;
};

// The third argument of HandleEvent: the thing that caused the event, a
// text (event 1), the handled flag that the receiver sets (events 13 and 22),
// another sender object (a map shift, a character-sheet buffer), or nothing
// (the modifier events 7 and 8 among others).
struct TEventSender {
    TEventSender() = default;
    TEventSender(std::nullptr_t) {}
    TEventSender(Thing* thing) : Sender(thing) {}
    TEventSender(const std::string* text) : Text(text) {}
    TEventSender(std::uint8_t* handled) : Handled(handled) {}
    static TEventSender Object(void* object) {
        TEventSender s;
        s.Other = object;
        return s;
    }

    Thing* Sender = nullptr;
    const std::string* Text = nullptr;
    std::uint8_t* Handled = nullptr;
    void* Other = nullptr;
};

// Event ids of HandleEvent.
inline constexpr std::int32_t evSetCharacterText = 1;
inline constexpr std::int32_t evArrivedOnCell = 2;
inline constexpr std::int32_t evSteppedOntoCell = 3;
inline constexpr std::int32_t evMoved = 4;
inline constexpr std::int32_t evMarkBlocking = 5;
inline constexpr std::int32_t evMarkPassable = 6;
inline constexpr std::int32_t evModifierAdded = 7;
inline constexpr std::int32_t evModifierDeleted = 8;
inline constexpr std::int32_t evVerbFired = 9;
inline constexpr std::int32_t evSelectionChanged = 10;
inline constexpr std::int32_t evPathSolved = 11;
inline constexpr std::int32_t evRemovedChanged = 12;
inline constexpr std::int32_t evDoubleClickSelected = 13;
inline constexpr std::int32_t evEffectStart = 14;
inline constexpr std::int32_t evEffectStop = 15;
inline constexpr std::int32_t evHourChanged = 16;
inline constexpr std::int32_t evSnapLights = 19;
inline constexpr std::int32_t evDoubleClickHovered = 22;

// Kinds.
inline constexpr std::uint8_t kindPanel = 0;
inline constexpr std::uint8_t kindPathNode = 1;
inline constexpr std::uint8_t kindMobile = 2;
inline constexpr std::uint8_t kindAnimal = 3;
inline constexpr std::uint8_t kindThing = 4;
inline constexpr std::uint8_t kindTerrainObject = 5;
inline constexpr std::uint8_t kindWall = 6;

// Condition bytes.
inline constexpr int condFlatFooted = 0;
inline constexpr int condFlying = 1;
inline constexpr int condInCombat = 4;
inline constexpr int condDying = 5;
inline constexpr int condDead = 6;
inline constexpr int condUncannyDodge = 7;
inline constexpr int condDeleteMark = 8;
inline constexpr int condTerrainBits = 9;

// Render passes.
inline constexpr std::int32_t passNormal = 0;

// Animations of a model that a thing plays by itself (names compared in
// lower case): one it idles in, for ever when the model's idle share is
// whole; one it stands in; one it walks in while it moves.
inline constexpr const char* kIdleAnimationName = "idleanimation";
inline constexpr const char* kStandAnimationName = "stand";
inline constexpr const char* kWalkAnimationName = "walk";

// The model of a thing that names none, and an item's until it is given one.
inline constexpr const char* kDefaultModelFile = "PyramidGreen.cgm";
inline constexpr const char* kDefaultItemModelFile = "SimpleBox.cgm";
inline constexpr std::int32_t passPanels = 1;
inline constexpr std::int32_t passPick = 2;
inline constexpr std::int32_t passEffects = 3;

// Action states and ids of the turn state machine.
inline constexpr std::int32_t asIdle = 0;
inline constexpr std::int32_t asWaiting = 1;
inline constexpr std::int32_t asMoving = 2;
inline constexpr std::int32_t asActing = 3;
inline constexpr std::int32_t asMoveOrAct = 4;
inline constexpr std::int32_t asActThenMove = 5;
inline constexpr std::int32_t asDoubleMoveOrRun = 6;
inline constexpr std::int32_t actAttack = 101;
inline constexpr std::int32_t actDoubleMove = 104;
inline constexpr std::int32_t actRun = 105;
inline constexpr std::int32_t actUse = 106;
inline constexpr std::int32_t actMove = 201;
inline constexpr std::int32_t actFiveFootStep = 301;

// The height above a cell's floor at which things stand.
inline constexpr float kStandingHeight = 0.051f;

// ============================================================================
// Thing
// ============================================================================
// Folds the bytes of values into a 64-bit digest (FNV-1a), for telling
// whether what a thing draws has changed.
class TLookDigest {
public:
    template <class T>
        requires std::is_trivially_copyable_v<T>
    TLookDigest& Add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) {
            value_ ^= b;
            value_ *= 0x100000001b3ull;
        }
        return *this;
    }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

class Thing {
public:
    static constexpr const char* kClassName = "Thing";
    virtual const char* ClassName() const { return kClassName; }
    static const TThingClass& ClassRef();

    Thing();
    // Frees what the thing owns: its verbs, the carried-items list (not the
    // items), its path, its model when OwnsModel is set, and, when living,
    // its rules objects and comma lists. It does not unlink the thing from
    // lists that hold it: TWorld::UnlinkThing does that before a free.
    virtual ~Thing();
    Thing(const Thing&) = delete;
    Thing& operator=(const Thing&) = delete;

    // The set-up run after construction (second phase): positions, heading,
    // defaults, verbs, rules objects for a living thing, then InitDefaults.
    // A descendant that adds set-up overrides it and calls the inherited one
    // first.
    virtual void Create();

    // ---- Virtual operations, slots 0..33 -----------------------------------
    /* 0  */ virtual void AttachToMap();
    /* 1  */ virtual void InitDefaults();
    /* 2  */ virtual void BuildModel();
    /* 3  */ virtual bool IsInView();
    /* 4  */ virtual void StateChanged();
    /* 5  */ virtual void ReleaseGLResources();
    /* 6  */ virtual void ClearLinks();
    /* 7  */ virtual void SetHeading(float angle);
    /* 8  */ virtual void SetRemoved(std::uint8_t flag);
    /* 9  */ virtual void SetVisible(std::uint8_t flag);
    /* 10 */ virtual void SetHitPoints(std::int32_t value);
    /* 11 */ virtual void SetSpeed(std::int32_t feet);
    /* 12 */ virtual void SetPitch(float angle);
    /* 13 */ virtual void SetX(float value);
    /* 14 */ virtual void SetY(float value);
    /* 15 */ virtual void SetZ(float value);
    /* 16 */ virtual void ExecuteVerb(std::int32_t index);
    /* 17 */ virtual bool SendOwnerRecord(std::int32_t kind);
    /* 18 */ virtual std::int32_t GetIndex();
    /* 19 */ virtual void UpdateLayout();
    /* 20 */ virtual void Render(std::int32_t pass);
    /* 21 */ virtual void RenderLabel(std::int32_t pass);
    /* 22 */ virtual void RunScriptText(const std::string& text);
    /* 23 */ virtual std::int32_t RecordSize(std::int32_t version);
    /* 24 */ virtual void AfterPlacement();
    /* 25 */ virtual bool IsMobile();
    // Reads a record of that version into this thing. The record must hold
    // RecordSize(version) bytes: a shorter one is refused (false) and
    // nothing is changed.
    /* 26 */ virtual bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                                         std::int32_t version);
    /* 27 */ virtual void SetModelFile(const std::string& name);
    /* 28 */ virtual void Tick();
    /* 29 */ virtual bool ActOnTurn();
    // Writes the record into a zero-filled buffer of at least
    // RecordSize(version) bytes; a smaller buffer is refused (false) and
    // left as it was.
    /* 30 */ virtual bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                                       std::int32_t version);
    /* 31 */ virtual void PlayAnimation(std::int32_t index);
    /* 32 */ virtual void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender);
    /* 33 */ virtual void Interact(Thing* other);

    // ---- Non-virtual operations ---------------------------------------------
    // Plays the first animation whose name equals the text ignoring case;
    // nothing when none does or without a model.
    void PlayAnimationNamed(std::string_view name);

    bool IsActive() const { return !Removed && Visible; }
    // OwnerMap, or the root's current map.
    TWorld* GetWorld() const;
    void SetOwnerMap(TWorld* map) { OwnerMap = map; }
    TGridCell GetGridCell() const;
    // Distance in cells between the outermost containers of the two things.
    float CellDistance(const Thing* other) const;
    // The thing itself, or the carrier at the end of its container chain
    // (followed at most kMaxContainerDepth steps, so a cycle ends).
    const Thing* OutermostContainer() const;
    std::int32_t GetReach() const;
    float HitPointFraction() const;
    void SetHealthFraction(float fraction);
    std::int32_t GetInitiative() const { return InitiativeTotal; }
    void SetInitiativeRoll(std::int32_t roll);
    void SetBaseFortitude(std::int32_t total);
    void SetBaseReflex(std::int32_t total);
    void SetBaseWill(std::int32_t total);
    const std::string& GetDisplayName() const { return DisplayName.empty() ? Name : DisplayName; }
    std::int32_t DeathThreshold() const { return Constitution >= 0 ? -Constitution : 0; }
    // mode 0 toggles, 1 selects, 2 deselects; then the map's SelectionChanged.
    void Select(std::int32_t mode);
    void SelectExclusive(std::uint8_t flag);
    void AddCarriedItem(Thing* item);
    void DropItem(Thing* item);
    void DropCarriedItems();
    void GrowPath(std::int32_t n);
    void BeginPath();
    bool HasPathLeft() const { return PathIndex < PathCount - 1; }
    // Appends a waypoint, growing the path array as needed.
    void AppendWaypoint(const TPathRecord& waypoint);
    void SnapToCellCentre();
    void LungeAt(std::uint8_t flag, Thing* target);
    // Asks the path resolver for a path to the cell (height in tenths);
    // nothing while no resolver is installed.
    void CallRequestPath(std::int32_t gridX, std::int32_t heightTenths, std::int32_t gridY);
    void FireTriggerScripts(std::int32_t trigger);
    void FindBones();
    // Adds or removes the thing in its map's initiative list by its state.
    void RefreshInitiativeMembership();
    // Clears every reference this thing holds to gone (wielded item, bound
    // flag, targets, container, home flag, the carried list, the verb
    // list's link). Descendants with references of their own extend it.
    virtual void ForgetThing(Thing* gone);
    // A sphere (world coordinates) around everything Render draws for the
    // thing now: its model and the item in its hand. Drawing skips a thing
    // whose sphere the view cannot reach. False when the sphere is not
    // known; such a thing is always drawn (a selected thing, whose markers
    // reach its target; one whose drawing would first place it).
    // Descendants that draw otherwise than Render of Thing answer for what
    // they draw, or false.
    virtual bool DrawnSphere(vn3d::TVector3& centre, float& radius);
    // A digest of everything Render reads that can change while the thing
    // stands still in a region: place, turn, visibility, model and pose (the
    // animation it plays and its model's GeometryStamp), outline, the
    // wielded item. A terrain region records each thing into a display list
    // of its own and draws a thing whose digest changes beside its lists
    // until the digest has stayed the same for a while. Descendants that
    // draw more state mix it in.
    virtual std::uint64_t DrawnLook();
    // Whether Render draws something different from frame to frame without
    // any field changing (the selection markers turn, the pointer's light
    // follows the pick): such a thing is drawn outside a region's list.
    bool DrawnLive() const { return Selected || (Hovered && HoverLight); }

    // Busy marks: a thread that uses the thing (draws it, changes its
    // animation) outside the map's step takes a mark; the step skips marked
    // things. Marks are counted, so no thread clears another's mark.
    void BeginBusy() { Busy.fetch_add(1); }
    void EndBusy();
    bool IsBusy() const { return Busy.load() != 0; }
    // Replaces the model (taking ownership when owns is set). The old model
    // is freed once no busy mark is held on the thing, never while another
    // thread may still draw it.
    void ReplaceModel(vn3d::TModelRecord* model, bool owns);
    // The model to use while a busy mark is held.
    vn3d::TModelRecord* CurrentModel() const { return Model.load(); }

    // The waypoints in use.
    std::span<const TPathRecord> PathRecords() const {
        return {Path.data(), static_cast<std::size_t>(std::clamp<std::int32_t>(PathCount, 0, static_cast<std::int32_t>(Path.size())))};
    }

    static constexpr int kMaxContainerDepth = 64;

    // ---- Fields, in declaration order ----------------------------------------
    float Heading = 0;
    float Pitch = 0;
    std::uint8_t Removed = 0;
    std::uint8_t Visible = 1;
    std::int32_t HitPoints = 0;
    std::int32_t InitiativeBonus = 0;
    std::int32_t InitiativeRoll = 0;
    std::uint8_t Moving = 0;
    std::string DisplayName;
    std::uint8_t Selected = 0;
    std::int32_t Speed = 0;
    TWorld* OwnerMap = nullptr;
    float MarkerPhase = 0;
    std::int32_t StandAnimation = -1;
    std::int32_t WalkAnimation = -1;
    std::int32_t IdleAnimations[3] = {-1, -1, -1};
    std::uint8_t Resettable = 1;
    // The model header's bounding values: minimum x, y, z, maximum x, y, z.
    float Bounds[6] = {0, 0, 0, 0, 0, 0};
    float LabelHeight = 0;
    std::uint8_t Placed = 0;
    std::int32_t ActionState = 0;
    std::int32_t MoveActionId = 0;
    std::int32_t ActionId = 0;
    std::uint8_t AttackStarted = 0;
    std::uint8_t PathCut = 0;
    std::uint8_t TurnDone = 0;
    std::int32_t SquaresLeft = 0;
    std::int32_t ActionTargetId = 0;
    std::uint8_t ShowLabel = 1;
    std::uint8_t AutoPlace = 1;
    std::uint8_t HoverLight = 1;
    std::int32_t CurrentAnimation = -1;
    std::uint8_t AnimateNow = 0;
    std::uint8_t AlwaysAnimate = 0;
    float Step = 0;
    float StepFactor = 0.015f;
    std::int32_t AuxInt1 = 0;
    vn3d::TBaseTextureClass* AvatarTexture = nullptr;
    std::uint8_t OnGround = 1;
    std::uint8_t Turnable = 1;
    std::uint8_t RoundStartMove = 0;
    std::int32_t AuxInt2 = 0;
    vn3d::TVector3 MoveTarget;
    std::int32_t StepsTaken = 0;
    std::uint8_t DropMode = 1;
    Thing* WieldedItem = nullptr;
    vn3d::TVector3 FootPosition;
    std::uint8_t Walking = 0;
    std::int32_t PendingActions[5] = {0, 0, 0, 0, 0};
    float FallSpeed = 0.015f;
    std::int32_t HandBone = -1;
    Thing* Container = nullptr;
    std::uint8_t Hovered = 0;
    Thing* AuxRef1 = nullptr;
    // Read it with CurrentModel() while a busy mark is held; replace it only
    // through SetModelFile or ReplaceModel.
    std::atomic<vn3d::TModelRecord*> Model{nullptr};
    std::string ModelFile;
    std::string AvatarFile;
    // A count of busy marks (see BeginBusy).
    std::atomic<std::uint8_t> Busy{0};
    std::int32_t NetworkId = 0;
    std::int32_t RecordId = 0;
    float IdleAnimationShare = 0;
    std::int32_t MapIndex = 0;
    std::int32_t InventoryX = 10;
    std::int32_t InventoryY = 10;
    std::uint8_t InventoryPlaced = 0;
    std::int32_t InventoryWidth = 0;
    std::int32_t InventoryHeight = 0;
    float InventoryScale = 0;
    // Living things only; the list, not the items, is owned.
    std::unique_ptr<TThingList> CarriedItems;
    vn3d::TVector3 Position;
    vn3d::TVector3 HomePosition;
    std::uint8_t InRegion = 0;
    std::uint8_t RegionAttached = 0;
    TBaseTerrainRegion* Region = nullptr;
    std::uint8_t HideFromPeers = 0;
    std::uint8_t OwnsModel = 1;
    std::uint8_t HoldHeight = 0;
    // The thing's portrait panel in the portrait list.
    Thing* ListEntry = nullptr;
    // PathCapacity records, zero-filled beyond PathCount.
    std::vector<TPathRecord> Path;
    std::int32_t PathIndex = -1;
    std::int32_t PathCount = 0;
    std::uint8_t Kind = kindThing;
    std::uint8_t Conditions[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t LocalOnly = 0;
    std::unique_ptr<TVerbList> Verbs;
    std::uint8_t TakesTurns = 1;
    std::uint8_t Outline = 0;
    std::string Name;
    std::string OwnerPlayerName;
    std::unique_ptr<TArmourClass> ArmourClass;
    std::unique_ptr<TBaseAttacksObject> Attacks;
    std::int32_t Face = 5;
    std::int32_t Reach = 5;
    std::int32_t BaseFortitude = 0;
    std::int32_t BaseReflex = 0;
    std::int32_t BaseWill = 0;
    std::string ValueText;
    std::int32_t AuxInt3 = 0;
    std::int32_t InitiativeTotal = 0;
    std::int32_t MaxHitPoints = 0;
    std::uint8_t AuxFlag2 = 0;
    std::unique_ptr<TBaseModifierCollection> Modifiers;
    std::string AuxText1;
    std::int32_t Strength = 0;
    std::int32_t Dexterity = 0;
    std::int32_t Constitution = 0;
    std::int32_t Intelligence = 0;
    std::int32_t Wisdom = 0;
    std::int32_t Charisma = 0;
    std::int32_t Fae = 0;
    std::int32_t RangeIncrement = 0;
    std::string Damage;
    std::string CriticalText;
    std::string AuxText3;
    // A living thing's own lists, or the root's shared ones.
    TZarvoString* ExtraAbilities = nullptr;
    TZarvoString* Skills = nullptr;
    TZarvoString* Feats = nullptr;
    std::int32_t BehaviourMode = 0;
    std::int32_t ControlValue = 0;
    std::int32_t PathCapacity = 0;
    float RunFactor = 4.0f;
    Thing* BoundFlag = nullptr;
    Thing* AttackTarget = nullptr;
    Thing* UseObject = nullptr;
    float Weight = 0;

protected:
    // Applies the model's properties (bounds, face, animations, inventory
    // size) after a new model was set.
    void ReadModelProperties();

private:
    // Frees retired models when no busy mark is held.
    void FreeRetiredModels();

    // A living thing's own comma lists.
    std::unique_ptr<TZarvoString> ownExtraAbilities_;
    std::unique_ptr<TZarvoString> ownSkills_;
    std::unique_ptr<TZarvoString> ownFeats_;
    // Models replaced while a busy mark was held, waiting to be freed.
    std::mutex retiredLock_;
    std::vector<vn3d::TModelRecord*> retiredModels_;
};

// ============================================================================
// Direct descendants
// ============================================================================

class TMobile : public Thing {
    ZARVO_THING_CLASS(TMobile)
public:
    void InitDefaults() override;
    bool IsMobile() override { return true; }
};

class TTerrainObject : public Thing {
    ZARVO_THING_CLASS(TTerrainObject)
public:
    void InitDefaults() override;
    void AfterPlacement() override;
};

class TBaseMap;

class TBaseAnimal : public Thing {
    ZARVO_THING_CLASS(TBaseAnimal)
public:
    void InitDefaults() override;

    // Where the animal was first placed, and the terrain grid holding it.
    vn3d::TVector3 HomePoint;
    TBaseMap* HomeGrid = nullptr;
};

class TBaseItem : public Thing {
    ZARVO_THING_CLASS(TBaseItem)
public:
    void InitDefaults() override;
    std::int32_t RecordSize(std::int32_t version) override;
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                      std::int32_t version) override;
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    // Slot 34: takes Name and every item field except RegionBound from the
    // template; RegionBound is cleared.
    virtual void CopyFromTemplate(const TBaseItem& from);

    std::uint8_t RegionBound = 0;
    std::int32_t ItemCategory = 0;
    std::int32_t ItemClass = 0;
    std::int32_t ItemClassFlags = 0;
    std::string ItemText;
    float Cost = 0;
    std::int32_t ItemValue = 0;
    std::string UseCondition;
    std::string UseCondition2;
    std::string Distribution;
    std::string ShortName;
    std::string Description;
};

class TListableItem : public TBaseItem {
    ZARVO_THING_CLASS(TListableItem)
public:
    // The game data's "<list>" and "<location>".
    std::string ListName;
    std::string Location;
};

// Installs the armour-class readers of string_lists.h, which read a
// thing's Dexterity and conditions.
void InstallArmourOwnerReaders();

}  // namespace zarvo
