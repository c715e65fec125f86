#pragma once
// The game-data catalogue: TWorldItems, the one object that holds the
// definitions read from the game-data files (armour, weapons, magic items,
// gems, art treasure, deities, regions, list items), and the loader that
// fills it together with the root's lists (powers, modifier definitions,
// ready-made players and NPCs) and the monster templates.
//
// Definitions are templates: items are TBaseItem things that are never
// placed in a map; creatures are made through the root's class registry and
// stand in the default world.
//
// Sections:
//   item classes         TRing, TRod, TWand, TCoinPile
//   records and lists    gem groups, coin types, the category lists,
//                        monster templates
//   TWorldItems          the catalogue, its element handlers and its loader
//   start-up             InitGameDataCatalogue / FinalizeGameDataCatalogue
//
// The element handlers are in game_data_catalogue.cpp; the loader thread,
// the monster file and the .dat files in game_data_loader.cpp.
//
// Threads: the loader runs in the host role only, on a thread of its own.
// The catalogue's own lists have no lock: users wait for EveryThingLoaded.
// Whatever the loader adds to the root's lists and maps it adds under the
// world lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/world/string_lists.h"
#include "client/world/thing.h"
#include "client/world/thing_list.h"
#include "client/world/world_lock.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo {

class TXMLStringList;
class TPowerObject;
class TLiveMobile;

// ============================================================================
// Item classes
// ============================================================================

// Item categories (TBaseItem::ItemCategory) given by the defining element;
// deities, regions and a creature's plain "<item>" have none.
inline constexpr std::int32_t icNone = 0;
inline constexpr std::int32_t icWeapon = 1;
inline constexpr std::int32_t icArmour = 2;
inline constexpr std::int32_t icGem = 3;
inline constexpr std::int32_t icArt = 4;
inline constexpr std::int32_t icPotion = 5;
inline constexpr std::int32_t icRing = 6;
inline constexpr std::int32_t icRod = 7;
inline constexpr std::int32_t icWand = 8;
inline constexpr std::int32_t icWondrous = 9;
inline constexpr std::int32_t icListItem = 11;

// The models of rings, rods and wands (other items keep the item's default
// model).
inline constexpr const char* kRingModelFile = "Ring.cgm";
inline constexpr const char* kRodModelFile = "Rod.cgm";
inline constexpr const char* kWandModelFile = "Wand.cgm";

class TRing : public TBaseItem {
    ZARVO_THING_CLASS(TRing)
};
class TRod : public TBaseItem {
    ZARVO_THING_CLASS(TRod)
};
class TWand : public TBaseItem {
    ZARVO_THING_CLASS(TWand)
};
// A pile of coins; registered with the root's class registry.
class TCoinPile : public TBaseItem {
    ZARVO_THING_CLASS(TCoinPile)
};

// ============================================================================
// Records and lists
// ============================================================================

// The texts of the two records below hold at most this many characters.
inline constexpr std::size_t kShortTextLimit = 255;

// One "<gem_group>": how often gems of the group turn up and what they are
// worth.
struct TGemGroupRecord {
    std::string Name;
    std::int32_t Frequency = 0;
    std::string Value;
    std::int32_t ValueMultiplier = 0;
};

// Coin kinds of a region's coin type.
inline constexpr std::int32_t ckPlatinum = 0;
inline constexpr std::int32_t ckGold = 1;
inline constexpr std::int32_t ckSilver = 2;
inline constexpr std::int32_t ckCopper = 3;

// One "<coin_type>" of a region.
struct TCoinTypeRecord {
    std::string Name;
    std::int32_t CoinKind = 0;
    // Value in gold pieces.
    float GoldValue = 0;
};

// The gems (owned by the all-items list) and the gem groups (owned here).
class TStoredGemList : public TThingList {
public:
    std::vector<std::unique_ptr<TGemGroupRecord>> Groups;
};

// The art treasure (owned by the all-items list) and the art classes met so
// far.
class TStoredArtList : public TThingList {
public:
    TStringList ArtClasses;
};

// The regions and the coin types of every region (both owned here).
class TStoredRegionList : public TStoredItemList {
public:
    std::vector<std::unique_ptr<TCoinTypeRecord>> CoinTypes;
};

// A monster template: a named script with a challenge rating.
struct TMonsterTemplate {
    std::string Name;
    float ChallengeRating = 0;
    std::string Script;
};

class TMonsterTemplatesList {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    // The template at index; nothing out of range.
    TMonsterTemplate* Get(int index) const;
    TMonsterTemplate* Add(std::unique_ptr<TMonsterTemplate> item);
    // The first template of that name (ignoring case); nothing.
    TMonsterTemplate* FindByName(std::string_view name) const;
    // Sorts by name, lower-cased and compared by character codes.
    void Sort();

