// The dispatcher's steps for things: records, control, health, visibility,
// models, abilities, spawning, lunges, notifications, attacks, binary
// records, verbs, headings, removal, carried items and modifiers; and for
// positions and paths.
//
// Sections:
//   helpers
//   things
//   carried items and modifiers
//   positions and paths
//   the step table
#include <cmath>
#include <string_view>
#include <vector>

#include "client/net/dispatcher.h"
#include "client/net/dispatcher_steps.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/terrain_bases.h"
#include "client/world/thing.h"
#include "client/world/thing_record.h"
#include "client/world/verbs.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// ============================================================================
// Helpers
// ============================================================================

constexpr TStepResult kApplied = TStepResult::Applied;
constexpr TStepResult kRefused = TStepResult::Refused;

// The class whose first received player record places the camera.
constexpr std::string_view kPlayerClassName = "TPlayer";
// The abilities a thing made from a record starts with, until its stats
// arrive.
constexpr std::int32_t kUnknownAbility = -2;

// A hit-point fraction becomes a whole number of hit points out of 100; one
// that is not a number, or too large for that, is refused.
bool FractionFits(float fraction) { return std::isfinite(fraction) && std::fabs(fraction) <= 2.0e7f; }

// FindByNetId of W; nothing without a map. Call with the world lock held.
Thing* Find(const TStep& step, std::int32_t id) { return step.World ? step.World->FindByNetId(id) : nullptr; }

void SetPosition(Thing* thing, const vn3d::TVector3& p) {
    thing->SetX(p.x);
    thing->SetY(p.y);
    thing->SetZ(p.z);
}

// Whether putting the item into the carrier would close a loop of
// containers: the item is the carrier or holds it, however deep.
bool ClosesContainerLoop(const Thing* carrier, const Thing* item) {
    const Thing* holder = carrier;
    for (int depth = 0; holder && depth <= Thing::kMaxContainerDepth; ++depth, holder = holder->Container)
        if (holder == item) return true;
    return false;
}

// The modifier entry the host named with this id, or nothing.
TBaseModifierObject* EntryWithId(TBaseModifierCollection& modifiers, std::int32_t id) {
    for (int i = 0; i < modifiers.Count(); ++i) {
        TBaseModifierObject* entry = modifiers.Get(i);
        if (entry && entry->Id == id) return entry;
    }
    return nullptr;
}

// The description of the modifier definition of that name among the
// root's own things; found says whether there is one.
std::string DefinitionText(const std::string& name, bool& found) {
    Thing* definition = Root ? Root->OwnedThings.FindByName(name) : nullptr;
    found = definition != nullptr;
    auto* item = dynamic_cast<TBaseItem*>(definition);
    return item ? item->Description : std::string();
}

// ============================================================================
// Things
// ============================================================================

// 103: finds or creates the thing, then sets its basic state.
TStepResult ThingRecord(TStep& step) {
    std::optional<TThingRecordMessage> m = ReadThingRecordMessage(step.Message);
    if (!m || !FractionFits(m->HitPointFraction)) return kRefused;
    TWorld* map = step.World;
    if (!map) return kApplied;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = map->FindByNetId(m->Id);
    if (!thing) {
        // A class no unit registered: the record is ignored.
        if (!Root || !Root->FindClass(m->ClassName)) return kApplied;
        thing = map->CreateThing(m->ClassName);
        if (!thing) return kApplied;
        for (std::int32_t* ability : {&thing->Strength, &thing->Dexterity, &thing->Constitution, &thing->Intelligence,
                                      &thing->Wisdom, &thing->Charisma, &thing->Fae})
            *ability = kUnknownAbility;
        thing->NetworkId = m->Id;
        thing->AutoPlace = 0;
        // The first player after a join: the camera goes where it stands.
        if (thing->ClassName() == kPlayerClassName && step.Context.TakeFirstPlayerPending() && map->Camera) {
            map->Camera->SetX(m->Position.x);
            map->Camera->SetZ(m->Position.z);
        }
    }
    SetPosition(thing, m->Position);
    thing->Name = m->Name;
    thing->SetHealthFraction(m->HitPointFraction);
    thing->ControlValue = m->ControlValue;
    thing->OnGround = 1;
    thing->SetVisible(m->Visible);
    thing->SetSpeed(m->Speed);
    thing->SetHeading(m->Heading);
    return kApplied;
}

