// The game-data loader: the monster record and "Monsters.dat" (layout,
// sorting, when it is rebuilt), and the loader thread run over a program
// folder and a per-user folder made by the test: its steps and their order,
// its busy mark, and stopping early when the program closes.

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "client/world/debug_log.h"
#include "client/world/game_data_files.h"
#include "client/world/root.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/tests/catalogue_fixture.h"
#include "client/world/world_lock.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

// Long enough that a wait that should end early never runs out in a test.
constexpr int kLongMs = 600000;

// ============================================================================
// Monster record
// ============================================================================

// The records the monster elements of a file's text make.
std::vector<std::uint8_t> MonsterImages(const std::string& text, int* count = nullptr) {
    // The stream is declared before the list that is given its address, so it outlives the list.
    // The records are read back from it once ReadMonsters has returned the number it wrote.
    std::ostringstream out;
    TMonsterStringList list(&out);
    list.LoadFromText(text);
    int written = list.ReadMonsters();
    if (count) *count = written;
    const std::string bytes = out.str();
    return {bytes.begin(), bytes.end()};
}

// A text field is one length byte followed by its capacity in bytes, so the offsets can be added
// up. Name at 4 with 100 characters ends at 4 + 1 + 100 = 105, where hit dice begin. Two windows
// of 50 then give 156 and 207, and the four-byte speed at 207 puts the armour class text at 211. A
// change to one capacity moves every later field that is not kept in place by a gap.
TEST(MonsterRecord, FieldsStandAtTheirOffsets) {
    // The unknown element stands last and has a value, so a reader that put it into some field, or
    // into the bytes after the image name, would be caught by the checks below.
    const auto image = MonsterImages(
        "<zarvo_data><monster><name>Orc</name><hitdice>1d8+1</hitdice><initbonus>+0</initbonus><speed>30</speed>"
        "<ac>13 (+3 hide)</ac><attacks>Greataxe +4</attacks><damage>Greataxe 1d12+3</damage><face>5</face>"
        "<reach>10</reach><other>Light sensitivity</other><fort>3</fort><ref>0</ref><will>-1</will>"
        "<str>15</str><dex>10</dex><con>12</con><int>9</int><wis>8</wis><cha>6</cha><skills>Listen +2</skills>"
        "<feats>Alertness</feats><cr>0.5</cr><treasure>Standard</treasure><hands>Yes</hands>"
        "<shortname>Orc</shortname><image>orc.cgm</image><unknown>zz</unknown></monster></zarvo_data>");
    // The size is asserted before anything else because the checks below index the bytes directly.
    ASSERT_EQ(image.size(), kMonsterRecordSize);
    platform::BinaryReader in(image);
    struct Text {
        std::size_t offset, capacity;
        const char* value;
    };
    for (auto [offset, capacity, value] : {Text{4, 100, "Orc"}, {105, 50, "1d8+1"}, {156, 50, "+0"},
                                           {211, 50, "13 (+3 hide)"}, {262, 100, "Greataxe +4"},
                                           {363, 100, "Greataxe 1d12+3"}, {472, 255, "Light sensitivity"},
                                           {764, 255, "Listen +2"}, {1020, 255, "Alertness"}, {1432, 30, "Standard"},
                                           {1505, 100, "Orc"}, {1608, 100, "orc.cgm"}}) {
        in.seek(offset);
        EXPECT_EQ(in.shortString(capacity), value) << "offset " << offset;
    }
    struct Number {
        std::size_t offset;
        std::int32_t value;
    };
    // These are four-byte signed numbers. The will save of -1 shows that the sign survives, and
    // the run from 740 to 760 holds the six ability scores in steps of four.
    for (auto [offset, value] : {Number{207, 30}, {464, 5}, {468, 10}, {728, 3}, {732, 0}, {736, -1}, {740, 15},
                                 {744, 10}, {748, 12}, {752, 9}, {756, 8}, {760, 6}}) {
        in.seek(offset);
        EXPECT_EQ(in.i32(), value) << "offset " << offset;
    }
    in.seek(1428);
    EXPECT_FLOAT_EQ(in.f32(), 0.5f);
    // The hands text "Yes" ends up as a single flag byte just before the short name at 1505.
    EXPECT_EQ(image[1504], 1);
    // The bytes no field covers stay zero.
    for (auto [from, to] : {std::pair<std::size_t, std::size_t>{0, 4}, {1276, 1428}, {1463, 1504}, {1606, 1608},
                            {1709, 2000}})
        for (std::size_t at = from; at < to; ++at) ASSERT_EQ(image[at], 0) << "byte " << at;
    EXPECT_TRUE(in.ok());
}

