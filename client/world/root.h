#pragma once
// TRoot: the one root object of the client's world model. It owns every
// map, knows the current map and the default world, holds the settings read
// at start and written at exit, keeps the shared lists, counts maps,
// network ids and frames, keeps the class registry through which things are
// created by class name, and offers the procedure slots that other units
// fill (the path procedures) or leave empty.
//
// Start-up is explicit. main calls, in this order:
//   InitStartupServices()   the world base (startup_services.h)
//   InitWorldCore()         the root, the script gateway, the core classes
//   the init functions of the units that register classes and chain
//   OnWorldCreated, in the order of kWorldCreatedHookOrder (that order is
//   the order of their per-map objects in each map's thing array, hence
//   the draw and pick order)
// and at exit FinalizeWorldCore() (which writes the root's settings) before
// FinalizeStartupServices().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/rules_bases.h"
#include "client/world/string_lists.h"
#include "client/world/thing.h"
#include "client/world/thing_list.h"
#include "client/world/world_map.h"
#include "platform/event.h"

namespace zarvo {

// A waypoint record as the path procedures fill it.
using TWaypoint = TPathRecord;

using TRequestPathProc = void (*)(Thing* thing, std::int32_t gridX, std::int32_t heightTenths,
                                  std::int32_t gridY);
using TSplicePathProc = void (*)(Thing* thing, std::int32_t index, std::int32_t gridX, std::int32_t gridY);
using TGridDistanceProc = std::int32_t (*)(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                           TWaypoint* buffer, std::int32_t limit, TWorld* map);
using TInitiativeHook = std::function<void(TBaseInitiativeList*)>;

class TRoot {
public:
    // Creates the lists and events, loads "Professions.txt" and
    // "Personalities.txt" from the program folder (a missing file leaves its
    // list empty) and reads the settings.
    TRoot();
    // Writes the settings, then frees the maps, the default world and
    // everything else the root owns.
    ~TRoot();
    TRoot(const TRoot&) = delete;
    TRoot& operator=(const TRoot&) = delete;

    // Makes a map: the first call also makes the default world and the
    // shared thing; runs the map-created hooks on the new map.
    TWorld* NewWorld(std::int32_t width, std::int32_t height);

    // ---- Class registry ----------------------------------------------------------
    void RegisterClass(const TThingClass& classRef);
    bool IsRegistered(std::string_view name) const;
    // The registered class whose name equals the text ignoring case.
    const TThingClass* FindClass(std::string_view name) const;
    Thing* CreateByName(std::string_view name) { return CreateByNameEx(name, false); }
    // Creates (both phases) an instance of the first registered class of that
    // name, clears its AutoPlace and OnGround and, when asked, adds it to the
    // default world; nothing for an unknown name.
    Thing* CreateByNameEx(std::string_view name, bool addToDefaultWorld);
    int ClassCount() const { return static_cast<int>(Classes.size()); }

    // ---- Small operations --------------------------------------------------------
    void CycleGridStyle();
    void SetShowFPS(std::uint8_t flag);
    void NextFrameCounter();
    // No two maps are joined in this client.
    bool MapsConnected(const TWorld*, const TWorld*) const { return false; }

    // The settings under the client's key: read at construction, written at
    // destruction.
    void ReadSettings();
    void WriteSettings();

