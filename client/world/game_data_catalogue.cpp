// The game-data catalogue: its lists, the element handlers that read the
// children of "<zarvo_data>" into them, and the unit's start-up.
//
// Sections:
//   records and lists    monster templates, name order
//   catalogue            construction, look-ups
//   root elements        the table of item elements and the root handler
//   item elements        own children, name merging, deletion, common children
//   other elements       powers, modifiers, templates, gem groups, coin types
//   creatures            players and NPCs with their carried items
//   start-up
#include "client/world/game_data_catalogue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "client/world/attacks.h"
#include "client/world/game_data_files.h"
#include "client/world/game_data_reader.h"
#include "client/world/interactive_items.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/rules_helpers.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

// Made by InitGameDataCatalogue and freed by FinalizeGameDataCatalogue, so it is null outside that
// span. ReadTemplateElement tests it before adding.
std::unique_ptr<TMonsterTemplatesList> MonsterTemplates;

namespace {

// The limit counts bytes. A text shorter than the limit, or an empty one, comes back whole,
// because substr stops at the end of the text.
std::string Cut(std::string_view text, std::size_t limit) { return std::string(text.substr(0, limit)); }

// The end tag of an element: "<armour>" gives "</armour>".
std::string EndTagOf(const std::string& tag) { return tag.size() > 1 ? "</" + tag.substr(1) : std::string(); }

// An element with children stands alone on its line: it did not close there
// and holds no value of its own. A leaf that closed with an empty value has
// no children, so nothing after it is read as its children.
bool HasChildren(bool closed, const std::string& value) { return !closed && value.empty(); }

// A keyword value compared with the handlers' words: trimmed, lower-cased.
std::string Keyword(std::string_view value) { return platform::LowerAscii(platform::Trim(value)); }

std::int32_t Int(const std::string& value) { return StrToIntOrZero(value); }

}  // namespace

// ============================================================================
// Records and lists
// ============================================================================

bool NameLess(std::string_view a, std::string_view b) {
    // Where char is signed, a byte from 128 up would compare as negative; the casts place such
    // bytes after the ASCII letters instead. "Orc" and "ORC" are equal in this order (neither is
    // less), and "Orc" comes before "Orc Chief" because a prefix sorts first.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(platform::LowerAscii(x)) < static_cast<unsigned char>(platform::LowerAscii(y));
    });
}

// An index below zero or past the end answers null, so callers must test the result. The list
// keeps the ownership.
TMonsterTemplate* TMonsterTemplatesList::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
}

TMonsterTemplate* TMonsterTemplatesList::Add(std::unique_ptr<TMonsterTemplate> item) {
    // Null is refused here because FindByName and Sort dereference every entry without a test. The
    // pointer answered stays good when the vector grows, since only the unique_ptr moves and not
    // the template itself.
    if (!item) return nullptr;
    Items.push_back(std::move(item));
    return Items.back().get();
}

TMonsterTemplate* TMonsterTemplatesList::FindByName(std::string_view name) const {
    // Walks the list in its present order and ignores ASCII case, so of several templates with one
    // name the first is answered.
    for (const auto& item : Items)
        if (platform::SameTextAscii(item->Name, name)) return item.get();
    return nullptr;
}

void TMonsterTemplatesList::Sort() {
    // The stable sort keeps templates whose names differ only in case in the order they were
    // added, so FindByName picks the same one of them before and after sorting.
    std::stable_sort(Items.begin(), Items.end(),
                     [](const auto& a, const auto& b) { return NameLess(a->Name, b->Name); });
}

// ============================================================================
// Catalogue
// ============================================================================

TWorldItems::TWorldItems() { Folders = {ProgramFolder, PerUserFolder, ModelsFolder}; }

TWorldItems::~TWorldItems() {
    // The loader fills the lists of this object, so it has to end before any of them is destroyed.
    StopLoader();
    // Things kept here for want of a default world leave the root's lists
    // before they go.
    if (Root && orphans_.Count() > 0) {
        // ReadCreatureElement also puts each creature in ThingListA or ThingListB. Nothing here
        // records which of the two holds an orphan, so it is taken out of both; otherwise the root
        // would keep pointers to creatures that are gone. The lock covers the whole walk because
        // the lists are shared with the running world.
        TWorldLockGuard lock(WorldLock());
        for (Thing* thing : orphans_) {
            Root->ThingListA.RemoveThing(thing);
            Root->ThingListB.RemoveThing(thing);
        }
    }
}

TGemGroupRecord* TWorldItems::FindGemGroup(std::string_view name) const {
    for (const auto& group : Gems.Groups)
        if (platform::SameTextAscii(group->Name, name)) return group.get();
    return nullptr;
}

