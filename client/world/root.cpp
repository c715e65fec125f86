// TRoot: construction and destruction, settings, new maps, the class
// registry, frame counters, and the world core's start-up and exit.
#include "client/world/root.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/world/rules_helpers.h"
#include "client/world/script_gateway.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"
#include "engine/textures.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace zarvo {

// Set by InitWorldCore and cleared by FinalizeWorldCore. It still points at the object while
// ~TRoot runs, and the destructor relies on that.
TRoot* Root = nullptr;
// The first map NewWorld makes, not the separate DefaultWorld. Later maps copy their view settings
// from it.
TWorld* FirstWorld = nullptr;
TWorldProc OnWorldCreated = nullptr;
TWorldProc OnWorldDestroyed = nullptr;
// The value here, as for the numbers below, stands until TRoot reads the stored settings, and
// remains when no value is stored.
std::uint8_t AllowCriticalKills = 0;
std::int32_t MonsterRolls = 1;
std::int32_t PathMaxIteration = 15;
std::int32_t PathGiveUpTimeOut = 5000;
std::uint8_t GameMode = kPlayerRole;

namespace {

// A non-empty ProgramFolder takes precedence over the folder the platform reports.
std::filesystem::path ProgramBase() {
    if (!ProgramFolder.empty()) return ProgramFolder;
    return platform::ProgramFolder();
}

// The lines of a text file in the program folder (CR LF or LF); a missing or
// unreadable file leaves the list empty.
void LoadList(TStringList& list, std::string_view fileName) {
    list.Clear();
    auto path = platform::ResolvePath(ProgramBase(), fileName);
    if (!path) return;
    // Binary mode hands over CR LF unchanged on every platform, so the loop below strips the CR
    // itself.
    std::ifstream in(*path, std::ios::binary);
    if (!in) return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    // "a\r\n\r\nb" gives "a", "" and "b": blank lines are kept. "a\r\n" gives only "a", because
    // the position then equals the text size and the loop ends.
    while (at < text.size()) {
        std::size_t stop = text.find('\n', at);
        std::string line = text.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        list.Add(line);
        // Without this break, npos + 1 would wrap to 0 and the loop would start over from the
        // first line.
        if (stop == std::string::npos) break;
        at = stop + 1;
    }
}

// Settings read the way the stored values were read: a "yes" anywhere in a
// text, ignoring case, is true; numbers never fail (a text that is not one
// reads as 0); an absent value leaves the setting as it is.
void ReadYes(const platform::Settings& settings, std::string_view name, std::uint8_t& value) {
    // The position counts from 1, so 0 means not found. A stored text without "yes" sets the flag
    // to 0, which differs from an absent value.
    if (auto text = settings.ReadString(name)) value = platform::PosTextAscii("yes", *text) > 0 ? 1 : 0;
}

void ReadNumber(const platform::Settings& settings, std::string_view name, std::int32_t& value) {
    if (auto number = settings.ReadInteger(name))
        value = *number;
    else if (auto text = settings.ReadString(name))
        value = StrToIntOrZero(*text);
}

// The first byte of the stored data: the low byte of a number, the first
// character of a text.
void ReadFirstByte(const platform::Settings& settings, std::string_view name, std::uint8_t& value) {
    // 258 gives 2 and -1 gives 255. A "1" that is available only as text gives 49, its character
    // code, not 1.
    if (auto number = settings.ReadInteger(name))
        value = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*number) & 0xFFu);
    else if (auto text = settings.ReadString(name))
        value = text->empty() ? 0 : static_cast<std::uint8_t>((*text)[0]);
}

const char* YesNo(std::uint8_t flag) { return flag ? "Yes" : "No"; }

// Keeps the engine's current texture table as it was: a new map's table is
// current only while the map is being made.
class CurrentTextureTableScope {
public:
    // The initializer saves the old table before the body replaces it.
    explicit CurrentTextureTableScope(vn3d::TBaseTextureTable* table) : previous_(vn3d::CurrentTextureTable) {
        vn3d::CurrentTextureTable = table;
    }
    // Running in the destructor, the restore also happens when a hook leaves the scope by an
    // exception.
    ~CurrentTextureTableScope() { vn3d::CurrentTextureTable = previous_; }
    // A copy would restore the saved table a second time, possibly over a newer one, so copying is
    // disabled.
    CurrentTextureTableScope(const CurrentTextureTableScope&) = delete;
    CurrentTextureTableScope& operator=(const CurrentTextureTableScope&) = delete;

private:
    vn3d::TBaseTextureTable* previous_;
};

}  // namespace

// ============================================================================
// Construction and destruction
// ============================================================================

TRoot::TRoot() {
    for (const char* group : {"Unaffiliated", "Players", "Main Opponent Group", "Non-Combattants"}) Groups.Add(group);
    LoadList(Professions, kProfessionsFile);
    LoadList(Personalities, kPersonalitiesFile);
    ReadSettings();
}