    std::vector<std::unique_ptr<TMonsterTemplate>> Items;
};

// The monster templates; made by InitGameDataCatalogue, freed by
// FinalizeGameDataCatalogue.
extern std::unique_ptr<TMonsterTemplatesList> MonsterTemplates;

// Whether a is ordered before b when names are sorted: lower-cased (ASCII)
// and compared by character codes.
bool NameLess(std::string_view a, std::string_view b);

// ============================================================================
// Loader settings
// ============================================================================

// Where the loader reads and writes. The program folder holds the data
// files, "Monsters.dat", "Players.dat", "NPCs.dat", "models\" and
// "images\avatars\"; an empty folder is not searched.
struct TGameDataFolders {
    std::filesystem::path Program;
    std::filesystem::path PerUser;
    std::filesystem::path Models;
};

// The loader's pauses in milliseconds: before it starts, while the main
// window is not shown yet, and before it reports that everything is loaded.
// Each pause ends early when the program closes.
struct TLoaderDelays {
    int StartMs = 1000;
    int NoMainWindowMs = 1000;
    int BeforeReportMs = 5000;
};

// The "wm_MainControl" code that reports the catalogue loaded.
inline constexpr std::uintptr_t kItemsLoadedControlCode = 16;

// The loader's view of the main window, installed by the main window's
// unit: whether it is shown, and posting a "wm_MainControl" code to it.
// While empty the window counts as not shown and nothing is posted.
using TMainWindowShownProc = bool (*)();
using TPostMainControlProc = void (*)(std::uintptr_t code);
extern std::atomic<TMainWindowShownProc> LoaderMainWindowShown;
extern std::atomic<TPostMainControlProc> LoaderPostMainControl;

// ============================================================================
// TWorldItems
// ============================================================================

// The catalogue. Its own list (the all-items list) owns every definition of
// the armour, art, gem, potion, ring, rod, wand, weapon and wondrous-item
// categories; the category lists of those point into it. Deities, list
// items and regions own theirs.
class TWorldItems : public TStoredItemListEx {
public:
    // Builds the lists; the folders are the start-up services' ones.
    TWorldItems();
    // Stops the loader (it gives up at its next step) and waits for it.
    ~TWorldItems() override;
    TWorldItems(const TWorldItems&) = delete;
    TWorldItems& operator=(const TWorldItems&) = delete;

    // ---- Reading -------------------------------------------------------------------
    // Reads one data file whose root element is "<zarvo_data>"; a file that
    // cannot be read, or has another root, adds nothing.
    void LoadDataFile(const std::filesystem::path& path);
    // The same for a file's text already in memory.
    void LoadDataText(std::string_view text);

    // ---- Loader --------------------------------------------------------------------
    // Starts the loader thread in the host role when the single-instance
    // check passed; marks the shutdown object's loader busy before the
    // thread runs. False (and nothing started) otherwise or when a loader
    // has been started already.
    bool StartLoader();
    // Asks the loader to stop at its next step and waits for it to end.
    void StopLoader();
    // Set once the loader thread has returned.
    platform::Event& LoaderEnded() { return loaderThread_.Ended(); }
    // The loader's steps, run on the loader thread (tests may run it on
    // their own). Clears the loader busy mark when it returns, however it
    // ends.
    void RunLoader();

    // ---- Look-ups --------------------------------------------------------------------
    // Definitions are found by name in their lists (FindByName, ignoring
    // case); the gem group of that name (ignoring case), or nothing.
    TGemGroupRecord* FindGemGroup(std::string_view name) const;

    // ---- Fields, in declaration order ---------------------------------------------------
    TThingList Armour;
    TStoredArtList Art;
    TStringList MaleAvatars;
    TStringList FemaleAvatars;
    TStoredItemList Deities;
    // Set when the loader finished without the program closing.
    std::atomic<std::uint8_t> EveryThingLoaded{0};
    TStoredGemList Gems;
    TStoredItemList ListItems;
    TStoredRegionList Regions;
    TThingList Weapons;
    TThingList WondrousItems;
    TThingList Wands;
    TThingList Rings;
    TThingList Potions;
    TThingList Rods;
    // What is being read. Outside reading they keep their last values, but
    // never a definition that was freed.
    TPowerObject* CurrentPower = nullptr;
    TBaseItem* CurrentItem = nullptr;
    std::uint8_t Keep = 0;
    TThingList* CurrentCategory = nullptr;
    TMonsterTemplate* CurrentTemplate = nullptr;
    TGemGroupRecord* CurrentGemGroup = nullptr;
    TLiveMobile* CurrentCreature = nullptr;