    // ---- Fields, in declaration order ------------------------------------------------
    std::int32_t MapCounter = 1;
    std::int32_t NextNetworkId = 0;
    std::uint8_t CombatMode = 0;
    std::function<void(TWorld*)> OnWorldStarted;
    std::uint8_t ShowFPS = 0;
    std::unique_ptr<TStoredItemListEx> WorldItems;
    std::unique_ptr<TBasePowerList> Powers;
    std::uint8_t NumberThings = 1;
    TZarvoString SharedExtraAbilities;
    TZarvoString SharedSkills;
    TZarvoString SharedFeats;
    std::uint8_t EnableTerrain = 1;
    std::uint8_t ReservedFlag = 0;
    std::uint8_t DropOnDeath = 1;
    std::uint8_t FreeCamera = 0;
    std::uint8_t ActivateOnClick = 0;
    std::int32_t FrameCounters[3] = {0, 0, 0};
    std::int32_t SpeedSetting = 100;
    // 1 to 3.
    std::int32_t CurrentFrameCounter = 1;
    // 0 to 3.
    std::int32_t GridStyle = 0;
    platform::Event TerrainWakeEvent{platform::EventReset::Auto, false};
    platform::Event TerrainIdleEvent{platform::EventReset::Manual, true};
    TInitiativeHook OnInitiativeChanged;
    TInitiativeHook OnInitiativeChanging;
    TInitiativeHook OnTurnChanged;
    TInitiativeHook SelectionHandler;
    // The map shown by the play field.
    TWorld* CurrentWorld = nullptr;
    TStringList NameList;
    // Things the root frees at destruction.
    TThingList OwnedThings;
    TWorldProc AfterNewWorld = nullptr;
    TThingList ThingListA;
    // A plain thing in the default world; never freed by maps.
    Thing* SharedThing = nullptr;
    TWorld* DefaultWorld = nullptr;
    TStringList Groups;
    TRequestPathProc RequestPathProc = nullptr;
    TSplicePathProc SplicePathProc = nullptr;
    TGridDistanceProc GridDistanceProc = nullptr;
    TStringList Personalities;
    TThingList ThingListB;
    TStringList Professions;
    // Registered classes in registration order; the list has no fixed limit.
    std::vector<const TThingClass*> Classes;
    TStringList ExtraStrings;
    std::uint8_t SnapToGrid = 0;
    TWorldList Maps;
    TWorldList ViewList;
};

// ---- Unit state ------------------------------------------------------------------

// The one root; made by InitWorldCore, freed by FinalizeWorldCore.
extern TRoot* Root;
// The first map made by NewWorld (not the default world).
extern TWorld* FirstWorld;
// The map-created hook chain and the map-destroyed chain (never called).
extern TWorldProc OnWorldCreated;
extern TWorldProc OnWorldDestroyed;

// Rule settings held outside the root.
extern std::uint8_t AllowCriticalKills;
extern std::int32_t MonsterRolls;
extern std::int32_t PathMaxIteration;
extern std::int32_t PathGiveUpTimeOut;

// The name lists the root loads from the program folder: professions and
// personalities, one a line.
inline constexpr const char* kProfessionsFile = "Professions.txt";
inline constexpr const char* kPersonalitiesFile = "Personalities.txt";

// The program role: 0 host, 1 player. The client always holds the player
// role; the host-role branches stay for a host built on the same world.
inline constexpr std::uint8_t kHostRole = 0;
inline constexpr std::uint8_t kPlayerRole = 1;
extern std::uint8_t GameMode;
inline bool IsHostRole() { return GameMode == kHostRole; }

// Installs handler as the map-created hook and answers the hook it
// replaced, which the handler calls first.
TWorldProc ChainWorldCreated(TWorldProc handler);
TWorldProc ChainWorldDestroyed(TWorldProc handler);

// The units that join the map-created chain, in the order main initialises
// them (each handler runs after those before it).
inline constexpr const char* kWorldCreatedHookOrder[] = {
    "uWorldHelperObjects", "uSceneObjects",      "uBasicObjects",   "uTerrain",      "uControlPanels",
    "uContextMenus",       "uTerrainObjects",    "uAttackRollWindowv2", "uMainList", "uMessageWindow",
    "uCompassPanel",       "uWeatherEffects",    "uWorldLighting",  "uTallyleafControls",
};

// Start-up of the world core: the script gateway, the root (which reads its
// settings), the core classes (Thing, TMobile, TTerrainObject, TBaseItem,
// TListableItem) and the armour-class readers. Call once, after
// InitStartupServices and before any unit that registers classes or chains
// hooks.
void InitWorldCore();
// Frees the root (writing its settings) and the script gateway, and empties
// the hook chains.
void FinalizeWorldCore();

}  // namespace zarvo
