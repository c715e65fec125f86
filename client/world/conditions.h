#pragma once
// Conditions and timed modifiers of a living thing.
//
// TModifierCollection holds the creature's modifiers (Dying, Staggered,
// Bless ...) and keeps the creature's condition bytes in step with them
// (0 flat-footed, 1 flying, 5 dying, 7 uncanny dodge). A modifier whose
// name is not hidden gets a TModifierDisplayObject: an invisible thing of
// the creature's map whose only purpose is a pick name, so the small square
// drawn for the modifier under the creature's label can be hovered and
// double-clicked to show the modifier's text.
//
// Ownership: the collection owns its modifiers; display things belong to
// the map. Deleting or clearing a modifier frees its display thing through
// the map; when the creature itself is freed, the map's unlink hook
// (InitWorldHelperObjects) frees its display things, so no display thing
// outlives the modifier it points at.
//
// Threads: modifiers change on the field threads and the network thread
// while the render thread draws the label squares; every change holds the
// world lock.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/world/rules_bases.h"
#include "client/world/thing.h"

namespace zarvo {

class TModifierObject : public TBaseModifierObject {};

class TModifierCollection : public TBaseModifierCollection {
public:
    TModifierCollection() = default;
    // Frees the modifiers; display things are left to their map (they may
    // be gone already when the map frees all its things).
    ~TModifierCollection() override;
    TModifierCollection(const TModifierCollection&) = delete;
    TModifierCollection& operator=(const TModifierCollection&) = delete;

    TBaseModifierObject* Get(int index) const override;
    // "Bless (3), Dying": every modifier but those of kind 3, with its
    // duration in parentheses unless it is -1.
    std::string GetText() override;
    // Replaces the modifier at index (its display thing goes); an index out
    // of range does nothing.
    void Put(int index, std::unique_ptr<TBaseModifierObject> modifier) override;
    // Answers the index of the modifier. Without duplicates, an existing
    // modifier of that name is answered and nothing changes. Refreshes the
    // condition bytes, shows the modifier unless its name is hidden and
    // raises event 7 on the owner.
    std::int32_t AddModifier(const std::string& name, const std::string& text, Thing* source,
                             std::int32_t duration, std::int32_t kind, std::uint8_t allowDuplicates) override;
    // Clear(false), then copies of the other's modifiers except kind 3, shown
    // when this collection has an owner; no event.
    void CopyFrom(const TBaseModifierCollection& other) override;
    // Deletes every modifier of that name (ignoring case), last first.
    void RemoveByName(const std::string& name) override;
    // The last modifier of that name (ignoring case); -1.
    std::int32_t IndexOfName(const std::string& name) const override;
    // Frees the modifier, refreshes the condition bytes and raises event 8
    // on the owner; an index out of range does nothing.
    void Delete(int index) override;
    // Frees every modifier (all), or all but those of kind 3; no event and
    // no refresh of the condition bytes.
    void Clear(bool all) override;

    // Sets the owner's condition bytes 0, 1, 5 and 7 from the modifiers.
    void RefreshConditions();
    // Names that are never shown under the label: dead, dying, flat-footed,
    // flying, staggered, and names of two or more characters starting "_".
    static bool IsHiddenName(std::string_view name);

    // Drops the links between the modifiers and their display things, and
    // frees the display things that still stand in their map's array (a
    // map that frees all its things frees them itself).
    void ReleaseDisplayThings();

private:
    // Gives the modifier a display thing in the owner's map unless its name
    // is hidden.
    void Show(TBaseModifierObject& modifier);
    // Takes the modifier's display thing out of its map and frees it.
    static void Unshow(TBaseModifierObject& modifier);
};

// The invisible thing that stands for a shown modifier: it has a pick name
// in the map but is neither drawn nor announced.
class TModifierDisplayObject : public Thing {
    ZARVO_THING_CLASS(TModifierDisplayObject)
public:
    void InitDefaults() override;
    // Not in the map's draw list.
    void AttachToMap() override {}
    // It has no model of its own.
    void BuildModel() override {}
    // Event 13 (double click): shows the modifier's text in the map's
    // message window, cut into lines of at most 60 characters, and marks
    // the click handled.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    void ForgetThing(Thing* gone) override;

    TBaseModifierObject* Modifier = nullptr;
    // The creature that carries the modifier.
    Thing* Creature = nullptr;
};

// Cuts a text into lines of at most 60 characters: a longer rest is cut
// after the last blank or carriage return among its first 60 characters,
// or after character 60 when there is none.
std::vector<std::string> CutIntoLines(std::string_view text);

}  // namespace zarvo