TRoot::~TRoot() {
    // Saved first, while the fields still hold their values and before the world lock is taken.
    WriteSettings();
    TWorldLockGuard lock(WorldLock());
    std::vector<Thing*> owned;
    // Swapping empties the member list first, so a thing that touches OwnedThings while being
    // destroyed cannot disturb this loop.
    owned.swap(OwnedThings.Items);
    for (Thing* thing : owned) {
        // An owned thing that also stands in a map leaves it first, so the
        // map does not free it a second time.
        TWorld* map = thing ? thing->OwnerMap : nullptr;
        if (map && map->IndexOfThing(thing) >= 0)
            map->FreeThing(thing);
        else
            delete thing;
    }
    ThingListA.ClearList();
    ThingListB.ClearList();
    Powers.reset();
    WorldItems.reset();
    std::vector<TWorld*> maps;
    // The same swap protects this loop. ViewList is emptied before the deletions so that it never
    // holds a freed map.
    maps.swap(Maps.Items);
    ViewList.Items.clear();
    for (TWorld* map : maps) delete map;
    delete DefaultWorld;
    DefaultWorld = nullptr;
    delete SharedThing;
    SharedThing = nullptr;
    CurrentWorld = nullptr;
    // Only the root that is current may clear the global; another instance leaves it alone.
    if (Root == this) FirstWorld = nullptr;
}

void TRoot::ReadSettings() {
    platform::Settings settings;
    std::uint8_t allowCriticalKills = AllowCriticalKills;
    ReadYes(settings, "AllowCriticalKills", allowCriticalKills);
    AllowCriticalKills = allowCriticalKills;
    ReadFirstByte(settings, "DropOnDeath", DropOnDeath);
    ReadNumber(settings, "GridStyle", GridStyle);
    ReadYes(settings, "EnableTerrain", EnableTerrain);
    ReadNumber(settings, "MonsterRolls", MonsterRolls);
    ReadYes(settings, "SnapToGrid", SnapToGrid);
    ReadNumber(settings, "PathMaxIteration", PathMaxIteration);
    ReadNumber(settings, "PathGiveUpTimeOut", PathGiveUpTimeOut);
    ReadYes(settings, "FreeCamera", FreeCamera);
}

// The forms match what ReadSettings accepts: "Yes" contains the text ReadYes looks for and "No"
// does not, and DropOnDeath, written as a number, comes back through its low byte.
void TRoot::WriteSettings() {
    platform::Settings settings;
    settings.WriteInteger("GridStyle", GridStyle);
    settings.WriteString("EnableTerrain", YesNo(EnableTerrain));
    settings.WriteInteger("DropOnDeath", DropOnDeath);
    settings.WriteString("SnapToGrid", YesNo(SnapToGrid));
    settings.WriteString("AllowCriticalKills", YesNo(AllowCriticalKills));
    settings.WriteInteger("MonsterRolls", MonsterRolls);
    settings.WriteString("FreeCamera", YesNo(FreeCamera));
    settings.WriteInteger("CombatMode", CombatMode ? 1 : 0);
    settings.Flush();
}

// ============================================================================
// Maps
// ============================================================================

TWorld* TRoot::NewWorld(std::int32_t width, std::int32_t height) {
    // The default world is made once, on the first call. It takes no map number and does not enter
    // Maps.
    if (!DefaultWorld) {
        auto* defaultWorld = new TWorld();
        defaultWorld->IsDefaultWorld = 1;
        DefaultWorld = defaultWorld;
        // The hook runs for the default world too, so a handler that wants only real maps has to
        // test IsDefaultWorld, which is already set here.
        if (OnWorldCreated) OnWorldCreated(defaultWorld);
        if (!SharedThing) {
            SharedThing = NewThing<Thing>();
            defaultWorld->AddThing(SharedThing);
        }
    }

    auto* map = new TWorld();
    // The map takes the counter's value before it is raised. Number 1 is named "Default World"
    // although it is not the DefaultWorld object; number 2 becomes "Map 2".
    map->MapNumber = MapCounter++;
    map->Name = map->MapNumber == 1 ? "Default World" : "Map " + std::to_string(map->MapNumber);
    {
        TWorldLockGuard lock(WorldLock());
        Maps.Items.push_back(map);
    }
    map->Width = width;
    map->Height = height;

    {
        // The hooks load the map's textures into its own table; the table
        // that was current before (the one another thread may be drawing
        // with) is current again afterwards.
        CurrentTextureTableScope textures(map->TextureTable.get());
        // Set before the hook runs, so a handler for the first map already finds FirstWorld and
        // CurrentWorld filled in.
        if (!FirstWorld) {
            FirstWorld = map;
            CurrentWorld = map;
        }
        // The screen DC is held just for the duration of the hook, and released while this map's
        // table is still current.
        map->TextureTable->AcquireScreenDC();
        if (OnWorldCreated) OnWorldCreated(map);
        map->TextureTable->ReleaseScreenDC();
    }
    // Clears whatever the hook set while filling the map, so a new map does not start out marked
    // as changed.
    map->ChangedFlag = 0;

    // This follows the hook, so the first map's values replace any the hook chose. The heading is
    // copied only if both maps have a camera.
    if (FirstWorld && FirstWorld != map) {
        if (map->Camera && FirstWorld->Camera) map->Camera->SetHeading(FirstWorld->Camera->Heading);
        map->ShowHitPoints = FirstWorld->ShowHitPoints;
        map->ShowAllLabels = FirstWorld->ShowAllLabels;
    }
    // Runs last, with the previous texture table current again, and can override the copied
    // values.
    if (AfterNewWorld) AfterNewWorld(map);
    return map;
}