// 104, 105: control of a thing granted to this participant or released.
TStepResult ControlChanged(TStep& step) {
    std::optional<std::int32_t> id = ReadThingIdMessage(step.Message);
    if (!id) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, *id);
    if (!thing) return kApplied;
    if (step.Type == msgControlGranted)
        thing->BehaviourMode = 3;
    else if (thing->BehaviourMode == -2)
        thing->BehaviourMode = 1;
    return kApplied;
}

// 106.
TStepResult Health(TStep& step) {
    std::optional<THealthMessage> m = ReadHealthMessage(step.Message);
    if (!m || !FractionFits(m->HitPointFraction)) return kRefused;
    TWorldLockGuard lock(WorldLock());
    if (Thing* thing = Find(step, m->Id)) thing->SetHealthFraction(m->HitPointFraction);
    return kApplied;
}

// 108: aux 1 shows the thing, 2 hides it, anything else changes nothing.
TStepResult Visibility(TStep& step) {
    std::optional<TThingVisibleMessage> m = ReadThingVisibleMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    if (thing && m->Aux == 1) thing->SetVisible(1);
    if (thing && m->Aux == 2) thing->SetVisible(0);
    return kApplied;
}

// 111: the thing takes the model file; one that is not here is asked for,
// once per name in this run.
TStepResult SetModel(TStep& step) {
    std::optional<TSetModelMessage> m = ReadSetModelMessage(step.Message);
    if (!m) return kRefused;
    const std::string& name = m->ModelFile;
    Thing* thing = nullptr;
    {
        TWorldLockGuard lock(WorldLock());
        thing = Find(step, m->Id);
        if (!thing || !thing->OwnsModel || thing->ModelFile == name) return kApplied;
        // The model is read without the world lock; the mark keeps the
        // thing from being freed meanwhile.
        thing->BeginBusy();
    }
    thing->SetModelFile(name);
    const bool onDisk = ModelFileExists(name);
    bool ask = false;
    {
        TWorldLockGuard lock(WorldLock());
        if (!(thing->CurrentModel() && onDisk)) {
            // The name stays, so the file's arrival finds the thing.
            thing->ModelFile = name;
            ask = !name.empty() && FirstRequestOf(name);
        }
    }
    thing->EndBusy();
    if (ask) step.AnswerText(msgRequestModelFile, name, true);
    return kApplied;
}

// 113: the six abilities; Fae and hit points are not taken.
TStepResult Stats(TStep& step) {
    std::optional<TThingStatsMessage> m = ReadThingStatsMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    if (!thing) return kApplied;
    std::int32_t* abilities[] = {&thing->Strength,     &thing->Dexterity, &thing->Constitution,
                                 &thing->Intelligence, &thing->Wisdom,    &thing->Charisma};
    for (std::size_t i = 0; i < m->Abilities.size(); ++i) *abilities[i] = m->Abilities[i];
    return kApplied;
}

// 114: one thing of every registered class of that name, placed and given
// the model, then added to W. It carries no network id.
TStepResult Spawn(TStep& step) {
    std::optional<TSpawnThingMessage> m = ReadSpawnThingMessage(step.Message);
    if (!m) return kRefused;
    TWorld* map = step.World;
    if (!map || !Root) return kApplied;
    const std::string wanted = platform::LowerAscii(m->ClassName);
    std::vector<const TThingClass*> classes;
    {
        TWorldLockGuard lock(WorldLock());
        for (const TThingClass* c : Root->Classes)
            if (c && c->Construct && platform::LowerAscii(c->Name) == wanted) classes.push_back(c);
    }
    for (const TThingClass* c : classes) {
        // Set up before it joins the map, so nothing else sees it yet.
        Thing* thing = c->Construct();
        if (!thing) continue;
        thing->Create();
        SetPosition(thing, m->Position);
        if ((thing->OwnsModel || !thing->CurrentModel()) && thing->ModelFile != m->ModelFile)
            thing->SetModelFile(m->ModelFile);
        map->AddThing(thing);
    }
    return kApplied;
}

