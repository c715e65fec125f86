#pragma once
// TInitiativeList: the combat turn order of a map. The creatures in combat
// sorted by initiative (not owned), the index of the creature whose turn it
// is and the round counter. It begins and ends turns (movement allowance,
// dying creatures, expiry of timed modifiers, the per-turn and per-round
// scripts of feats and extra abilities), moves to the next or previous turn
// and tells the host about the order and the turn through the action
// gateway.
//
// Threads: the field's input thread (control panel) and the network thread
// (host messages) drive it; every operation takes the world lock, so the
// two never interleave inside one operation.

#include <cstdint>

#include "client/world/scene_bases.h"

namespace zarvo {

class TInitiativeList : public TBaseInitiativeList {
public:
    // Answers the creature's index; a local-only thing is never added (-1
    // unless it is in the list already).
    std::int32_t Add(Thing* creature) override;
    // mode 3: a turn begins (own modifiers and those the creature imposed on
    // others lose a round, the expired go); 5: a turn ends (modifiers with
    // no rounds left go).
    void ExpireModifiers(Thing* creature, std::int32_t mode) override;
    void Clear() override;
    void Remove(std::int32_t index) override;
    void BeginTurn(std::int32_t index, bool full) override;
    void SyncCurrentFromSelected() override;
    void SelectCurrent() override;
    void ActAll() override;
    bool IsCurrent(Thing* creature) override;
    // Ends the current turn, ends the round after the last entry, and begins
    // the next turn, passing on until a creature that takes turns waits for
    // its action.
    void NextTurn() override;
    void PreviousTurn() override;
    // By initiative, then Dexterity, then network id, all descending.
    void Sort() override;

    // Drops every reference to a thing that is about to be freed.
    void ForgetThing(const Thing* gone);

    // True when a sorts before b.
    static bool SortsBefore(const Thing* a, const Thing* b);

    // The highest round reached: a new round moves creatures toward their
    // targets only the first time its number is reached.
    std::int32_t HighestRound = 1;
    // The entry that was current before the list was changed.
    Thing* Remembered = nullptr;

private:
    // One link of a NextTurn chain: ends a turn, begins the next one and
    // passes on when that creature does not wait.
    void AdvanceTurn(std::int32_t& turnsBegun);
    // Sorts both lists; no selection, no message.
    void SortEntries();
    void SendOrder();
    void RunScriptsOfMobiles(std::int32_t trigger);
    void StartOfRoundMoves();
};

}  // namespace zarvo