// A text longer than its window is cut to the capacity, and the length byte then holds the
// capacity itself. With 400 characters given, the name at 4 gets length 100, and the text at 472
// gets 255, the most that one length byte can say.
TEST(MonsterRecord, TextsAreCutToTheirWindows) {
    const std::string longText(400, 'x');
    const auto image = MonsterImages("<zarvo_data><monster><name>" + longText + "</name><hitdice>" + longText +
                                     "</hitdice><treasure>" + longText + "</treasure><other>" + longText +
                                     "</other><image>" + longText + "</image></monster></zarvo_data>");
    ASSERT_EQ(image.size(), kMonsterRecordSize);
    struct Window {
        std::size_t offset, capacity;
    };
    for (auto [offset, capacity] : {Window{4, 100}, {105, 50}, {1432, 30}, {472, 255}, {1608, 100}}) {
        EXPECT_EQ(image[offset], capacity) << "offset " << offset;
        platform::BinaryReader in(image);
        in.seek(offset);
        EXPECT_EQ(in.shortString(capacity), std::string(capacity, 'x'));
    }
    // Hit dice fill 105 + 1 + 50 bytes, so the next length byte is at 156. The input has no
    // initiative element, so a 0 there shows that the long text did not run on.
    EXPECT_EQ(image[156], 0) << "the next window is untouched";
}

// The accepted values fit a rule on the first character: 1, 2, T or Y in either letter case sets
// the flag. A leading blank is not trimmed, so " 1" gives 0, and so do "3" and an empty value. The
// second half shows that two element names share the window at 472 and that the one read later
// replaces the earlier.
TEST(MonsterRecord, HandsAndTheLaterOfTheAbilityTexts) {
    struct Case {
        const char* hands;
        std::uint8_t flag;
    };
    for (auto [hands, flag] : {Case{"1", 1}, {"2", 1}, {"True", 1}, {"two", 1}, {"yes", 1}, {"Y", 1}, {"0", 0},
                               {"no", 0}, {"", 0}, {"3", 0}, {" 1", 0}}) {
        const auto image = MonsterImages(std::string("<zarvo_data><monster><hands>") + hands +
                                         "</hands></monster></zarvo_data>");
        // Even the empty hands value has to yield a full record, because the monster still has a
        // child element.
        ASSERT_EQ(image.size(), kMonsterRecordSize) << hands;
        EXPECT_EQ(image[1504], flag) << "hands '" << hands << "'";
    }
    for (auto [elements, expected] :
         {std::pair<const char*, const char*>{"<other>A</other><extraordinaryabilities>B</extraordinaryabilities>", "B"},
          {"<extraordinaryabilities>B</extraordinaryabilities><other>A</other>", "A"}}) {
        const auto image =
            MonsterImages(std::string("<zarvo_data><monster>") + elements + "</monster></zarvo_data>");
        ASSERT_EQ(image.size(), kMonsterRecordSize);
        platform::BinaryReader in(image);
        in.seek(472);
        EXPECT_EQ(in.shortString(255), expected) << elements;
    }
}

// A monster counts when it stands under the data root, has child elements and is closed. An empty
// monster or one with plain text arrives as a single closed line and is passed over. In the last
// case the text ends inside the monster, so no half-filled record is written.
TEST(MonsterRecord, OnlyMonstersWithChildrenOfADataRootAreWritten) {
    struct Case {
        const char* text;
        int records;
    };
    for (auto [text, records] : {
             Case{"<zarvo_data><monster><name>A</name></monster><monster><name>B</name></monster></zarvo_data>", 2},
             {"<zarvo_data><monster></monster><monster>Leaf</monster><npc><name>C</name></npc></zarvo_data>", 0},
             {"<monsters><monster><name>A</name></monster></monsters>", 0},
             {"", 0},
             {"<zarvo_data><monster><name>A", 0},
         }) {
        // Starting from -1 keeps a returned 0 apart from a count that was never filled in.
        int count = -1;
        const auto bytes = MonsterImages(text, &count);
        EXPECT_EQ(count, records) << text;
        // The byte count has to match the returned count, so a skipped monster leaves no stray
        // bytes in the output.
        EXPECT_EQ(bytes.size(), static_cast<std::size_t>(records) * kMonsterRecordSize) << text;
    }
}