    // Where the loader reads and writes, and its pauses.
    TGameDataFolders Folders;
    TLoaderDelays Delays;

private:
    // ---- Element handlers (game_data_catalogue.cpp) ---------------------------------------
    // Reads the children of the list's "<zarvo_data>" root.
    void ReadData(TXMLStringList& list);
    void HandleRootChild(TXMLStringList& list, const std::string& tag, bool closed, const std::string& value);
    void ReadItemElement(TXMLStringList& list, int kind, const std::string& endTag);
    void ReadPowerElement(TXMLStringList& list, std::uint8_t kind, const std::string& endTag);
    void ReadModifierElement(TXMLStringList& list, const std::string& endTag);
    void ReadTemplateElement(TXMLStringList& list, const std::string& endTag);
    void ReadGemGroupElement(TXMLStringList& list, const std::string& endTag);
    void ReadCreatureElement(TXMLStringList& list, bool player, const std::string& endTag);
    void HandleCreatureChild(TLiveMobile& creature, TXMLStringList& list, const std::string& tag, bool closed,
                             const std::string& value);
    void ReadCarriedItem(TXMLStringList& list, const std::string& tag, const std::string& endTag);
    void ReadCoinType(TXMLStringList& list);

    // Handles one child of the item being read with the handler of that
    // kind of element (an index into the handler table).
    void HandleItemChild(int handler, TXMLStringList& list, const std::string& tag, bool closed,
                         const std::string& value);
    // "<name>" with merging into an existing entry of the current category.
    void MergeName(const std::string& value);
    // The first entry of the category with that name (ignoring case),
    // through the name index of the file being read.
    Thing* FindInCategory(const TThingList& category, const std::string& name);
    // "<delete>": frees every entry of the current category of that name.
    void DeleteByName(const std::string& value);
    // The common item children; true when the tag was one of them.
    bool HandleCommonChild(const std::string& tag, const std::string& value);
    // Adds the item read (when Keep is still set) to its category and,
    // unless the category owns its entries, to the all-items list; or frees
    // it.
    void FinishItem(TThingList& category, bool owning);
    // Whether the current category owns its entries (else the all-items
    // list does).
    bool CategoryOwnsItems() const;
    // Gives a thing made for a creature to the root's default world (or
    // keeps it here while there is none).
    void AddToCatalogueMap(Thing* thing);

    // ---- Loader (game_data_loader.cpp) ----------------------------------------------------
    // True once the program closes or the loader is asked to stop.
    bool Terminating() const;
    // Waits up to ms, ending early when the loader must stop.
    void Pause(int ms);
    // The world lock, unless the loader is asked to stop while it waits
    // for it (then the lock answered is not held).
    std::unique_lock<TWorldLock> LockWorld() const;
    // The path of a file of the program folder to write; empty when there
    // is no program folder.
    std::filesystem::path ProgramFile(std::string_view name) const;
    // Rebuilds "Monsters.dat" from the monster files of the program folder.
    void RebuildMonsterFile();
    void SortCatalogueLists();
    void CollectModelNames();
    void CollectAvatarNames();

    // The definition being read when it is not yet in any list (owned until
    // it is kept or dropped), and whether a "<delete>" ended the element.
    std::unique_ptr<TBaseItem> fresh_;
    bool deleted_ = false;
    // While one file is read: for each category looked up, the first entry
    // of each lower-cased name. Built on first use, kept up to date by what
    // the reading adds and deletes, dropped when the file is done (entries
    // may be renamed outside reading).
    std::unordered_map<const TThingList*, std::unordered_map<std::string, Thing*>> nameIndex_;
    // Things made while the root had no default world to hold them.
    TStoredItemList orphans_;
    // Whether "Players.dat" and "NPCs.dat" were emptied in this run.
    bool playersFileStarted_ = false;
    bool npcsFileStarted_ = false;
    platform::Thread loaderThread_;
    mutable platform::Event stopEvent_{platform::EventReset::Manual, false};
};

// The root's catalogue; nothing before InitGameDataCatalogue.
TWorldItems* WorldItemsCatalogue();

// ============================================================================
// Start-up
// ============================================================================

// Makes MonsterTemplates and the catalogue (stored in the root's
// WorldItems), registers TCoinPile, and starts the loader in the host role.
// Call once after InitWorldCore.
void InitGameDataCatalogue();
// Stops the loader and frees MonsterTemplates; call before the world core
// finishes (the catalogue goes with the root).
void FinalizeGameDataCatalogue();

}  // namespace zarvo
