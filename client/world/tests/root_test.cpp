// TRoot: settings, list files, new maps and the map-created hook chain, the
// class registry, grid style and frame counters.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "client/world/tests/world_test_support.h"
#include "engine/textures.h"
#include "platform/settings.h"

namespace zarvo::testing {
namespace {

// Checks what a root reads when it is built, what it writes when it is destroyed, and how it
// creates maps and things. The settings tests put a raw value in place with Store, then build a
// local root, because the stored values are read during construction. The map tests work through
// the global Root and install HookA, HookB and HookC, which record their calls in file-level
// variables. Some values under test are globals rather than members of the root, so they outlive
// any one root and have to be set again between cases. Tests that finish the world core must
// initialise it again before they use Root.
class RootTest : public WorldCoreTest {};

using Stored = std::variant<std::monostate, std::string, std::int32_t>;

// Puts one setting into the exact state a case needs: text, integer, or, for monostate, absent.
// The removal matters inside loops, because a root destroyed in the previous round has already
// written some of its settings back.
void Store(const char* name, const Stored& value) {
    platform::Settings settings;
    if (auto* text = std::get_if<std::string>(&value))
        settings.WriteString(name, *text);
    else if (auto* number = std::get_if<std::int32_t>(&value))
        settings.WriteInteger(name, *number);
    else
        settings.Remove(name);
    // Flushed so that the next root, which does not share this settings object, finds the value.
    settings.Flush();
}

TEST_F(RootTest, YesAnywhereInATextIsTrue) {
    struct Case {
        Stored stored;
        std::uint8_t expected;
    };
    // The word counts in either case and at any position, so "Oh YES please" gives 1. The integer
    // 1 gives 0 because it is not text. With nothing stored, EnableTerrain falls back to 1.
    for (const auto& [stored, expected] :
         {Case{std::string("yes"), 1}, Case{std::string("Oh YES please"), 1}, Case{std::string("No"), 0},
          Case{std::string(""), 0}, Case{std::int32_t{1}, 0}, Case{std::monostate{}, 1}}) {
        Store("EnableTerrain", stored);
        Store("SnapToGrid", stored);
        TRoot fresh;
        EXPECT_EQ(fresh.EnableTerrain, expected) << stored.index();
        // SnapToGrid defaults to off.
        EXPECT_EQ(fresh.SnapToGrid, stored.index() == 0 ? 0 : expected) << stored.index();
    }
    Store("AllowCriticalKills", std::string("YES"));
    Store("FreeCamera", std::string("nope"));
    TRoot fresh;
    // This one is a global that building the root fills in, so it is not read through fresh.
    EXPECT_EQ(AllowCriticalKills, 1);
    EXPECT_EQ(fresh.FreeCamera, 0);
}

TEST_F(RootTest, NumbersAreReadAsStoredAndNeverFail) {
    struct Case {
        const char* name;
        Stored stored;
        std::int32_t expected;
    };
    // Text that is not a number yields 0 instead of an error, while a leading blank is accepted: "
    // 1000" gives 1000. A missing value gives the default, for example 15 for PathMaxIteration.
    for (const auto& [name, stored, expected] :
         {Case{"GridStyle", std::int32_t{7}, 7}, Case{"GridStyle", std::string("abc"), 0},
          Case{"GridStyle", std::monostate{}, 0}, Case{"MonsterRolls", std::int32_t{3}, 3},
          Case{"MonsterRolls", std::monostate{}, 1}, Case{"PathMaxIteration", std::int32_t{40}, 40},
          Case{"PathMaxIteration", std::monostate{}, 15}, Case{"PathGiveUpTimeOut", std::string(" 1000"), 1000},
          Case{"PathGiveUpTimeOut", std::monostate{}, 5000}}) {
        // These globals survive the root of the previous case. Setting them again keeps a value
        // such as the 3 read for MonsterRolls from reaching the next case, which expects 1.
        MonsterRolls = 1;
        PathMaxIteration = 15;
        PathGiveUpTimeOut = 5000;
        Store(name, stored);
        TRoot fresh;
        std::string which = name;
        std::int32_t value = which == "GridStyle"          ? fresh.GridStyle
                             : which == "MonsterRolls"     ? MonsterRolls
                             : which == "PathMaxIteration" ? PathMaxIteration
                                                           : PathGiveUpTimeOut;
        EXPECT_EQ(value, expected) << name;
        Store(name, std::monostate{});
    }
}

TEST_F(RootTest, DropOnDeathTakesTheFirstByteOfTheData) {
    struct Case {
        Stored stored;
        std::uint8_t expected;
    };
    // The integer 258 is 0x102, whose lowest byte comes first in storage, so 2 is read. The text
    // "Yes" gives the character code of its first letter, and a missing value gives 1.
    for (const auto& [stored, expected] :
         {Case{std::int32_t{258}, 2}, Case{std::int32_t{0}, 0}, Case{std::string("Yes"), 'Y'},
          Case{std::monostate{}, 1}}) {
        Store("DropOnDeath", stored);
        TRoot fresh;
        EXPECT_EQ(fresh.DropOnDeath, expected);
    }
}

// The inner scope destroys the root before the settings are opened, since the destructor does the
// writing. Yes/no options go out as text, while DropOnDeath and CombatMode go out as integers.
TEST_F(RootTest, TheSettingsAreWrittenWhenTheRootGoes) {
    {
        TRoot fresh;
        fresh.GridStyle = 2;
        fresh.EnableTerrain = 0;
        fresh.DropOnDeath = 0;
        fresh.SnapToGrid = 1;
        fresh.FreeCamera = 1;
        fresh.CombatMode = 1;
        AllowCriticalKills = 0;
        MonsterRolls = 4;
        // Changed on purpose: even a value other than the default must not appear in the settings,
        // as the check for its absence below shows.
        PathMaxIteration = 99;
    }
    platform::Settings settings;
    EXPECT_EQ(settings.ReadInteger("GridStyle"), 2);
    EXPECT_EQ(settings.ReadString("EnableTerrain"), "No");
    EXPECT_EQ(settings.ReadInteger("DropOnDeath"), 0);
    EXPECT_EQ(settings.ReadString("SnapToGrid"), "Yes");
    EXPECT_EQ(settings.ReadString("AllowCriticalKills"), "No");
    EXPECT_EQ(settings.ReadInteger("MonsterRolls"), 4);
    EXPECT_EQ(settings.ReadString("FreeCamera"), "Yes");
    EXPECT_EQ(settings.ReadInteger("CombatMode"), 1);
    EXPECT_FALSE(settings.Contains("PathMaxIteration"));
    EXPECT_FALSE(settings.Contains("PathGiveUpTimeOut"));
    // Read back, the written values are the ones kept.
    TRoot again;
    EXPECT_EQ(again.GridStyle, 2);
    EXPECT_EQ(again.EnableTerrain, 0);
    EXPECT_EQ(again.SnapToGrid, 1);
    // CombatMode is written but not restored: 1 is stored at this point, yet a new root starts
    // with 0.
    EXPECT_EQ(again.CombatMode, 0);
}

TEST_F(RootTest, NameListsAreReadFromTheProgramFolder) {
    // Binary mode keeps the line ends exactly as given. The blank line must survive as an empty
    // entry, so that later names keep their positions, and the last name counts without a line
    // end.
    std::ofstream(program / "professions.TXT", std::ios::binary) << "Smith\r\nBaker\r\n\r\nMiner";
    TRoot fresh;
    EXPECT_EQ(fresh.Professions.Strings, (std::vector<std::string>{"Smith", "Baker", "", "Miner"}));
    EXPECT_EQ(fresh.Personalities.Count(), 0);
    // No group file is created here, yet the list holds four names, whereas Personalities stays
    // empty.
    EXPECT_EQ(fresh.Groups.Strings,
              (std::vector<std::string>{"Unaffiliated", "Players", "Main Opponent Group", "Non-Combattants"}));
    EXPECT_FALSE(fresh.MapsConnected(nullptr, nullptr));
}

// ============================================================================
// New maps and the hook chain
// ============================================================================

std::vector<std::string> gHookCalls;
// Each holds the hook that was installed before the one named. Hooks are plain function pointers
// and cannot carry state, so the link to the previous hook has to live outside them.
TWorldProc gPreviousA = nullptr;
TWorldProc gPreviousB = nullptr;
TWorldProc gPreviousC = nullptr;
vn3d::TBaseTextureTable* gTableDuringHook = nullptr;

// Calls the earlier hook before doing its own work. The newest hook is entered first, but the
// oldest finishes first: C calls B, B calls A, and the recorded order is A, B, C. Leaving out the
// call would cut off all earlier hooks.
void HookA(TWorld* map) {
    if (gPreviousA) gPreviousA(map);
    map->SetUnitName("uA");
    gHookCalls.push_back("A");
    map->AddThing(NewThing<Thing>());
}

void HookB(TWorld* map) {
    if (gPreviousB) gPreviousB(map);
    map->SetUnitName("uB");
    gHookCalls.push_back("B");
    auto* camera = NewThing<TTestCamera>();
    map->AddThing(camera);
    map->Camera = camera;
    // Overwritten for each map, so after a call to NewWorld it holds the table seen while the
    // newest map was being set up.
    gTableDuringHook = vn3d::CurrentTextureTable;
}

void HookC(TWorld* map) {
    if (gPreviousC) gPreviousC(map);
    map->SetUnitName("uC");
    gHookCalls.push_back("C");
    map->AddThing(NewThing<TMobile>());
}

TEST_F(RootTest, NewMapsRunTheHooksInTheOrderTheyWereChained) {
    // The record is a global, so entries left by an earlier run would spoil the comparison below.
    gHookCalls.clear();
    gPreviousA = ChainWorldCreated(HookA);
    gPreviousB = ChainWorldCreated(HookB);
    gPreviousC = ChainWorldCreated(HookC);
    vn3d::TBaseTextureTable* before = vn3d::CurrentTextureTable;
    ASSERT_NE(before, nullptr);

    TWorld* first = Root->NewWorld(256, 128);
    // The default world came first, then map 1.
    EXPECT_EQ(gHookCalls, (std::vector<std::string>{"A", "B", "C", "A", "B", "C"}));
    ASSERT_NE(Root->DefaultWorld, nullptr);
    EXPECT_EQ(Root->DefaultWorld->IsDefaultWorld, 1);
    // Each hook sets the unit name, and the last to do so wins, which is C.
    EXPECT_EQ(Root->DefaultWorld->UnitName, "uC");
    ASSERT_NE(Root->SharedThing, nullptr);
    // The three hook things take indices 0 to 2, so the shared thing was added after the hooks had
    // run.
    EXPECT_EQ(Root->DefaultWorld->IndexOfThing(Root->SharedThing), 3);
    EXPECT_EQ(first->MapNumber, 1);
    EXPECT_EQ(first->Name, "Default World");
    EXPECT_EQ(first->Width, 256);
    EXPECT_EQ(first->Height, 128);
    EXPECT_EQ(first->IsFirstMapFlag, 1);
    EXPECT_EQ(first->UnitName, "uC");
    // A new map counts as unchanged even though the hooks have just added things to it.
    EXPECT_EQ(first->ChangedFlag, 0);
    EXPECT_EQ(FirstWorld, first);
    EXPECT_EQ(Root->CurrentWorld, first);
    // The hooks' things in hook order.
    EXPECT_STREQ(first->GetThing(0)->ClassName(), "Thing");
    EXPECT_STREQ(first->GetThing(1)->ClassName(), "TTestCamera");
    EXPECT_STREQ(first->GetThing(2)->ClassName(), "TMobile");
    // The map's own texture table was current while the hooks ran, and the
    // table that was current before is current again.
    EXPECT_EQ(gTableDuringHook, first->TextureTable.get());
    EXPECT_EQ(vn3d::CurrentTextureTable, before);
    EXPECT_FALSE(first->TextureTable->HasScreenDC());

    // Both values differ from what a new map would plausibly have, so finding them in the second
    // map shows that they were carried over.
    first->Camera->SetHeading(135.0f);
    first->ShowHitPoints = 1;
    TWorld* second = Root->NewWorld(64, 64);
    EXPECT_EQ(second->MapNumber, 2);
    EXPECT_EQ(second->Name, "Map 2");
    EXPECT_EQ(second->IsFirstMapFlag, 0);
    EXPECT_EQ(second->Camera->Heading, 135.0f);
    EXPECT_EQ(second->ShowHitPoints, 1);
    // The counter holds the number for the next map, 3 after maps 1 and 2. The default world is
    // not counted in Maps, and making a second map leaves the first one current.
    EXPECT_EQ(Root->MapCounter, 3);
    EXPECT_EQ(Root->Maps.Count(), 2);
    EXPECT_EQ(Root->CurrentWorld, first);
}

TEST_F(RootTest, OwnedThingsAreFreedOnceEvenWhenTheyStandInAMap) {
    TWorld* map = Root->NewWorld(16, 16);
    Thing* standing = Add<Thing>(map);
    Thing* loose = NewThing<TBaseItem>();
    // The first thing is now reachable from both the map and this list, the second from this list
    // alone. Both pointers are dead once the core is finished.
    Root->OwnedThings.Append(standing);
    Root->OwnedThings.Append(loose);
    // The sanitizer run checks that each is freed exactly once.
    FinalizeWorldCore();
    InitWorldCore();
    EXPECT_EQ(Root->OwnedThings.Count(), 0);
}

TEST_F(RootTest, TheSharedThingTakesTheFirstNetworkId) {
    TWorld* map = Root->NewWorld(16, 16);
    // Numbering starts at 0, and the shared thing is created along with the default world, before
    // the test can add anything. The next thing therefore gets 1.
    EXPECT_EQ(Root->SharedThing->NetworkId, 0);
    EXPECT_EQ(Root->NextNetworkId, 1);
    EXPECT_EQ(Add<Thing>(map)->NetworkId, 1);
    // Freeing the default world's things keeps the shared thing.
    Root->DefaultWorld->FreeThings();
    EXPECT_EQ(Root->SharedThing->NetworkId, 0);
}

// ============================================================================
// Class registry
// ============================================================================

TEST_F(RootTest, ClassesAreFoundAndCreatedIgnoringCase) {
    EXPECT_TRUE(Root->IsRegistered("thing"));
    EXPECT_TRUE(Root->IsRegistered("TLISTABLEITEM"));
    EXPECT_FALSE(Root->IsRegistered("TCamera"));
    // A thing created this way is in no map, so the caller must free it.
    std::unique_ptr<Thing> mobile(Root->CreateByName("TMOBILE"));
    ASSERT_NE(mobile, nullptr);
    EXPECT_STREQ(mobile->ClassName(), "TMobile");
    EXPECT_EQ(mobile->AutoPlace, 0);
    EXPECT_EQ(mobile->OnGround, 0);
    EXPECT_EQ(mobile->Kind, kindMobile);
    EXPECT_NE(mobile->ArmourClass, nullptr);
    EXPECT_EQ(Root->CreateByName("TUnknown"), nullptr);

    TWorld* map = Root->NewWorld(16, 16);
    // With true, the new thing belongs to the default world, so it is not put in a smart pointer.
    // The map above is made first because that also brings the default world into being.
    Thing* listed = Root->CreateByNameEx("tbaseitem", true);
    EXPECT_EQ(listed->OwnerMap, Root->DefaultWorld);
    Thing* placed = map->CreateThing("TTerrainObject");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(map->IndexOfThing(placed), placed->MapIndex);
    EXPECT_EQ(map->CreateThing("nothing"), nullptr);
}

TEST_F(RootTest, TheRegistryHasNoFixedLimit) {
    std::vector<std::string> names;
    for (int i = 0; i < 250; ++i) names.push_back("TGenerated" + std::to_string(i));
    std::vector<TThingClass> classes;
    classes.reserve(names.size());
    // The class entries point into the strings, so every name must be in place first. Short
    // strings keep their characters inside the string object, and growing the vector would move
    // them. The plus sign turns the lambda into a plain function pointer.
    for (const std::string& name : names)
        classes.push_back({name.c_str(), +[]() -> Thing* { return new TMobile(); }});
    for (const TThingClass& c : classes) Root->RegisterClass(c);
    // The 250 generated classes join the 5 that are registered from the start.
    EXPECT_EQ(Root->ClassCount(), 255);
    EXPECT_TRUE(Root->IsRegistered("tgenerated249"));
    std::unique_ptr<Thing> last(Root->CreateByName("TGenerated249"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->IsMobile());
    // Registering a class twice keeps one entry.
    Root->RegisterClass(classes[0]);
    EXPECT_EQ(Root->ClassCount(), 255);
}

TEST_F(RootTest, TheGridStyleCyclesAndMarksTheGridsForRebuilding) {
    TWorld* map = Root->NewWorld(16, 16);
    TTestTerrain* terrain = InstallTerrain(map);
    // Marked valid first, so that the cleared flags below can only come from the change of style.
    terrain->ForEachRegion([](TBaseTerrainRegion* region) { region->GridListValid = 1; });
    // A value outside the range 0 to 3, as a stored setting may supply, goes to 0 on the next step
    // instead of counting on to 8.
    Root->GridStyle = 7;
    Root->CycleGridStyle();
    EXPECT_EQ(Root->GridStyle, 0);
    terrain->ForEachRegion([](TBaseTerrainRegion* region) { EXPECT_EQ(region->GridListValid, 0); });
    for (std::int32_t expected : {1, 2, 3, 0}) {
        Root->CycleGridStyle();
        EXPECT_EQ(Root->GridStyle, expected);
    }
}

TEST_F(RootTest, FinishingTheWorldCoreEmptiesTheHookChains) {
    // The returned previous hooks can be dropped because this test creates no map. Only the
    // emptying of both chains matters here.
    ChainWorldCreated(HookA);
    ChainWorldDestroyed(HookA);
    FinalizeWorldCore();
    EXPECT_EQ(Root, nullptr);
    EXPECT_EQ(OnWorldCreated, nullptr);
    EXPECT_EQ(OnWorldDestroyed, nullptr);
    InitWorldCore();
    // The new root has just the 5 starting classes again.
    EXPECT_EQ(Root->ClassCount(), 5);
}

}  // namespace
}  // namespace zarvo::testing