class MonsterFileTest : public CatalogueTest {};

// The names include two that differ in letter case only, one that starts with a byte above ASCII
// and an empty one, so that the order, the handling of ties and the smallest key are all covered.
TEST_F(MonsterFileTest, SortingKeepsEqualNamesInOrderAndTrailingBytes) {
    const char* names[] = {"orc", "Bugbear", "\xE9tienne", "goblin", "ORC", "zombie", ""};
    std::string file;
    for (const char* name : names) {
        TMonsterRecord record;
        record.Name = name;
        // A mark of the record's place before sorting.
        record.Speed = static_cast<std::int32_t>(file.size() / kMonsterRecordSize);
        const auto image = MonsterRecordImage(record);
        file.append(image.begin(), image.end());
    }
    // These seven bytes are less than a record. Sorting must neither treat them as one nor drop
    // them.
    file += "partial";
    const fs::path path = program / "Monsters.dat";
    WriteFile(path, file);
    ASSERT_TRUE(SortMonsterFile(path));

    const auto sorted = ReadBytes(path);
    ASSERT_EQ(sorted.size(), file.size());
    std::vector<std::string> order;
    std::vector<std::int32_t> places;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        std::span<const std::uint8_t> record(sorted.data() + i * kMonsterRecordSize, kMonsterRecordSize);
        order.push_back(MonsterRecordName(record));
        platform::BinaryReader in(record);
        // Speed stands at offset 207 and carries the place the record had before sorting.
        in.seek(207);
        places.push_back(in.i32());
    }
    // Lower-cased names by character codes: the empty name first, the
    // accented letter (code 233) after every ASCII letter, "orc" before the
    // later "ORC".
    EXPECT_EQ(order, (std::vector<std::string>{"", "Bugbear", "goblin", "orc", "ORC", "zombie", "\xE9tienne"}));
    // "orc" was at place 0 and "ORC" at 4. They compare equal in lower case, so 0 has to come
    // before 4; an unstable sort could swap them.
    EXPECT_EQ(places, (std::vector<std::int32_t>{6, 1, 3, 0, 4, 5, 2}));
    EXPECT_EQ(std::string(sorted.end() - 7, sorted.end()), "partial");

    // A file that is not there is reported by the return value.
    EXPECT_FALSE(SortMonsterFile(program / "absent.dat"));
}

// ============================================================================
// Loader thread
// ============================================================================

// What the main window's hooks saw on the loader thread.
struct TLoaderWatch {
    platform::Event Reached{platform::EventReset::Manual, false};
    platform::Event Release{platform::EventReset::Manual, true};
    std::atomic<int> Posts{0};
    std::atomic<std::uintptr_t> Code{0};
    std::atomic<int> BusyWhenPosted{-1};
    std::atomic<bool> IdleWhenPosted{true};
    std::atomic<int> ArmourWhenPosted{-1};
    TWorldItems* Items = nullptr;
};
// The hooks below capture nothing, so they reach the current test's state through this pointer. It
// has to stay valid for as long as a loader may call them.
TLoaderWatch* watch = nullptr;