// Answers null when there is no root, when the root has no catalogue yet, and when its WorldItems
// is of another class. Callers have to test for it.
TWorldItems* WorldItemsCatalogue() { return Root ? dynamic_cast<TWorldItems*>(Root->WorldItems.get()) : nullptr; }

void TWorldItems::LoadDataFile(const std::filesystem::path& path) {
    TXMLStringList list;
    list.LoadFromPath(path);
    ReadData(list);
}

void TWorldItems::LoadDataText(std::string_view text) {
    TXMLStringList list;
    list.LoadFromText(text);
    ReadData(list);
}

void TWorldItems::ReadData(TXMLStringList& list) {
    // Data with any other outermost tag is left unread, and the lists stay as they were.
    if (list.CurrentTag != "<zarvo_data>") return;
    // The index holds plain pointers to list entries and is kept in step only by the readers
    // below. It is dropped before and after a load, so entries renamed, added or freed between two
    // loads cannot leave it out of date.
    nameIndex_.clear();
    list.ForEachChild("</zarvo_data>", [this](TXMLStringList& l, const std::string& tag, bool closed,
                                              const std::string& value) { HandleRootChild(l, tag, closed, value); });
    nameIndex_.clear();
}

// ============================================================================
// Root elements
// ============================================================================

namespace {

// The handlers of item elements.
enum ItemHandler : int { hArmour, hArt, hDeity, hGem, hListItem, hPlain, hRegion, hWeapon, hCommonOnly };

// An item element of "<zarvo_data>": what it makes and where it is kept.
struct TItemElement {
    const char* Tag;
    ItemHandler Handler;
    std::int32_t Category;
    // Set for the items that get a model of their own.
    const char* ModelFile;
    // A plain function pointer, so that the whole table can be constexpr. The caller takes
    // ownership of the new item.
    TBaseItem* (*Make)();
    // The category list that keeps it.
    TThingList& (*List)(TWorldItems&);
    // Deities, list items and regions are owned by their lists; the others
    // by the all-items list.
    bool Owning;
};

// Gives every item class a function of one and the same signature, whose address the table can
// hold.
template <class T>
TBaseItem* Make() {
    return NewThing<T>();
}

// Turns a member pointer into a function answering the base type, so members of different list
// classes, such as Gems with its groups and Regions with its coin types, fit one table column. The
// address of the answered list also serves as the key of nameIndex_ and as CurrentCategory.
template <auto Member>
TThingList& List(TWorldItems& items) {
    return items.*Member;
}

// Each tag appears once, so the order of the rows does not matter. Both spellings of armour lead
// to the same list, and an "<armor>" therefore amends an "<armour>" of the same name. The last
// column must agree with CategoryOwnsItems, which DeleteByName relies on.
constexpr TItemElement kItemElements[] = {
    {"<armour>", hArmour, icArmour, nullptr, Make<TBaseItem>, List<&TWorldItems::Armour>, false},
    {"<armor>", hArmour, icArmour, nullptr, Make<TBaseItem>, List<&TWorldItems::Armour>, false},
    {"<deity>", hDeity, icNone, nullptr, Make<TBaseItem>, List<&TWorldItems::Deities>, true},
    {"<gem>", hGem, icGem, nullptr, Make<TBaseItem>, List<&TWorldItems::Gems>, false},
    {"<listitem>", hListItem, icListItem, nullptr, Make<TListableItem>, List<&TWorldItems::ListItems>, true},
    {"<potion>", hPlain, icPotion, nullptr, Make<TBaseItem>, List<&TWorldItems::Potions>, false},
    {"<region>", hRegion, icNone, nullptr, Make<TBaseItem>, List<&TWorldItems::Regions>, true},
    {"<ring>", hPlain, icRing, kRingModelFile, Make<TBaseItem>, List<&TWorldItems::Rings>, false},
    {"<rod>", hPlain, icRod, kRodModelFile, Make<TRod>, List<&TWorldItems::Rods>, false},
    {"<treasure_art>", hArt, icArt, nullptr, Make<TBaseItem>, List<&TWorldItems::Art>, false},
    {"<wand>", hPlain, icWand, kWandModelFile, Make<TWand>, List<&TWorldItems::Wands>, false},
    {"<weapon>", hWeapon, icWeapon, nullptr, Make<TWeapon>, List<&TWorldItems::Weapons>, false},
    {"<wonderous_item>", hPlain, icWondrous, nullptr, Make<TBaseItem>, List<&TWorldItems::WondrousItems>, false},
};

// The match is exact, case included. The answer is an index into kItemElements, or -1, which lets
// HandleRootChild go on to the other elements.
int FindItemElement(const std::string& tag) {
    for (int i = 0; i < static_cast<int>(std::size(kItemElements)); ++i)
        if (tag == kItemElements[i].Tag) return i;
    return -1;
}

}  // namespace