// ============================================================================
// Class registry
// ============================================================================

void TRoot::RegisterClass(const TThingClass& classRef) {
    // Classes are compared by address, so registering one twice has no effect. Two different
    // classes may share a name; FindClass then returns the one registered earlier.
    for (const TThingClass* known : Classes)
        if (known == &classRef) return;
    Classes.push_back(&classRef);
}

const TThingClass* TRoot::FindClass(std::string_view name) const {
    for (const TThingClass* classRef : Classes)
        if (classRef && platform::SameTextAscii(classRef->Name, name)) return classRef;
    return nullptr;
}

bool TRoot::IsRegistered(std::string_view name) const { return FindClass(name) != nullptr; }

// Returns null for an unknown name, a class without a Construct function, or a Construct that
// yields nothing.
Thing* TRoot::CreateByNameEx(std::string_view name, bool addToDefaultWorld) {
    const TThingClass* classRef = FindClass(name);
    if (!classRef || !classRef->Construct) return nullptr;
    Thing* thing = classRef->Construct();
    if (!thing) return nullptr;
    thing->Create();
    // Cleared after Create, so its values cannot win, and before AddThing, so the world receives
    // the thing with both flags off.
    thing->AutoPlace = 0;
    thing->OnGround = 0;
    // Until the first NewWorld call there is no default world, and the thing is returned without
    // being added to one.
    if (addToDefaultWorld && DefaultWorld) DefaultWorld->AddThing(thing);
    return thing;
}

// ============================================================================
// Small operations
// ============================================================================

void TRoot::CycleGridStyle() {
    // The style runs 0, 1, 2, 3 and back to 0. A larger stored value, such as 7, also goes to 0 on
    // the next step.
    ++GridStyle;
    if (GridStyle > 3) GridStyle = 0;
    // Marks each region's grid list as out of date, since it was made for the previous style.
    if (CurrentWorld && CurrentWorld->Terrain)
        CurrentWorld->Terrain->ForEachRegion([](TBaseTerrainRegion* region) { region->GridListValid = 0; });
}

void TRoot::SetShowFPS(std::uint8_t flag) {
    ShowFPS = flag;
    // Switching off resets the counters, so the next switch-on does not start from old counts.
    if (!flag) {
        FrameCounters[0] = FrameCounters[1] = FrameCounters[2] = 0;
        CurrentFrameCounter = 1;
    }
}

void TRoot::NextFrameCounter() {
    // The counter number runs from 1 to 3, hence the - 1 in the index: 1 goes to 2, and 3 goes to
    // 3 % 3 + 1 = 1. The slot entered is zeroed while the other two keep their counts.
    CurrentFrameCounter = CurrentFrameCounter % 3 + 1;
    FrameCounters[CurrentFrameCounter - 1] = 0;
}

// ============================================================================
// Start-up and exit
// ============================================================================

TWorldProc ChainWorldCreated(TWorldProc handler) {
    // There is one slot, so the new handler must call the returned one itself to keep it working.
    // The result is null when none was installed.
    TWorldProc previous = OnWorldCreated;
    OnWorldCreated = handler;
    return previous;
}

TWorldProc ChainWorldDestroyed(TWorldProc handler) {
    TWorldProc previous = OnWorldDestroyed;
    OnWorldDestroyed = handler;
    return previous;
}

void InitWorldCore() {
    // Calling this again is harmless here: an existing gateway and root are kept, and
    // RegisterClass skips known classes.
    if (!ScriptGateway) ScriptGateway = std::make_unique<TScriptGateway>();
    if (!Root) Root = new TRoot();
    for (const TThingClass* classRef : {&Thing::ClassRef(), &TMobile::ClassRef(), &TTerrainObject::ClassRef(),
                                        &TBaseItem::ClassRef(), &TListableItem::ClassRef()})
        Root->RegisterClass(*classRef);
    InstallArmourOwnerReaders();
}

void FinalizeWorldCore() {
    TRoot* root = Root;
    // The root goes first, while Root, the gateway and the hooks are still set for code that runs
    // as maps and things are destroyed. Deleting null is allowed, so this also works without a
    // prior InitWorldCore.
    delete root;
    Root = nullptr;
    FirstWorld = nullptr;
    ScriptGateway.reset();
    OnWorldCreated = nullptr;
    OnWorldDestroyed = nullptr;
    OnThingUnlinked = nullptr;
    SelectionChangedProc = nullptr;
}

}  // namespace zarvo