// Each test gets a catalogue with its own program and user folders, an exit event, a shutdown
// object and the two window hooks. Tests set files and delays first and then start the loader,
// because its thread reads both.
class LoaderTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // The loader marks itself busy on this object and watches the exit event during its
        // pauses, so both are made before a test can start it.
        ShutdownObject = std::make_unique<TShutdownObject>();
        ExitEvent = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
        watchState = std::make_unique<TLoaderWatch>();
        watch = watchState.get();
        watch->Items = items;
        user = root / "user";
        items->Folders = {program, user, user / "Models"};
        // Without pauses a run takes as long as its file work; tests about closing lengthen a
        // single pause.
        items->Delays = {0, 0, 0};
        LoaderMainWindowShown = [] {
            watch->Reached.Set();
            return true;
        };
        // This stands in for the main window's side of the report. It stores what it sees, counts
        // the post after that, and then waits, so a test that reset Release can hold the loader
        // inside its report.
        LoaderPostMainControl = [](std::uintptr_t code) {
            watch->Code = code;
            watch->BusyWhenPosted = ShutdownObject->LoaderBusy.load();
            watch->IdleWhenPosted = ShutdownObject->AllIdleEvent.IsSet();
            watch->ArmourWhenPosted = watch->Items->Armour.Count();
            ++watch->Posts;
            watch->Release.Wait();
        };
        // StartLoader refuses in the player role, so the host role is the starting point for these
        // tests.
        GameMode = kHostRole;
    }

    // The order matters: the loader is let go and stopped while the hooks, the watch and the
    // shutdown object still exist, and these are taken away afterwards. Clearing the hooks or the
    // watch first could leave a running loader with a null pointer.
    void TearDown() override {
        // A loader held in its report by a test that failed before it let
        // it go ends all the same.
        if (watch) watch->Release.Set();
        // Tests that free the catalogue themselves set this pointer to null, which is why it is
        // checked.
        if (items) items->StopLoader();
        LoaderMainWindowShown = nullptr;
        LoaderPostMainControl = nullptr;
        GameMode = kPlayerRole;
        CatalogueTest::TearDown();
        watch = nullptr;
        watchState.reset();
        ExitEvent.reset();
        ShutdownObject.reset();
    }

    // Starts the loader and waits for its thread to end.
    void RunToEnd() {
        // A failed ASSERT here leaves this helper only; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(items->StartLoader());
        ASSERT_TRUE(items->LoaderEnded().Wait(kLongMs));
        items->StopLoader();
    }

    static std::string Data(const std::string& elements) { return "<zarvo_data>" + elements + "</zarvo_data>"; }
    static std::string Armour(const std::string& name) { return "<armour><name>" + name + "</name></armour>"; }
    static std::string Monster(const std::string& name) { return "<monster><name>" + name + "</name></monster>"; }

    // The shift counts from now, so a negative value makes the file look older and a positive one
    // dates it in the future.
    static void Touch(const fs::path& path, std::chrono::seconds shift) {
        fs::last_write_time(path, fs::file_time_type::clock::now() + shift);
    }

    fs::path user;
    std::unique_ptr<TLoaderWatch> watchState;
};

// One run over both folders, with names chosen to show what is picked up. Extensions match in any
// letter case, as with "B_more.XML", while "notes.txt" is left alone. The first letters "zeta",
// "Alpha", "beta" and "Gamma" show that sorting ignores case across files and folders.
TEST_F(LoaderTest, ReadsEveryFolderInItsStepsAndReportsOnce) {
    WriteFile(program / "a_items.xml",
              Data(Armour("zeta") + Armour("Alpha") + "<monster_template><name>Ogre</name></monster_template>"));
    WriteFile(program / "B_more.XML", Data(Armour("beta") + "<player><name>Hero</name></player>"));
    // The names are given out of order, so the check further down can tell that the cache was
    // sorted as well as written.
    WriteFile(program / "Orcs.Monster.xml", Data(Monster("Orc") + Monster("goblin") + Monster("Bugbear")));
    WriteFile(program / "rules.schema.xml", Data(Armour("Aardvark")));
    WriteFile(program / "notes.txt", Data(Armour("Text")));
    WriteFile(user / "mine.xml", Data(Armour("Gamma")));
    WriteFile(user / "mine.schema.xml", Data("<monster_template><name>Troll</name></monster_template>"));
    // "Imp" must not turn up in "Monsters.dat", which is built from the program folder alone.
    WriteFile(user / "theirs.monster.xml", Data(Monster("Imp")));
    WriteFile(program / "Models" / "Orc.CGM", "m");
    WriteFile(program / "Models" / "tree.cgm", "m");
    WriteFile(program / "Models" / "readme.txt", "m");
    WriteFile(user / "Models" / "Hut.cgm", "m");
    // The same model name exists in both folders, which is what the count of three names below
    // depends on.
    WriteFile(user / "Models" / "tree.cgm", "m");
    WriteFile(program / "Images" / "Avatars" / "Woman01.bmp", "b");
    WriteFile(program / "Images" / "Avatars" / "MAN02.bmp", "b");
    WriteFile(program / "Images" / "Avatars" / "Dog.bmp", "b");

    RunToEnd();

    EXPECT_EQ(items->EveryThingLoaded.load(), 1);
    EXPECT_EQ(watch->Posts.load(), 1);
    EXPECT_EQ(watch->Code.load(), kItemsLoadedControlCode);
    // The data files were sorted before the report; the schema files came
    // after it, so their armour stands at the end.
    EXPECT_EQ(watch->ArmourWhenPosted.load(), 4);
    // "Aardvark" would come first had it been sorted with the rest. Its place at the end shows
    // that the schema files are added without sorting again.
    EXPECT_EQ(Names(items->Armour), (std::vector<std::string>{"Alpha", "beta", "Gamma", "zeta", "Aardvark"}));
    // The catalogue's own list holds the same names as the armour list, so the templates, the
    // player and the monsters went elsewhere.
    EXPECT_EQ(Names(*items), Names(items->Armour));
    EXPECT_EQ(Root->ThingListA.Count(), 1);
    // The files hold one player element, and the file written for it is one sheet buffer long.
    EXPECT_EQ(ReadBytes(program / "Players.dat").size(), kSheetBufferASize);

    // "Monsters.dat" from the program folder's monster file only, sorted.
    const auto monsters = ReadBytes(program / "Monsters.dat");
    ASSERT_EQ(monsters.size(), 3 * kMonsterRecordSize);
    std::vector<std::string> monsterNames;
    for (std::size_t i = 0; i < 3; ++i)
        monsterNames.push_back(
            MonsterRecordName(std::span<const std::uint8_t>(monsters).subspan(i * kMonsterRecordSize)));
    EXPECT_EQ(monsterNames, (std::vector<std::string>{"Bugbear", "goblin", "Orc"}));

    std::vector<std::string> templates;
    for (const auto& t : MonsterTemplates->Items) templates.push_back(t->Name);
    // "Ogre" comes from a data file and "Troll" from a schema file, which is read later, so the
    // order follows the steps.
    EXPECT_EQ(templates, (std::vector<std::string>{"Ogre", "Troll"}));

    for (const char* model : {"orc.cgm", "tree.cgm", "hut.cgm"}) EXPECT_GE(Root->NameList.IndexOf(model), 0) << model;
    // Four model files with three different names give three entries; "readme.txt" adds none.
    EXPECT_EQ(Root->NameList.Count(), 3) << "each model name once";
    // "Woman01.bmp" contains "man" too, so a search for that anywhere in the name would put it in
    // both lists. "Dog.bmp" belongs to neither.
    EXPECT_EQ(items->FemaleAvatars.Strings, std::vector<std::string>{"Woman01.bmp"});
    EXPECT_EQ(items->MaleAvatars.Strings, std::vector<std::string>{"MAN02.bmp"});
}