void TWorldItems::HandleRootChild(TXMLStringList& list, const std::string& tag, bool closed,
                                  const std::string& value) {
    // An element that closed on its own line or carries a value has no children to read, so even a
    // known tag makes nothing then. The end tag worked out below tells each reader where its
    // element stops.
    if (!HasChildren(closed, value)) return;
    const std::string endTag = EndTagOf(tag);
    if (int kind = FindItemElement(tag); kind >= 0)
        ReadItemElement(list, kind, endTag);
    else if (tag == "<ability>")
        ReadPowerElement(list, 3, endTag);
    else if (tag == "<feat>")
        ReadPowerElement(list, 2, endTag);
    else if (tag == "<spell>")
        ReadPowerElement(list, 4, endTag);
    else if (tag == "<modifier>")
        ReadModifierElement(list, endTag);
    else if (tag == "<monster_template>")
        ReadTemplateElement(list, endTag);
    else if (tag == "<gem_group>")
        ReadGemGroupElement(list, endTag);
    else if (tag == "<player>")
        ReadCreatureElement(list, true, endTag);
    else if (tag == "<npc>")
        ReadCreatureElement(list, false, endTag);
}

// ============================================================================
// Item elements
// ============================================================================

void TWorldItems::ReadItemElement(TXMLStringList& list, int kind, const std::string& endTag) {
    // The new item belongs to fresh_ while its children are read, and CurrentItem is the one that
    // receives their values. The two are the same until a "<name>" turns out to be known already;
    // FinishItem then decides from Keep whether the fresh item enters the lists.
    const TItemElement& element = kItemElements[kind];
    TThingList& category = element.List(*this);
    fresh_.reset(element.Make());
    fresh_->ItemCategory = element.Category;
    // Set before the children are read, so an "<imagefilename>" child replaces this model.
    if (element.ModelFile) fresh_->ModelFile = element.ModelFile;
    CurrentItem = fresh_.get();
    // Keep and deleted_ are set anew for each element, because the one before may have ended
    // merged or deleted.
    Keep = 1;
    deleted_ = false;
    CurrentCategory = &category;
    list.ForEachChild(endTag, [this, &element](TXMLStringList& l, const std::string& tag, bool closed,
                                               const std::string& value) {
        HandleItemChild(element.Handler, l, tag, closed, value);
    });
    FinishItem(category, element.Owning);
}

void TWorldItems::FinishItem(TThingList& category, bool owning) {
    // The fresh item is kept only if no "<name>" merged it and no "<delete>" came. It then leaves
    // fresh_ for the lists: a ring goes into the all-items list, which owns it, and into Rings; a
    // deity goes into Deities alone, which owns it.
    if (Keep && fresh_) {
        TBaseItem* item = fresh_.release();
        if (!owning) Append(item);
        category.Append(item);
        // A later entry of a name already there is never the first one.
        if (auto index = nameIndex_.find(&category); index != nameIndex_.end())
            index->second.try_emplace(platform::LowerAscii(item->Name), item);
        return;
    }
    // Merged into an existing entry, or deleted: the item read goes.
    if (CurrentItem == fresh_.get()) CurrentItem = nullptr;
    // Children that stood before the "<name>" were stored in the fresh item, and they go with it
    // here when that name was merged. Only those after the name reach the existing entry.
    fresh_.reset();
}

// Compares addresses and has to name the same lists as the rows of kItemElements marked as owning.
// The answer tells DeleteByName whether an entry stands in the all-items list as well.
bool TWorldItems::CategoryOwnsItems() const {
    return CurrentCategory == &Deities || CurrentCategory == &ListItems || CurrentCategory == &Regions;
}