// 115: the first thing lunges at the second (and reports it back).
TStepResult Lunge(TStep& step) {
    std::optional<TLungeMessage> m = ReadLungeMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* first = Find(step, m->Id);
    Thing* second = Find(step, m->OtherId);
    if (first && second) first->LungeAt(m->Flag, second);
    return kApplied;
}

// 116: a floating notification of kind 0.
TStepResult Notification(TStep& step) {
    std::optional<TNotificationMessage> m = ReadNotificationMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    if (step.World && step.World->FloatingNotifications)
        step.World->FloatingNotifications->Add(m->Text, 0, m->X, m->Y, m->Z);
    return kApplied;
}

// 117: the attack lines of a living thing.
TStepResult AttackText(TStep& step) {
    std::optional<TThingTextMessage> m = ReadAttackTextMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    if (IsLiving(thing) && thing->Attacks) thing->Attacks->SetAttacksText(m->Text);
    return kApplied;
}

// 118: the thing's damage text.
TStepResult ListText(TStep& step) {
    std::optional<TThingTextMessage> m = ReadSetListTextMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    if (Thing* thing = Find(step, m->Id)) thing->Damage = m->Text;
    return kApplied;
}

// 119: out of its container, then placed (written directly: the move
// target may differ from the position).
TStepResult Placed(TStep& step) {
    std::optional<TThingPlacedMessage> m = ReadThingPlacedMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    if (!thing) return kApplied;
    if (thing->Container) thing->Container->DropItem(thing);
    thing->Position = m->Position;
    thing->MoveTarget = m->MoveTarget;
    return kApplied;
}

// 121: the attack state of a creature this participant controls; its
// attack roll window opens at the current attack.
TStepResult AttackRequest(TStep& step) {
    std::optional<TAttackRequestMessage> m = ReadAttackRequestMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* attacker = Find(step, m->AttackerId);
    if (!IsLiving(attacker) || !attacker->Attacks) return kApplied;
    TBaseAttacksObject& attacks = *attacker->Attacks;
    attacks.AttackModifier = m->AttackModifier;
    attacks.DamageValue = m->DamageValue;
    attacks.StrengthModifier = m->StrengthModifier;
    attacks.TargetArmourClass = m->TargetArmourClass;
    attacks.AttackAbilityText = m->AttackAbilityText;
    attacks.DamageAbilityText = m->DamageAbilityText;
    attacks.TargetArmourText = m->TargetArmourText;
    attacks.ChosenLine = m->ChosenLine;
    attacks.CurrentAttack = m->CurrentAttack;
    attacks.DamageDice = m->DamageDice;
    attacks.CriticalRange = m->CriticalRange;
    attacks.ExpandedList.Clear();

    Thing* target = Find(step, m->TargetId);
    if (!target) return kApplied;
    attacker->AttackTarget = target;
    attacks.CurrentAttackNumber = 1;
    TBasePanelAttack* window = step.World->AttackPanel;
    if (!window) return kApplied;
    // The roll's results go out through the attacks object of the window's
    // attacker, found when the roll is done: a creature freed meanwhile has
    // left the window.
    window->RollDone = [](TBasePanelAttack* rolled) {
        TWorldLockGuard lock(WorldLock());
        Thing* who = rolled ? rolled->Attacker : nullptr;
        if (who && who->Attacks) who->Attacks->ReportRoll();
    };
    window->SetAttacker(attacker);
    window->SelectAttack(1, attacks.CurrentAttack);
    return kApplied;
}

// 123: a whole thing record of the current version.
TStepResult BinaryRecord(TStep& step) {
    std::optional<TThingBinaryRecordMessage> m = ReadThingBinaryRecordMessage(step.Message);
    if (!m) return kRefused;
    TLoadStreamObject* context = step.Context.RecordLoadContext();
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    if (!thing) return kApplied;
    if (!context) return kRefused;
    const std::int32_t size = thing->RecordSize(kThingRecordVersion);
    if (size < 0 || m->Record.size() < static_cast<std::size_t>(size)) return kRefused;
    return thing->LoadFromRecord(m->Record, *context, kThingRecordVersion) ? kApplied : kRefused;
}