TEST_F(LoaderTest, LogsItsStepsUnderItsCategory) {
    // The log's queue without its writer: the lines stay there to be read.
    DebugMode = true;
    {
        // The queue is shared with the logging threads, so it is put in place and taken away under
        // its lock.
        std::lock_guard guard(LogQueueLock);
        LogQueue = std::make_unique<TStringList>();
    }
    WriteFile(program / "a.xml", Data(Armour("Mail")));
    RunToEnd();
    std::vector<std::string> lines;
    {
        std::lock_guard guard(LogQueueLock);
        // The category mark " [Item] " is eight characters long, so skipping eight leaves the bare
        // message. Lines of other categories are passed over, as is whatever stands before the
        // mark.
        for (const std::string& line : LogQueue->Strings)
            if (auto at = line.find(" [Item] "); at != std::string::npos) lines.push_back(line.substr(at + 8));
        LogQueue.reset();
    }
    DebugMode = false;
    EXPECT_EQ(lines, (std::vector<std::string>{"Starting", "Root.WorldItems.EveryThingLoaded = True", "***Complete"}));
}

// The busy mark has to cover the whole life of the thread, including the moment before it first
// runs. Otherwise closing the program could find everything idle while a loader is just starting.
TEST_F(LoaderTest, IsMarkedBusyFromStartToEnd) {
    WriteFile(program / "a.xml", Data(Armour("Mail")));
    ASSERT_TRUE(ShutdownObject->AllIdleEvent.IsSet());
    // Resetting this before the start holds the loader in its report, so the checks that follow do
    // not race with its end.
    watch->Release.Reset();
    ASSERT_TRUE(items->StartLoader());
    // Marked before the thread runs; it cannot end while the report waits.
    EXPECT_EQ(ShutdownObject->LoaderBusy.load(), 1);
    EXPECT_FALSE(ShutdownObject->AllIdleEvent.IsSet());
    EXPECT_FALSE(items->StartLoader()) << "one loader per catalogue";
    EXPECT_FALSE(items->LoaderEnded().IsSet());
    watch->Release.Set();
    ASSERT_EQ(platform::WaitForOne(ShutdownObject->AllIdleEvent, kLongMs), 0);
    ASSERT_TRUE(items->LoaderEnded().Wait(kLongMs));
    EXPECT_EQ(watch->BusyWhenPosted.load(), 1);
    EXPECT_FALSE(watch->IdleWhenPosted.load());
    EXPECT_EQ(ShutdownObject->LoaderBusy.load(), 0);
    items->StopLoader();
    // A catalogue loads once in its life; another run needs a new catalogue.
    EXPECT_FALSE(items->StartLoader()) << "not again after it ended";
}