void TWorldItems::HandleItemChild(int handler, TXMLStringList& list, const std::string& tag, bool closed,
                                  const std::string& value) {
    // After a "<delete>" the element defines nothing: the rest of it is
    // passed over, so nothing reaches a freed definition.
    if (deleted_ || !CurrentItem) return;
    // Taken anew for every child, since an earlier "<name>" may have moved CurrentItem to an
    // existing entry. After MergeName it may refer to an item that is no longer the current one,
    // and after DeleteByName to a freed one, so both calls below are followed by a return.
    TBaseItem& item = *CurrentItem;
    switch (handler) {
        case hArmour:
            if (tag == "<class>") {
                // Blanks around the word and its case do not count: " Heavy " gives 3. An unknown
                // word leaves ItemClass alone, so an amended entry keeps its earlier class.
                const std::string word = Keyword(value);
                if (word == "light")
                    item.ItemClass = 1;
                else if (word == "medium")
                    item.ItemClass = 2;
                else if (word == "heavy")
                    item.ItemClass = 3;
                else if (word == "shield")
                    item.ItemClass = 4;
                return;
            }
            break;
        case hArt:
            if (tag == "<class>") {
                // The class goes into the same field that a "<distribution>" child fills, so the
                // later of the two stays. Gems do the same with their group name.
                item.Distribution = value;
                std::string classes;
                for (const std::string& line : Art.ArtClasses.Strings) classes += line + "\r\n";
                // PosTextAscii answers 0 when the text is found nowhere, and only then is the
                // class added to the list.
                if (platform::PosTextAscii(value, classes) == 0) Art.ArtClasses.Add(value);
                return;
            }
            break;
        case hGem:
            if (tag == "<group>") {
                item.Distribution = value;
                return;
            }
            break;
        case hListItem:
            // ListName and Location exist only in TListableItem, hence the cast. For an item of
            // another class the two tags fall through to the common children, which do not know
            // them.
            if (auto* listable = dynamic_cast<TListableItem*>(&item)) {
                if (tag == "<list>") {
                    listable->ListName = value;
                    return;
                }
                if (tag == "<location>") {
                    listable->Location = value;
                    return;
                }
            }
            if (tag == "<itemclass>") {
                // A class name the root knows is stored as it is, any other gets a "T" in front:
                // "Lamp" becomes "TLamp" unless "Lamp" itself is registered. Without a root the
                // prefix is always added.
                const bool registered = Root && Root->IsRegistered(value);
                item.ItemText = registered ? value : "T" + value;
                return;
            }
            break;
        case hWeapon:
            if (tag == "<itemclass>") {
                const std::string word = Keyword(value);
                if (word == "simple")
                    item.ItemClass = 1;
                else if (word == "martial")
                    item.ItemClass = 2;
                else if (word == "exotic")
                    item.ItemClass = 3;
                return;
            }
            if (tag == "<itemclass2>") {
                // The words are looked for anywhere in the text, so their order and separators do
                // not matter: "Slashing, two handed" sets 4 and 8, which makes 12. Bits are only
                // added, so an amending definition keeps the flags of the earlier one.
                const std::string words = platform::LowerAscii(value);
                static constexpr std::pair<const char*, std::int32_t> kFlags[] = {
                    {"piercing", 1}, {"bludgeoning", 2}, {"slashing", 4}, {"two handed", 8}, {"light", 16}};
                for (const auto& [word, bit] : kFlags)
                    if (words.find(word) != std::string::npos) item.ItemClassFlags |= bit;
                return;
            }
            if (tag == "<damage>") {
                item.Damage = value;
                return;
            }
            if (tag == "<critical>") {
                item.CriticalText = value;
                return;
            }
            if (tag == "<range_increment>") {
                item.RangeIncrement = Int(value);
                return;
            }
            if (tag == "<ammo>") {
                // Ammunition shares UseCondition with the "<usecondition>" child, and the double
                // end's damage shares UseCondition2 with "<usecondition2>". If both are given, the
                // later one stays.
                item.UseCondition = value;
                return;
            }
            if (tag == "<double_end_dmg>") {
                item.UseCondition2 = value;
                return;
            }
            if (tag == "<reach>") {
                item.Reach = Int(value);
                return;
            }
            break;
        case hRegion:
            if (tag == "<coin_type>") {
                // The coin record goes into the list that Regions keeps for all regions, not into
                // the region being read.
                if (HasChildren(closed, value)) ReadCoinType(list);
                return;
            }
            break;
        default:
            break;
    }
    // A creature's carried "<item>" skips this block: HandleCommonChild sets its name directly,
    // and a "<delete>" in it has no effect.
    if (handler != hCommonOnly) {
        if (tag == "<name>") {
            MergeName(value);
            return;
        }
        if (tag == "<delete>") {
            DeleteByName(value);
            return;
        }
    }
    // A deity takes only its name and a "<delete>"; its other children are passed over.
    if (handler != hDeity) HandleCommonChild(tag, value);
}

void TWorldItems::MergeName(const std::string& value) {
    // The item being read is in its category once it was merged into an
    // entry there; until then it is the fresh one.
    if (CurrentCategory && CurrentItem == fresh_.get()) {
        // With "Dagger" already in Weapons, a later "<weapon>" named "dagger" finds it here. The
        // children that follow then overwrite fields of the existing entry, which keeps its own
        // spelling "Dagger", and the fresh item is dropped by FinishItem.
        if (auto* existing = dynamic_cast<TBaseItem*>(FindInCategory(*CurrentCategory, value))) {
            // A later definition of the same name amends the earlier one.
            Keep = 0;
            CurrentItem = existing;
            return;
        }
    }
    // Renaming an entry of the category: its look-ups are built afresh.
    if (CurrentCategory && CurrentItem != fresh_.get()) nameIndex_.erase(CurrentCategory);
    // Reached by a new name, by a second "<name>" after a merge, and by carried items, which have
    // no category. A fresh item needs no index entry yet; FinishItem adds it under its final name.
    CurrentItem->Name = value;
}

