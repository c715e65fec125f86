// TInitiativeList: order, turns and rounds of combat.
#include "client/world/initiative_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/world/action_gateway.h"
#include "client/world/living_creatures.h"
#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

namespace {

// Power triggers the list raises (the scripts of feats and extra abilities).
constexpr std::int32_t kTriggerBeginCombat = 1;
constexpr std::int32_t kTriggerBeginRound = 2;
constexpr std::int32_t kTriggerBeginTurn = 3;
constexpr std::int32_t kTriggerEndRound = 4;
constexpr std::int32_t kTriggerEndTurn = 5;
constexpr std::int32_t kTriggerBeforeBeginTurn = 12;

// ExpireModifiers modes.
constexpr std::int32_t kTurnBegins = 3;
constexpr std::int32_t kTurnEnds = 5;

// The things of the map, copied: scripts and modifier changes may add or
// remove things while the list walks them.
std::vector<Thing*> MobilesOf(TWorld* map) {
    std::vector<Thing*> mobiles;
    if (!map) return mobiles;
    for (Thing* thing : map->ActiveSlots())
        if (thing && thing->IsMobile()) mobiles.push_back(thing);
    return mobiles;
}

// Whole squares of five: a speed of 30 gives 6, and integer division drops a remainder, so 34
// gives 6 as well.
std::int32_t SquaresOfSpeed(const Thing* creature) { return creature->Speed / 5; }

}  // namespace

// ============================================================================
// Order
// ============================================================================

bool TInitiativeList::SortsBefore(const Thing* a, const Thing* b) {
    // Highest initiative first, then highest dexterity. The NetworkId settles what is still equal,
    // so the order does not depend on how the entries stood before the sort.
    if (a->GetInitiative() != b->GetInitiative()) return a->GetInitiative() > b->GetInitiative();
    if (a->Dexterity != b->Dexterity) return a->Dexterity > b->Dexterity;
    return a->NetworkId > b->NetworkId;
}

void TInitiativeList::SortEntries() {
    auto before = [](const Thing* a, const Thing* b) {
        // Empty entries (never added by the list itself) go last.
        if (!a || !b) return a && !b;
        return SortsBefore(a, b);
    };
    std::sort(Items.begin(), Items.end(), before);
    std::sort(TurnTakers.Items.begin(), TurnTakers.Items.end(), before);
}

void TInitiativeList::SendOrder() {
    if (ActionGateway) ActionGateway->SendInitiativeOrder(OwnerMap, nullptr);
}

// First half of a pair with SyncCurrentFromSelected: keeps the creature whose turn it is by
// pointer, because sorting, adding and removing move the indexes. Call it before the list changes.
void TInitiativeList::SelectCurrent() {
    TWorldLockGuard lock(WorldLock());
    const std::int32_t count = Count();
    // With fewer than two entries, or an index outside the list, nothing is remembered, and the
    // sync that follows sets CurrentIndex to -1.
    Remembered = (CurrentIndex != -1 && count >= 2 && CurrentIndex < count) ? Get(CurrentIndex) : nullptr;
    if (Root && Root->OnInitiativeChanging) Root->OnInitiativeChanging(this);
}

// Second half of the pair: finds the remembered creature again after the list has changed and
// rebuilds what depends on the order.
void TInitiativeList::SyncCurrentFromSelected() {
    TWorldLockGuard lock(WorldLock());
    if (Remembered) {
        const int index = IndexOf(Remembered);
        // A remembered creature that has just been removed is not found and the index stays. With
        // A, B, C and B current at 1, removing B leaves 1, which is now C.
        if (index >= 0) CurrentIndex = index;
    } else {
        CurrentIndex = -1;
    }
    // Rebuilt from Items, so the turn takers come out in the same order as the full list.
    TurnTakers.ClearList();
    for (Thing* entry : Items)
        if (entry && entry->TakesTurns) TurnTakers.Append(entry);
    if (Root && Root->OnInitiativeChanged) Root->OnInitiativeChanged(this);
}