// Both conditions are needed, so of the four combinations just one starts a loader.
TEST_F(LoaderTest, StartsOnlyInTheHostRoleWithTheSingleInstanceCheckPassed) {
    struct Case {
        std::uint8_t role;
        std::uint8_t singleInstance;
        bool starts;
    };
    // The started loader waits in its report until the cases are checked.
    watch->Release.Reset();
    // The starting case has to be last. A catalogue takes one loader, so any case after it would
    // be refused for that reason and not for its role.
    for (auto [role, singleInstance, starts] :
         {Case{kPlayerRole, 1, false}, {kHostRole, 0, false}, {kPlayerRole, 0, false}, {kHostRole, 1, true}}) {
        GameMode = role;
        SingleInstanceOk = singleInstance;
        EXPECT_EQ(items->StartLoader(), starts) << int(role) << " " << int(singleInstance);
        // A refused start must leave the mark at 0, or the program would wait for a thread that
        // never ran.
        EXPECT_EQ(ShutdownObject->LoaderBusy.load(), starts ? 1 : 0) << int(role) << " " << int(singleInstance);
    }
    // This flag is global and the teardown here does not put it back, so the passing value is
    // restored before the test ends.
    SingleInstanceOk = 1;
    watch->Release.Set();
    ASSERT_TRUE(items->LoaderEnded().Wait(kLongMs));
}

// The cache is compared with its source by file time. Each case gives the source a time an hour
// before or after now, while the cache, where there is one, is written now.
TEST_F(LoaderTest, MonstersAreRebuiltOnlyWhenAMonsterFileIsNewerOrTheCacheIsMissing) {
    const fs::path monsters = program / "Monsters.dat";
    const fs::path source = program / "Beasts.monster.xml";
    // The stale cache is exactly one record long, the same as a rebuilt one with a single wolf, so
    // its content and not its size tells the two apart.
    const std::string stale(kMonsterRecordSize, 'S');
    struct Case {
        const char* what;
        bool cacheExists;
        int sourceShiftSeconds;
        bool rebuilt;
    };
    for (auto [what, cacheExists, shift, rebuilt] : {Case{"older monster file", true, -3600, false},
                                                      {"newer monster file", true, 3600, true},
                                                      {"no cache", false, -3600, true}}) {
        // A fresh catalogue for each run: a loader runs once.
        Root->WorldItems = std::make_unique<TWorldItems>();
        items = WorldItemsCatalogue();
        items->Folders = {program, user, user / "Models"};
        items->Delays = {0, 0, 0};
        // The report hook reads the armour count through this pointer, and the catalogue it
        // pointed to has just been freed.
        watch->Items = items;
        WriteFile(source, Data(Monster("Wolf")));
        // The run before may have left a cache, which would spoil the case that needs none.
        fs::remove(monsters);
        if (cacheExists) WriteFile(monsters, stale);
        // The time is set after the file is written, because writing sets it to now.
        Touch(source, std::chrono::seconds(shift));
        RunToEnd();
        const auto bytes = ReadBytes(monsters);
        ASSERT_EQ(bytes.size(), kMonsterRecordSize) << what;
        if (rebuilt)
            EXPECT_EQ(MonsterRecordName(bytes), "Wolf") << what;
        else
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), stale) << what;
    }
}