Thing* TWorldItems::FindInCategory(const TThingList& category, const std::string& name) {
    // The first look-up in a category walks its list once, and later ones use the map, so a long
    // data file does not search the whole list for each name. Keys are lower-cased, and
    // try_emplace leaves an existing key alone, so the first of several entries with one name is
    // found.
    auto [index, made] = nameIndex_.try_emplace(&category);
    if (made)
        for (Thing* entry : category)
            if (entry) index->second.try_emplace(platform::LowerAscii(entry->Name), entry);
    auto found = index->second.find(platform::LowerAscii(name));
    return found == index->second.end() ? nullptr : found->second;
}

void TWorldItems::DeleteByName(const std::string& value) {
    // A creature's carried items belong to no category: nothing to delete.
    if (!CurrentCategory) return;
    // The matches are collected first because taking entries out of the list while walking it
    // would disturb the loop. Every entry of that name goes, not just the first.
    std::vector<Thing*> gone;
    for (Thing* entry : *CurrentCategory)
        if (entry && platform::SameTextAscii(entry->Name, value)) gone.push_back(entry);
    const bool owning = CategoryOwnsItems();
    // The name leaves the index before its entries are freed; a later definition of the same name
    // would otherwise be merged into a freed item.
    if (auto index = nameIndex_.find(CurrentCategory); index != nameIndex_.end())
        index->second.erase(platform::LowerAscii(value));
    for (Thing* entry : gone) {
        CurrentCategory->RemoveThing(entry);
        // The all-items list owns the entries of the other categories: they
        // leave it too, so no list keeps a freed definition.
        if (!owning) RemoveThing(entry);
        delete entry;
    }
    Keep = 0;
    deleted_ = true;
    // CurrentItem may point at an entry just freed, if a "<name>" had merged into it, or at the
    // fresh item freed on the next line. With it null and deleted_ set, HandleItemChild ignores
    // the remaining children, and Keep at 0 stops FinishItem from adding anything.
    CurrentItem = nullptr;
    fresh_.reset();
}

bool TWorldItems::HandleCommonChild(const std::string& tag, const std::string& value) {
    // Needs a current item, which HandleItemChild has checked. A child overwrites its field even
    // when its value is empty, while fields without a child keep what an earlier definition gave
    // them. The answer tells whether the tag was known.
    TBaseItem& item = *CurrentItem;
    if (tag == "<name>")
        item.Name = value;
    else if (tag == "<cost>" || tag == "<marketprice>")
        item.Cost = CoinValue(value);
    else if (tag == "<description>")
        item.Description = value;
    else if (tag == "<distribution>")
        item.Distribution = value;
    else if (tag == "<imagefilename>")
        item.ModelFile = value;
    else if (tag == "<invreqx>")
        item.InventoryWidth = Int(value);
    else if (tag == "<invreqy>")
        item.InventoryHeight = Int(value);
    else if (tag == "<shortname>")
        item.ShortName = value;
    else if (tag == "<usecondition>")
        item.UseCondition = value;
    else if (tag == "<usecondition2>")
        item.UseCondition2 = value;
    else if (tag == "<weight>")
        item.Weight = StrToFloatOrZero(value);
    else
        return false;
    return true;
}

// ============================================================================
// Other elements
// ============================================================================

void TWorldItems::ReadPowerElement(TXMLStringList& list, std::uint8_t kind, const std::string& endTag) {
    // The power is filled without the world lock, which is taken only for handing it over. If the
    // lock is not obtained or there is no power list, the power is freed on return, and
    // CurrentPower is cleared so that it does not outlive it.
    auto power = std::make_unique<TPowerObject>();
    power->Kind = kind;
    CurrentPower = power.get();
    list.ForEachChild(endTag, [&power](TXMLStringList&, const std::string& tag, bool, const std::string& value) {
        power->SetElement(tag, value);
    });
    auto lock = LockWorld();
    if (lock.owns_lock() && Root && Root->Powers) {
        Root->Powers->Items.push_back(std::move(power));
        return;
    }
    // No power list to keep it in.
    CurrentPower = nullptr;
}