// Also called by Add with the world lock already held, so that lock must allow the same thread to
// take it again.
void TInitiativeList::Sort() {
    TWorldLockGuard lock(WorldLock());
    SelectCurrent();
    SortEntries();
    SyncCurrentFromSelected();
    SendOrder();
}

// Returns the creature's index after sorting, or its present index when it is already listed, so a
// creature is never entered twice. Null and LocalOnly creatures give -1.
std::int32_t TInitiativeList::Add(Thing* creature) {
    TWorldLockGuard lock(WorldLock());
    SelectCurrent();
    if (!creature) return -1;
    const int present = IndexOf(creature);
    if (present >= 0) return present;
    if (creature->LocalOnly) return -1;
    Append(creature);
    Sort();
    const std::int32_t index = IndexOf(creature);
    SyncCurrentFromSelected();
    SendOrder();
    return index;
}

void TInitiativeList::Remove(std::int32_t index) {
    TWorldLockGuard lock(WorldLock());
    // The turn stays with the creature that had it: the entry is chosen
    // before the removal shifts the indexes.
    SelectCurrent();
    Delete(index);
    SortEntries();
    SyncCurrentFromSelected();
    SendOrder();
}

void TInitiativeList::Clear() {
    TWorldLockGuard lock(WorldLock());
    ClearList();
    CurrentIndex = 0;
    SyncCurrentFromSelected();
}

// Compares the address only and reads nothing from the thing. Without this, Remembered could keep
// pointing to a thing that is gone.
void TInitiativeList::ForgetThing(const Thing* gone) {
    if (gone && Remembered == gone) Remembered = nullptr;
}

bool TInitiativeList::IsCurrent(Thing* creature) {
    TWorldLockGuard lock(WorldLock());
    const std::int32_t count = Count();
    return count > 0 && CurrentIndex >= 0 && CurrentIndex < count && Get(CurrentIndex) == creature;
}

// ============================================================================
// Turns
// ============================================================================

void TInitiativeList::ExpireModifiers(Thing* creature, std::int32_t mode) {
    TWorldLockGuard lock(WorldLock());
    if (!creature) return;

    // The creature's own timed modifiers.
    if (TBaseModifierCollection* own = creature->Modifiers.get()) {
        const int before = own->Count();
        // Walks backwards so that a deletion does not shift entries still to be visited.
        for (int i = own->Count() - 1; i >= 0; --i) {
            TBaseModifierObject* modifier = own->Get(i);
            // Modifiers with a source are counted on their source's turn, in the second half, even
            // when the creature is its own source.
            if (!modifier || modifier->Source) continue;
            // Duration counts the owner's turn beginnings: 3 becomes 2, then 1, and the third
            // beginning deletes it. Zero is deleted in any mode, and negative durations are left
            // alone.
            if (modifier->Duration == 0 || (modifier->Duration == 1 && mode == kTurnBegins))
                own->Delete(i);
            else if (modifier->Duration > 1 && mode == kTurnBegins)
                --modifier->Duration;
        }
        // Only deletions are sent; a mere countdown is not.
        if (own->Count() < before && ActionGateway) ActionGateway->SendModifiers(creature);
    }

    // The modifiers this creature imposed on others (and on itself).
    if (mode != kTurnBegins && mode != kTurnEnds) return;
    // Searches every mobile of the map, not just the list, since a target need not be in combat.
    for (Thing* thing : MobilesOf(OwnerMap)) {
        TBaseModifierCollection* modifiers = thing->Modifiers.get();
        if (!modifiers) continue;
        bool deleted = false;
        for (int i = modifiers->Count() - 1; i >= 0; --i) {
            TBaseModifierObject* modifier = modifiers->Get(i);
            if (!modifier || modifier->Source != creature) continue;
            if (mode == kTurnBegins) {
                if (modifier->Duration == 0 || modifier->Duration == 1) {
                    modifiers->Delete(i);
                    deleted = true;
                } else if (modifier->Duration > 1) {
                    --modifier->Duration;
                }
            } else if (modifier->Duration == 0) {
                // The end of a turn counts nothing down; it only removes what already stands at
                // zero.
                modifiers->Delete(i);
                deleted = true;
            }
        }
        if (deleted && ActionGateway) ActionGateway->SendModifiers(thing);
    }
}