// The first pause lasts ten minutes here, so the run ends early only if the exit event cuts the
// pause short. None of the loading steps may have left a trace.
TEST_F(LoaderTest, StopsAtOnceWhenTheProgramClosesDuringItsFirstPause) {
    WriteFile(program / "a.xml", Data(Armour("Mail")));
    items->Delays.StartMs = kLongMs;
    ASSERT_TRUE(items->StartLoader());
    ExitEvent->Set();
    ASSERT_TRUE(items->LoaderEnded().Wait(kLongMs));
    EXPECT_EQ(items->EveryThingLoaded.load(), 0);
    EXPECT_EQ(items->Armour.Count(), 0);
    EXPECT_EQ(watch->Posts.load(), 0);
    EXPECT_FALSE(fs::exists(program / "Monsters.dat"));
    EXPECT_EQ(ShutdownObject->LoaderBusy.load(), 0) << "the mark clears however the loader ends";
    EXPECT_TRUE(ShutdownObject->AllIdleEvent.IsSet());
}

// The program closes between loading and reporting. What was loaded stays, but the report, the
// model names and the schema file, which come later, are left out.
TEST_F(LoaderTest, ClosingBeforeTheReportLeavesTheLaterStepsUndone) {
    WriteFile(program / "a.xml", Data(Armour("Mail")));
    WriteFile(program / "Models" / "Orc.cgm", "m");
    WriteFile(program / "x.schema.xml", Data(Armour("Schema")));
    items->Delays.BeforeReportMs = kLongMs;
    ASSERT_TRUE(items->StartLoader());
    // The window is asked for just before the pause that precedes the
    // report.
    ASSERT_TRUE(watch->Reached.Wait(kLongMs));
    ExitEvent->Set();
    ASSERT_TRUE(items->LoaderEnded().Wait(kLongMs));
    EXPECT_EQ(items->EveryThingLoaded.load(), 1) << "everything was loaded before the program closed";
    EXPECT_EQ(watch->Posts.load(), 0);
    EXPECT_EQ(Names(items->Armour), std::vector<std::string>{"Mail"});
    EXPECT_EQ(Root->NameList.Count(), 0);
    EXPECT_EQ(ShutdownObject->LoaderBusy.load(), 0);
}

// Destroying the catalogue has to stop its thread and wait for it. The mark is read right after
// the reset with no wait between, so the loader must have ended by then.
TEST_F(LoaderTest, FreeingTheCatalogueStopsTheLoader) {
    WriteFile(program / "a.xml", Data(Armour("Mail")));
    items->Delays.StartMs = kLongMs;
    ASSERT_TRUE(items->StartLoader());
    Root->WorldItems.reset();
    // The pointer is cleared because the teardown would otherwise call StopLoader on a freed
    // catalogue.
    items = nullptr;
    EXPECT_EQ(ShutdownObject->LoaderBusy.load(), 0);
}

TEST_F(LoaderTest, FreeingTheCatalogueUnderTheWorldLockDoesNotWaitForEver) {
    // The root frees the catalogue while it holds the world lock; a loader
    // that waits for that lock to keep a modifier gives up instead.
    std::string modifiers;
    for (int i = 0; i < 200; ++i) modifiers += "<modifier><name>M" + std::to_string(i) + "</name></modifier>";
    WriteFile(program / "a.xml", Data(modifiers));
    {
        // The lock is taken before the loader starts, so no modifier can be kept before the
        // catalogue is freed. If the loader waited for the lock without a way out, the reset below
        // would wait for the loader and neither would go on.
        TWorldLockGuard lock(WorldLock());
        ASSERT_TRUE(items->StartLoader());
        Root->WorldItems.reset();
        items = nullptr;
    }
    EXPECT_EQ(ShutdownObject->LoaderBusy.load(), 0);
    // None of the 200 modifiers may be left with the root, because the loader never got the lock
    // it needs to keep one.
    EXPECT_EQ(Root->OwnedThings.Count(), 0);
}

TEST_F(LoaderTest, TheUnitStartsNoLoaderInThePlayerRole) {
    // The catalogue is taken down and set up again so that its setup runs in the player role; the
    // fixture had chosen the host role.
    FinalizeGameDataCatalogue();
    GameMode = kPlayerRole;
    InitGameDataCatalogue();
    // The earlier pointer belonged to the catalogue that was taken down, so it is fetched anew.
    items = WorldItemsCatalogue();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(ShutdownObject->LoaderBusy.load(), 0);
    // The event tells of a loader that has ended. None was started here, so it stays unset and
    // waiting on it would not return early.
    EXPECT_FALSE(items->LoaderEnded().IsSet());
    EXPECT_TRUE(Root->IsRegistered("TCoinPile"));
    EXPECT_FALSE(Root->IsRegistered("TRing"));
}

}  // namespace
}  // namespace zarvo::testing