void TWorldItems::ReadModifierElement(TXMLStringList& list, const std::string& endTag) {
    // Modifiers are not matched by name as items are: a second one of the same name is appended as
    // well. Without the lock or a root, the unique_ptr frees the definition on return.
    std::unique_ptr<TBaseItem> modifier(NewThing<TBaseItem>());
    list.ForEachChild(endTag, [&modifier](TXMLStringList&, const std::string& tag, bool, const std::string& value) {
        if (tag == "<name>") {
            modifier->Name = value;
        } else if (tag == "<description>") {
            // Several descriptions are joined with an empty line between them, in the order they
            // are read.
            if (!modifier->Description.empty()) modifier->Description += "\r\n\r\n";
            modifier->Description += value;
        }
    });
    // The root's owned things are the modifier definitions that the
    // network dispatcher looks up by name.
    auto lock = LockWorld();
    if (lock.owns_lock() && Root) Root->OwnedThings.Append(modifier.release());
}

void TWorldItems::ReadTemplateElement(TXMLStringList& list, const std::string& endTag) {
    auto made = std::make_unique<TMonsterTemplate>();
    TMonsterTemplate* item = made.get();
    // The list takes the template before its children are read, and item stays valid because the
    // template itself does not move. Without a list, made keeps it alive until the return, so the
    // children still have somewhere to go and are read past.
    if (MonsterTemplates) {
        MonsterTemplates->Add(std::move(made));
        CurrentTemplate = item;
    }
    list.ForEachChild(endTag, [item](TXMLStringList&, const std::string& tag, bool, const std::string& value) {
        if (tag == "<name>")
            item->Name = value;
        else if (tag == "<cr>")
            item->ChallengeRating = StrToFloatOrZero(value);
        else if (tag == "<script>")
            item->Script = value;
    });
}

void TWorldItems::ReadGemGroupElement(TXMLStringList& list, const std::string& endTag) {
    // The group is in the list before it has a name, so one without a "<name>" stays there too.
    // The plain pointer remains good when the vector grows, since each record is allocated
    // separately.
    Gems.Groups.push_back(std::make_unique<TGemGroupRecord>());
    TGemGroupRecord* group = Gems.Groups.back().get();
    CurrentGemGroup = group;
    list.ForEachChild(endTag, [group](TXMLStringList&, const std::string& tag, bool, const std::string& value) {
        if (tag == "<name>")
            group->Name = Cut(value, kShortTextLimit);
        else if (tag == "<frequency>")
            group->Frequency = Int(value);
        else if (tag == "<value>")
            group->Value = Cut(value, kShortTextLimit);
        else if (tag == "<value_multiplier>")
            group->ValueMultiplier = Int(value);
    });
}

void TWorldItems::ReadCoinType(TXMLStringList& list) {
    Regions.CoinTypes.push_back(std::make_unique<TCoinTypeRecord>());
    TCoinTypeRecord* coin = Regions.CoinTypes.back().get();
    list.ForEachChild("</coin_type>", [coin](TXMLStringList&, const std::string& tag, bool, const std::string& value) {
        if (tag == "<name>") {
            coin->Name = Cut(value, kShortTextLimit);
        } else if (tag == "<type>") {
            // Only the first letter counts, in either case: "Gold" and "gp" both give ckGold. An
            // empty value becomes the zero character and, like any other letter, leaves CoinKind
            // unchanged.
            switch (value.empty() ? '\0' : value[0]) {
                case 'p': case 'P': coin->CoinKind = ckPlatinum; break;
                case 'g': case 'G': coin->CoinKind = ckGold; break;
                case 's': case 'S': coin->CoinKind = ckSilver; break;
                case 'c': case 'C': coin->CoinKind = ckCopper; break;
                default: break;
            }
        } else if (tag == "<gp_value>") {
            coin->GoldValue = StrToFloatOrZero(value);
        }
    });
}

// ============================================================================
// Creatures
// ============================================================================