// 124: runs the verb of that caption (which reports it back).
TStepResult ExecuteVerb(TStep& step) {
    std::optional<TExecuteVerbMessage> m = ReadExecuteVerbMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    if (!thing || !thing->Verbs) return kApplied;
    if (TBaseVerb* verb = thing->Verbs->Get(thing->Verbs->IndexOfName(m->Caption))) verb->Execute(thing);
    return kApplied;
}

// 125.
TStepResult Heading(TStep& step) {
    std::optional<TSetHeadingMessage> m = ReadSetHeadingMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    if (Thing* thing = Find(step, m->Id)) thing->SetHeading(m->Heading);
    return kApplied;
}

// 126: removed (which reports the removal back).
TStepResult Removed(TStep& step) {
    std::optional<std::int32_t> id = ReadThingIdMessage(step.Message);
    if (!id) return kRefused;
    TWorldLockGuard lock(WorldLock());
    if (Thing* thing = Find(step, *id)) thing->SetRemoved(1);
    return kApplied;
}

// ============================================================================
// Carried items and modifiers
// ============================================================================

// 1014: each (carrier, item) pair puts the item into the carrier.
TStepResult CarriedItems(TStep& step) {
    std::optional<std::vector<TIdPair>> pairs = ReadCarriedItemsMessage(step.Message);
    if (!pairs) return kRefused;
    TWorldLockGuard lock(WorldLock());
    for (const TIdPair& pair : *pairs) {
        Thing* carrier = Find(step, pair.First);
        Thing* item = Find(step, pair.Second);
        if (!carrier || !item || !carrier->CarriedItems) continue;
        // A thing never ends up inside itself, and a list holds an item
        // once.
        if (ClosesContainerLoop(carrier, item)) continue;
        if (!carrier->CarriedItems->Contains(item)) carrier->CarriedItems->Append(item);
        item->Container = carrier;
        item->OnGround = 0;
    }
    return kApplied;
}

// 2007: adds or updates the modifier the host named with its id; an unknown
// definition is asked for.
TStepResult Modifier(TStep& step) {
    std::optional<TModifierMessage> m = ReadModifierMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    if (!IsLiving(thing)) return kApplied;
    bool known = false;
    const std::string text = DefinitionText(m->Name, known);
    if (!known) step.Answer(msgRequestModifierDef, static_cast<std::uint32_t>(m->ModifierId));
    TBaseModifierCollection* modifiers = thing->Modifiers.get();
    if (!modifiers) return kApplied;
    TBaseModifierObject* entry = EntryWithId(*modifiers, m->ModifierId);
    if (!entry) {
        const std::int32_t index = modifiers->AddModifier(m->Name, text, nullptr, m->Value, 0, 1);
        entry = modifiers->Get(index);
    } else {
        entry->Name = m->Name;
        entry->Duration = m->Value;
    }
    if (entry) {
        entry->Id = m->ModifierId;
        entry->Stale = 0;
    }
    return kApplied;
}

// 2009: the definition's text, for the entries of that id and for the
// definition the root keeps.
TStepResult ModifierDefinition(TStep& step) {
    std::optional<TModifierDefMessage> m = ReadModifierDefMessage(step.Message);
    if (!m) return kRefused;
    if (!step.World) return kApplied;
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : step.World->ActiveSlots()) {
        if (!IsLiving(thing) || !thing->Modifiers) continue;
        TBaseModifierObject* entry = EntryWithId(*thing->Modifiers, m->ModifierId);
        if (!entry) continue;
        entry->Text = m->Text;
        Thing* definition = Root ? Root->OwnedThings.FindByName(entry->Name) : nullptr;
        if (auto* item = dynamic_cast<TBaseItem*>(definition)) item->Description = m->Text;
    }
    return kApplied;
}

// 2010: a living thing's carried list is emptied; the items stay as they
// are.
TStepResult DropAll(TStep& step) {
    std::optional<std::int32_t> id = ReadThingIdMessage(step.Message);
    if (!id) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, *id);
    if (IsLiving(thing) && thing->CarriedItems) thing->CarriedItems->ClearList();
    return kApplied;
}

// 2011.
TStepResult AddCarried(TStep& step) {
    std::optional<TAddCarriedItemMessage> m = ReadAddCarriedItemMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* carrier = Find(step, m->CarrierId);
    Thing* item = Find(step, m->ItemId);
    if (carrier && item && !ClosesContainerLoop(carrier, item)) carrier->AddCarriedItem(item);
    return kApplied;
}

