#pragma once
// Lists of things.
//
//   TThingList         a growable list of thing references; owns nothing
//   TStoredItemList    a thing list that owns its things and frees them
//   TStoredItemListEx  the base of the game-data catalogue

#include <cstdint>
#include <string_view>
#include <vector>

namespace zarvo {

class Thing;

class TThingList {
public:
    TThingList() = default;
    virtual ~TThingList() = default;
    TThingList(const TThingList&) = delete;
    TThingList& operator=(const TThingList&) = delete;

    int Count() const { return static_cast<int>(Items.size()); }
    // The thing at index, or nothing for an index out of range.
    Thing* Get(int index) const;
    // Appends and answers the new index.
    int Append(Thing* thing);
    // Inserts before index (clamped to 0..Count()).
    void Insert(int index, Thing* thing);
    // Removes the entry at index; an index out of range does nothing.
    void Delete(int index);
    // Index of the first entry that is the thing; -1.
    int IndexOf(const Thing* thing) const;
    bool Contains(const Thing* thing) const { return IndexOf(thing) >= 0; }
    // Removes every entry that is the thing; answers how many went.
    int RemoveThing(const Thing* thing);
    // Empties the list; the things are not touched.
    void ClearList() { Items.clear(); }
    // The first thing whose Name equals the text ignoring ASCII case.
    Thing* FindByName(std::string_view name) const;

    auto begin() const { return Items.begin(); }
    auto end() const { return Items.end(); }

    std::vector<Thing*> Items;
};

class TStoredItemList : public TThingList {
public:
    // Frees every thing of the list.
    ~TStoredItemList() override;

    // Frees and deletes every thing whose Name equals the text ignoring
    // case, scanning from the end.
    void RemoveByName(std::string_view name);
    // Frees every thing and empties the list.
    void FreeAll();
};

// The catalogue of game data (TWorldItems) adds its own lists to this.
class TStoredItemListEx : public TStoredItemList {};

}  // namespace zarvo