namespace {

// The sheet elements of a creature, by their sheet field number.
constexpr const char* kSheetElements[] = {
    nullptr,          "<notes1>",     "<notes2>",      "<profession>",  "<l1>",
    "<l2>",           "<level>",      "<race>",        "<age>",         "<gender>",
    "<personality_major>", "<personality_minor>", "<shortnotes>", "<body_style>", "<body_pattern>",
    "<face_style>",   "<face_pattern>", "<hair_style>", "<hair_pattern>", "<arm_length>",
    "<leg_length>",   "<image_flags>",
};

int SheetFieldOf(const std::string& tag) {
    // Starts at 1 because slot 0 is a null pointer, which must not be compared with a string.
    // "<level>" answers 6, and 0 means that the tag is no sheet element.
    for (int field = 1; field < static_cast<int>(std::size(kSheetElements)); ++field)
        if (tag == kSheetElements[field]) return field;
    return 0;
}

// Writes bytes at the end of a file (or into an emptied file); errors leave
// the file as it was.
void WriteToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, bool append) {
    if (path.empty()) return;
    // Opening with trunc is enough to empty the file, so a call with no bytes and append false
    // just starts it afresh.
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (out && !bytes.empty()) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Whichever list takes the thing also keeps it from leaking: the default world's map if there is
// one, else orphans_, which the destructor deals with.
void TWorldItems::AddToCatalogueMap(Thing* thing) {
    if (!thing) return;
    if (Root && Root->DefaultWorld)
        Root->DefaultWorld->AddThing(thing);
    else
        orphans_.Append(thing);
}

void TWorldItems::ReadCreatureElement(TXMLStringList& list, bool player, const std::string& endTag) {
    const std::filesystem::path file = ProgramFile(player ? kPlayersFileName : kNPCsFileName);
    // A reference, so that setting it marks the member of the right kind. Players and NPCs have
    // separate files, and each is emptied once, however many creatures follow.
    bool& started = player ? playersFileStarted_ : npcsFileStarted_;
    if (!started) {
        // The first creature of its kind in a run starts its file afresh.
        started = true;
        WriteToFile(file, {}, false);
    }

    std::vector<std::uint8_t> sheet;
    {
        // The creature stands in the default world from the start, so it is
        // read under the world lock.
        auto lock = LockWorld();
        Thing* made = lock.owns_lock() && Root ? Root->CreateByNameEx(player ? "TPlayer" : "TNPC", false) : nullptr;
        if (made) AddToCatalogueMap(made);
        auto* creature = dynamic_cast<TLiveMobile*>(made);
        // The children must still be read up to the end tag; otherwise the creature's "<weapon>"
        // or "<ring>" would next be taken for an element of the catalogue. No record is written
        // for it.
        if (!creature) {
            list.ForEachChild(endTag, nullptr);
            return;
        }
        (player ? Root->ThingListA : Root->ThingListB).Append(creature);
        CurrentCreature = creature;
        list.ForEachChild(endTag, [this, creature](TXMLStringList& l, const std::string& tag, bool closed,
                                                   const std::string& value) {
            HandleCreatureChild(*creature, l, tag, closed, value);
        });
        // Filled with zeros first, so bytes the creature does not set are 0 in the file. Records
        // of one kind have the same size, so the third player starts at twice kSheetBufferASize.
        // The negative field numbers stand for the whole buffer, unlike the fields 1 to 21 that
        // HandleCreatureChild sends one at a time.
        sheet.assign(player ? kSheetBufferASize : kSheetRecordBSize, 0);
        TSheetBuffer buffer{sheet};
        creature->HandleEvent(evSetCharacterText, player ? -1 : -3, TEventSender::Object(&buffer));
    }
    // Written after the block has released the world lock, so that the disk does not hold up the
    // other threads.
    WriteToFile(file, sheet, true);
}

void TWorldItems::HandleCreatureChild(TLiveMobile& creature, TXMLStringList& list, const std::string& tag,
                                      bool closed, const std::string& value) {
    Thing& c = creature;
    if (tag == "<name>") {
        c.Name = value;
    } else if (tag == "<player_name>") {
        c.OwnerPlayerName = value;
    } else if (tag == "<init_bonus>") {
        c.InitiativeBonus = Int(value);
    } else if (tag == "<hp>") {
        c.SetHitPoints(Int(value));
        // Takes what SetHitPoints left in HitPoints rather than the number read, so the two are
        // equal at the start.
        c.MaxHitPoints = c.HitPoints;
    } else if (tag == "<ac>") {
        // The armour class's "Misc" entry; a signed value keeps its sign.
        creature.SetArmourValue(Int(platform::Trim(value)));
    } else if (tag == "<str>") {
        c.Strength = Int(value);
    } else if (tag == "<dex>") {
        c.Dexterity = Int(value);
    } else if (tag == "<con>") {
        c.Constitution = Int(value);
    } else if (tag == "<int>") {
        c.Intelligence = Int(value);
    } else if (tag == "<wis>") {
        c.Wisdom = Int(value);
    } else if (tag == "<cha>") {
        c.Charisma = Int(value);
    } else if (tag == "<fae>") {
        c.Fae = Int(value);
    } else if (tag == "<fort>") {
        c.SetBaseFortitude(Int(value));
    } else if (tag == "<ref>") {
        c.SetBaseReflex(Int(value));
    } else if (tag == "<will>") {
        c.SetBaseWill(Int(value));
    } else if (tag == "<basefort>") {
        // The three base elements write their fields directly, while "<fort>", "<ref>" and
        // "<will>" go through the setters. If a creature gives both, the order in the file
        // matters.
        c.BaseFortitude = Int(value);
    } else if (tag == "<baseref>") {
        c.BaseReflex = Int(value);
    } else if (tag == "<basewill>") {
        c.BaseWill = Int(value);
    } else if (tag == "<speed>") {
        c.SetSpeed(Int(value));
    } else if (tag == "<imagefilename>") {
        c.ModelFile = value;
    } else if (tag == "<avatarfilename>") {
        c.AvatarFile = value;
    } else if (tag == "<attacks>") {
        // A creature without an attacks object drops the text; feats, skills and extra abilities
        // are treated the same way.
        if (c.Attacks) c.Attacks->SetAttacksText(value);
    } else if (tag == "<damage>") {
        c.Damage = value;
    } else if (tag == "<feats>") {
        if (c.Feats) c.Feats->SetJoinedText(value);
    } else if (tag == "<skills>") {
        if (c.Skills) c.Skills->SetJoinedText(value);
    } else if (tag == "<extraabilities>") {
        if (c.ExtraAbilities) c.ExtraAbilities->SetJoinedText(value);
    } else if (int field = SheetFieldOf(tag); field > 0) {
        // The event carries the address of the value, which is good only during the call.
        c.HandleEvent(evSetCharacterText, field, TEventSender(&value));
    } else if (tag == "<item>" || tag == "<ring>" || tag == "<rod>" || tag == "<wand>" || tag == "<weapon>") {
        if (HasChildren(closed, value)) ReadCarriedItem(list, tag, EndTagOf(tag));
    }
}

void TWorldItems::ReadCarriedItem(TXMLStringList& list, const std::string& tag, const std::string& endTag) {
    // Class and model are chosen here and not from kItemElements, and they differ in places: a
    // carried "<ring>" is a TRing, one in the catalogue a TBaseItem. The caller passes five tags
    // only, so the last branch is the "<weapon>".
    TBaseItem* item = nullptr;
    int handler = hPlain;
    if (tag == "<item>") {
        item = NewThing<TBaseItem>();
        item->ItemCategory = icNone;
        item->ModelFile = kDefaultItemModelFile;
        handler = hCommonOnly;
    } else if (tag == "<ring>") {
        item = NewThing<TRing>();
        item->ItemCategory = icRing;
        item->ModelFile = kRingModelFile;
    } else if (tag == "<rod>") {
        item = NewThing<TRod>();
        item->ItemCategory = icRod;
        item->ModelFile = kDefaultItemModelFile;
    } else if (tag == "<wand>") {
        item = NewThing<TBaseItem>();
        item->ItemCategory = icWand;
        item->ModelFile = kWandModelFile;
    } else {
        item = NewThing<TWeapon>();
        item->ItemCategory = icWeapon;
        item->ModelFile = kDefaultItemModelFile;
        handler = hWeapon;
    }
    // The map or orphans_ has the item before its children are read. This runs inside
    // ReadCreatureElement, which holds the world lock for it.
    AddToCatalogueMap(item);

    // Carried items belong to no category: no merging, no deletion.
    CurrentCategory = nullptr;
    CurrentItem = item;
    Keep = 1;
    deleted_ = false;
    list.ForEachChild(endTag, [this, handler](TXMLStringList& l, const std::string& t, bool closed,
                                              const std::string& value) { HandleItemChild(handler, l, t, closed, value); });
    // Cleared so that no later child can reach the carried item through it. The creature gets the
    // item only now, with its values complete.
    CurrentItem = nullptr;
    if (CurrentCreature) CurrentCreature->AddCarriedItem(item);
}

// ============================================================================
// Start-up
// ============================================================================

void InitGameDataCatalogue() {
    // Made before the loader starts, because ReadTemplateElement drops templates when there is no
    // list.
    if (!MonsterTemplates) MonsterTemplates = std::make_unique<TMonsterTemplatesList>();
    if (!Root) return;
    Root->RegisterClass(TCoinPile::ClassRef());
    auto catalogue = std::make_unique<TWorldItems>();
    TWorldItems* items = catalogue.get();
    // The root has the catalogue before loading begins, so WorldItemsCatalogue already finds it
    // while the lists fill. The plain pointer is kept because the unique_ptr is empty after the
    // move.
    Root->WorldItems = std::move(catalogue);
    // Only the host role reads the game data.
    items->StartLoader();
}

void FinalizeGameDataCatalogue() {
    if (TWorldItems* items = WorldItemsCatalogue()) {
        // The loader has to end first: ReadTemplateElement could otherwise add to the list while
        // it is freed. CurrentTemplate points into that list and is cleared before it goes. The
        // catalogue itself stays with the root.
        items->StopLoader();
        items->CurrentTemplate = nullptr;
    }
    MonsterTemplates.reset();
}

}  // namespace zarvo