// Prepares a creature for its turn. Without full, the trigger scripts and modifier expiry are left
// out, but bleeding and the reset of attack and movement state still happen.
void TInitiativeList::BeginTurn(std::int32_t index, bool full) {
    TWorldLockGuard lock(WorldLock());
    if (index < 0 || index >= Count()) return;
    Thing* c = Get(index);
    if (!c) return;

    if (full) {
        // The condition doubles as a marker: the begin-combat scripts run once and not again while
        // it stays set.
        if (c->Conditions[condInCombat] == 0) {
            c->Conditions[condInCombat] = 1;
            c->FireTriggerScripts(kTriggerBeginCombat);
        }
        c->FireTriggerScripts(kTriggerBeforeBeginTurn);
        ExpireModifiers(c, kTurnBegins);
    }

    // A dying creature that is not stable bleeds one hit point.
    const bool stable = c->Modifiers && c->Modifiers->IndexOfName("Stable") >= 0;
    // Checked after the expiry above, so a "Stable" modifier that ran out at this very turn no
    // longer stops the bleeding.
    if (c->Conditions[condDying] == 1 && !stable) c->SetHitPoints(c->HitPoints - 1);

    c->PathCut = 0;
    c->TurnDone = 0;
    c->AttackStarted = 0;
    if (c->Attacks) {
        c->Attacks->AttackModifier = 0;
        c->Attacks->AttackAbilityText.clear();
        c->Attacks->CurrentAttackNumber = 0;
    }
    c->StepsTaken = 0;

    c->SquaresLeft = SquaresOfSpeed(c);
    if (c->ActionState == asDoubleMoveOrRun) {
        if (c->ActionId == actDoubleMove)
            c->SquaresLeft = 2 * SquaresOfSpeed(c);
        else if (c->ActionId == actRun) {
            // With 6 squares and a factor of 4 this gives 24. The clamp comes before the cast
            // because converting a double outside the integer's range is undefined; an infinite or
            // NaN result gives no squares.
            const double squares = std::nearbyint(static_cast<double>(SquaresOfSpeed(c)) * c->RunFactor);
            c->SquaresLeft = std::isfinite(squares)
                                 ? static_cast<std::int32_t>(std::clamp(squares, -2147483648.0, 2147483647.0))
                                 : 0;
        }
    }

    // A path left over from an earlier turn is taken up again, unless the creature is already in
    // the moving state or a later one.
    if (c->HasPathLeft() && c->ActionState < asMoving) {
        c->ActionState = asMoving;
        c->MoveActionId = actMove;
    }

    if (full) c->FireTriggerScripts(kTriggerBeginTurn);
}

void TInitiativeList::RunScriptsOfMobiles(std::int32_t trigger) {
    for (Thing* thing : MobilesOf(OwnerMap)) thing->FireTriggerScripts(trigger);
}

void TInitiativeList::StartOfRoundMoves() {
    for (Thing* thing : MobilesOf(OwnerMap))
        if (auto* creature = dynamic_cast<TLiveMobile*>(thing)) creature->StartOfRoundMove();
}

void TInitiativeList::NextTurn() {
    TWorldLockGuard lock(WorldLock());
    // One counter is shared by the whole chain of passed turns and limits its length.
    std::int32_t turnsBegun = 0;
    AdvanceTurn(turnsBegun);
}