// 2012: every modifier of a living thing is stale until the host sends it
// again.
TStepResult ModifierListBegin(TStep& step) {
    std::optional<std::int32_t> id = ReadThingIdMessage(step.Message);
    if (!id) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, *id);
    if (!IsLiving(thing) || !thing->Modifiers) return kApplied;
    for (int i = 0; i < thing->Modifiers->Count(); ++i)
        if (TBaseModifierObject* entry = thing->Modifiers->Get(i)) entry->Stale = 1;
    return kApplied;
}

// ============================================================================
// Positions and paths
// ============================================================================

// 2000.
TStepResult Position(TStep& step) {
    std::optional<TThingPositionMessage> m = ReadThingPositionMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    if (Thing* thing = Find(step, m->Id)) SetPosition(thing, m->Position);
    return kApplied;
}

// 2005.
TStepResult StopPath(TStep& step) {
    std::optional<std::int32_t> id = ReadThingIdMessage(step.Message);
    if (!id) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, *id);
    if (thing && thing->PathCount > 0) thing->PathCount = 0;
    return kApplied;
}

// 2006: the path as sent; a message without usable waypoints asks the
// local path resolver for a path to the last waypoint instead.
TStepResult MovePath(TStep& step) {
    std::optional<TMovePathMessage> m = ReadMovePathMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    if (!thing) return kApplied;
    if (m->HasWaypoints) {
        if (m->Count > thing->PathCapacity) thing->GrowPath(m->Count - thing->PathCapacity + 5);
        if (thing->Path.size() < m->Waypoints.size()) return kRefused;
        TBaseTerrain* terrain = step.World ? step.World->Terrain.get() : nullptr;
        for (std::size_t i = 0; i < m->Waypoints.size(); ++i) {
            TPathRecord& record = thing->Path[i];
            record.GridX = m->Waypoints[i].Column;
            record.GridY = m->Waypoints[i].Row;
            // The height keeps its value.
            if (terrain) {
                record.WorldX = terrain->GridToWorldX(record.GridX);
                record.WorldZ = terrain->GridToWorldZ(record.GridY);
            }
        }
        thing->PathCount = m->Count;
        thing->PathIndex = -1;
    } else {
        thing->PathCount = 0;
        thing->CallRequestPath(m->LastColumn, 0, m->LastRow);
    }
    if (m->StartWalking()) {
        thing->SquaresLeft = m->SquaresLeft;
        thing->BeginPath();
    }
    return kApplied;
}

}  // namespace

// ============================================================================
// The step table
// ============================================================================

bool RunThingStep(TStep& step, TStepResult& result) {
    TStepResult (*run)(TStep&) = nullptr;
    switch (step.Type) {
        case msgThingRecord: run = ThingRecord; break;
        case msgControlGranted:
        case msgControlReleased: run = ControlChanged; break;
        case msgHealth: run = Health; break;
        case msgThingVisible: run = Visibility; break;
        case msgSetModel: run = SetModel; break;
        case msgThingStats: run = Stats; break;
        case msgSpawnThing: run = Spawn; break;
        case msgLunge: run = Lunge; break;
        case msgNotification: run = Notification; break;
        case msgAttackText: run = AttackText; break;
        case msgSetListText: run = ListText; break;
        case msgThingPlaced: run = Placed; break;
        case msgAttackRequest: run = AttackRequest; break;
        case msgThingBinaryRecord: run = BinaryRecord; break;
        case msgExecuteVerb: run = ExecuteVerb; break;
        case msgSetHeading: run = Heading; break;
        case msgThingRemoved: run = Removed; break;
        case msgCarriedItems: run = CarriedItems; break;
        case msgModifier: run = Modifier; break;
        case msgModifierDef: run = ModifierDefinition; break;
        case msgDropAllItems: run = DropAll; break;
        case msgAddCarriedItem: run = AddCarried; break;
        case msgModifierListBegin: run = ModifierListBegin; break;
        case msgThingPosition: run = Position; break;
        case msgStopPath: run = StopPath; break;
        case msgMovePath: run = MovePath; break;
        default: return false;
    }
    result = run(step);
    return true;
}

}  // namespace zarvo
