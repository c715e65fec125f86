/*
 * Keeps things as raw pointers in one vector, which the owning list shares with its base.
 * Positions are range-checked or clamped before use, and name searches skip null entries. Only
 * RemoveByName, FreeAll and the owning list's destructor free things; the other removals just drop
 * pointers.
 */
#include "client/world/thing_list.h"

#include <algorithm>

#include "client/world/thing.h"
#include "platform/text.h"

namespace zarvo {

Thing* TThingList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return Items[static_cast<std::size_t>(index)];
}

int TThingList::Append(Thing* thing) {
    Items.push_back(thing);
    return Count() - 1;
}

void TThingList::Insert(int index, Thing* thing) {
    index = std::clamp(index, 0, Count());
    Items.insert(Items.begin() + index, thing);
}

void TThingList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    Items.erase(Items.begin() + index);
}

int TThingList::IndexOf(const Thing* thing) const {
    for (int i = 0; i < Count(); ++i)
        if (Items[static_cast<std::size_t>(i)] == thing) return i;
    return -1;
}

int TThingList::RemoveThing(const Thing* thing) {
    auto before = Items.size();
    std::erase(Items, thing);
    return static_cast<int>(before - Items.size());
}

Thing* TThingList::FindByName(std::string_view name) const {
    for (Thing* t : Items)
        if (t && platform::SameTextAscii(t->Name, name)) return t;
    return nullptr;
}

TStoredItemList::~TStoredItemList() { FreeAll(); }

void TStoredItemList::RemoveByName(std::string_view name) {
    // Going backwards, an erase shifts only entries already checked, so two adjacent matches are
    // both removed.
    for (int i = Count() - 1; i >= 0; --i) {
        Thing* t = Items[static_cast<std::size_t>(i)];
        if (t && platform::SameTextAscii(t->Name, name)) {
            Items.erase(Items.begin() + i);
            delete t;
        }
    }
}

void TStoredItemList::FreeAll() {
    // The entries move to a local vector first, so the list is already empty while its things are
    // being destroyed.
    std::vector<Thing*> things;
    things.swap(Items);
    for (Thing* t : things) delete t;
}

}  // namespace zarvo