// Ends the current turn, closes the round if needed and begins the next turn, calling itself while
// turns pass on. Expects the world lock to be held, as NextTurn does.
void TInitiativeList::AdvanceTurn(std::int32_t& turnsBegun) {
    // End the current turn.
    if (CurrentIndex >= 0 && CurrentIndex < Count()) {
        if (Thing* c = Get(CurrentIndex)) {
            // The end-turn scripts run before the expiry and the reset, so they still see the
            // modifiers and the action of the turn.
            c->FireTriggerScripts(kTriggerEndTurn);
            ExpireModifiers(c, kTurnEnds);
            c->ActionState = 0;
            c->MoveActionId = 0;
            c->ActionId = 0;
            c->SquaresLeft = SquaresOfSpeed(c);
        }
    }
    if (OwnerMap && OwnerMap->AttackPanel) OwnerMap->AttackPanel->Close();

    // After the last entry the round ends; so does an empty list that has
    // no current entry (index -1), which is how rounds pass while nobody is
    // in combat. An index beyond a list that has entries (set from outside)
    // counts as the last, so the turn order cannot get stuck.
    const bool lastEntry = CurrentIndex == Count() - 1 || (Count() > 0 && CurrentIndex > Count() - 1);
    if (lastEntry) {
        RunScriptsOfMobiles(kTriggerEndRound);
        // One before the first entry, so the increment below lands on 0.
        CurrentIndex = -1;
        ++Round;
        // After PreviousTurn has stepped back from round 5 to 4, reaching 5 again does not repeat
        // the start-of-round moves. The round scripts do run again.
        if (Round > HighestRound) {
            HighestRound = Round;
            StartOfRoundMoves();
        }
        RunScriptsOfMobiles(kTriggerBeginRound);
    }

    ++CurrentIndex;
    // An empty list ends here, with no turn to begin.
    if (CurrentIndex >= Count()) return;
    if (Round > HighestRound) HighestRound = Round;
    BeginTurn(CurrentIndex, true);
    ++turnsBegun;
    if (Root && Root->OnTurnChanged) Root->OnTurnChanged(this);
    if (ActionGateway) ActionGateway->SendTurn(OwnerMap);

    // The turn waits for a creature that takes turns and acts.
    Thing* current = Get(CurrentIndex);
    // ActOnTurn stands first on purpose of effect: it runs even for a creature that does not take
    // turns, and only then is the turn passed on.
    if (current && current->ActOnTurn() && current->TakesTurns) return;
    // Otherwise the turn passes on, but at most once round the list: when
    // no creature waits for its action, the chain stops instead of running
    // round after round.
    if (CurrentIndex > 0 && turnsBegun < Count()) AdvanceTurn(turnsBegun);
    // The first entry is treated apart: it passes the turn on only if it takes no turns itself and
    // some other entry does. With three entries, the chain begins at most three turns.
    Thing* first = Get(0);
    if (CurrentIndex == 0 && first && !first->TakesTurns && TurnTakers.Count() > 0 && turnsBegun < Count())
        AdvanceTurn(turnsBegun);
}

// Moves only the marker: no scripts, expiry or resets are run or undone. From entry 0 of three in
// round 4 it goes to entry 2 of round 3.
void TInitiativeList::PreviousTurn() {
    TWorldLockGuard lock(WorldLock());
    if (CurrentIndex == 0) {
        CurrentIndex = Count();
        --Round;
    }
    --CurrentIndex;
    if (Root && Root->OnTurnChanged) Root->OnTurnChanged(this);
    if (ActionGateway) ActionGateway->SendTurn(OwnerMap);
}

// Lets the entries act in list order without moving CurrentIndex or the round.
void TInitiativeList::ActAll() {
    TWorldLockGuard lock(WorldLock());
    for (int i = 0; i < Count(); ++i) {
        Thing* c = Get(i);
        // A creature still walking with squares left is passed over, as BeginTurn would refill its
        // squares in mid-move.
        if (!c || (c->SquaresLeft > 0 && c->Walking)) continue;
        BeginTurn(i, false);
        c->ActOnTurn();
    }
}

}  // namespace zarvo
