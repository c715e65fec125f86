// The game-data catalogue's element handlers: what each kind of element
// makes and where it is kept, the handlers' own and common children, name
// merging and deletion, powers, modifiers, templates, gem groups and coin
// types, creatures with their carried items and sheet files, and input
// that is malformed.

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "client/world/attacks.h"
#include "client/world/game_data_files.h"
#include "client/world/interactive_items.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/rules_helpers.h"
#include "client/world/tests/catalogue_fixture.h"
#include "client/world/world_map.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

using namespace std::string_view_literals;

// ============================================================================
// What each element makes
// ============================================================================

TEST_F(CatalogueTest, EachItemElementMakesItsClassInItsLists) {
    using ListOf = const TThingList& (*)(const TWorldItems&);
    // Both the handler and the place its item is kept are checked through this table: list picks
    // the category list out of a catalogue, and inAllItems says whether the catalogue's own list
    // must hold the item too.
    struct Case {
        const char* element;
        ListOf list;
        std::int32_t category;
        const char* modelFile;
        const char* className;
        bool inAllItems;
    };
// Each use becomes a lambda without captures, which converts to the plain function pointer ListOf.
// The macro is undefined right after the table, so its short name does not leak into the other
// tests.
#define LIST(member) [](const TWorldItems& w) -> const TThingList& { return w.member; }
    // The two spellings of armour share one list and one category. Deity, region and listitem are
    // the rows kept out of the catalogue's overall list, and the first two have category 0.
    // Changing an inAllItems value also changes the total checked at the end of the test.
    const Case cases[] = {
        {"armour", LIST(Armour), 2, "SimpleBox.cgm", "TBaseItem", true},
        {"armor", LIST(Armour), 2, "SimpleBox.cgm", "TBaseItem", true},
        {"deity", LIST(Deities), 0, "SimpleBox.cgm", "TBaseItem", false},
        {"gem", LIST(Gems), 3, "SimpleBox.cgm", "TBaseItem", true},
        {"listitem", LIST(ListItems), 11, "SimpleBox.cgm", "TListableItem", false},
        {"potion", LIST(Potions), 5, "SimpleBox.cgm", "TBaseItem", true},
        {"region", LIST(Regions), 0, "SimpleBox.cgm", "TBaseItem", false},
        {"ring", LIST(Rings), 6, "Ring.cgm", "TBaseItem", true},
        {"rod", LIST(Rods), 7, "Rod.cgm", "TRod", true},
        {"treasure_art", LIST(Art), 4, "SimpleBox.cgm", "TBaseItem", true},
        {"wand", LIST(Wands), 8, "Wand.cgm", "TWand", true},
        {"weapon", LIST(Weapons), 1, "SimpleBox.cgm", "TWeapon", true},
        {"wonderous_item", LIST(WondrousItems), 9, "SimpleBox.cgm", "TBaseItem", true},
    };
#undef LIST
    for (const Case& c : cases) {
        // The element is part of the name because the rows all load into one catalogue. With a
        // shared name, the armor row would amend the armour row's item instead of making a second
        // one.
        const std::string name = std::string("Made by ") + c.element;
        Load(std::string("<") + c.element + "><name>" + name + "</name></" + c.element + ">");
        const TThingList& list = c.list(*items);
        auto* item = Find(list, name);
        ASSERT_NE(item, nullptr) << c.element;
        EXPECT_EQ(item->ItemCategory, c.category) << c.element;
        EXPECT_EQ(item->ModelFile, c.modelFile) << c.element;
        EXPECT_STREQ(item->ClassName(), c.className) << c.element;
        // The comparison works both ways: an item missing from the overall list fails, and so does
        // a deity, region or list item that got into it.
        EXPECT_EQ(items->Contains(item), c.inAllItems) << c.element;
        EXPECT_EQ(item->OwnerMap, nullptr) << c.element << ": definitions stand in no map";
    }
    // Every definition is in exactly one category list.
    EXPECT_EQ(items->Armour.Count(), 2);
    // Of the 13 rows, three (deity, listitem and region) stay out of the overall list, which
    // leaves 10.
    EXPECT_EQ(items->Count(), 10);
}

// One potion carries the children that any item element may have, and a second element covers
// marketprice, which fills the same Cost field as cost. Nothing below checks the colour child, so
// it only has to leave the other fields as they are.
TEST_F(CatalogueTest, CommonChildrenFillTheItem) {
    Load("<potion><name>Healing</name><cost>5 pp</cost><description>Heals wounds</description>"
         "<distribution>Common</distribution><imagefilename>Flask.cgm</imagefilename><invreqx>2</invreqx>"
         "<invreqy>tall</invreqy><shortname>Heal</shortname><usecondition>Drink</usecondition>"
         "<usecondition2>Quaff</usecondition2><weight>0.5</weight><colour>red</colour></potion>"
         "<wonderous_item><name>Rope</name><marketprice>12 sp</marketprice></wonderous_item>");
    auto* potion = Find(items->Potions, "healing");
    ASSERT_NE(potion, nullptr);
    // Prices are kept in gold pieces: 5 pp at 10 gold each gives 50.
    EXPECT_FLOAT_EQ(potion->Cost, 50.0f);
    EXPECT_EQ(potion->Description, "Heals wounds");
    EXPECT_EQ(potion->Distribution, "Common");
    EXPECT_EQ(potion->ModelFile, "Flask.cgm");
    EXPECT_EQ(potion->InventoryWidth, 2);
    EXPECT_EQ(potion->InventoryHeight, 0) << "a number that is not one reads as 0";
    EXPECT_EQ(potion->ShortName, "Heal");
    EXPECT_EQ(potion->UseCondition, "Drink");
    EXPECT_EQ(potion->UseCondition2, "Quaff");
    EXPECT_FLOAT_EQ(potion->Weight, 0.5f);
    auto* rope = Find(items->WondrousItems, "Rope");
    ASSERT_NE(rope, nullptr);
    // 12 sp at a tenth of a gold piece each gives 1.2. A tenth has no exact binary form, so the
    // check allows a small difference.
    EXPECT_NEAR(rope->Cost, 1.2f, 1e-5f);
}

TEST_F(CatalogueTest, TagsAreReadInAnyCaseAndEntitiesDecoded) {
    // This text goes straight to LoadDataText with its own XML declaration, line break and root
    // element, all tags of the armour being in capitals. It shows that neither the declaration nor
    // the case of the root's tag keeps the elements from being found.
    items->LoadDataText("<?xml version=\"1.0\"?>\r\n<ZARVO_DATA><ARMOUR><NAME>Scale &amp; Chain</NAME>"
                        "<Class>Medium</Class></ARMOUR><Gem><name>Tiger&apos;s Eye</name></Gem></ZARVO_DATA>");
    auto* armour = Find(items->Armour, "Scale & Chain");
    ASSERT_NE(armour, nullptr);
    // The value Medium still goes through the armour class words and gives 2, although its tag is
    // written Class here.
    EXPECT_EQ(armour->ItemClass, 2);
    // The lookup ignores case as well, and the apostrophe in the searched name matches the decoded
    // entity.
    EXPECT_NE(Find(items->Gems, "tiger's eye"), nullptr);
}

// ============================================================================
// The handlers' own children
// ============================================================================

TEST_F(CatalogueTest, ArmourClassWords) {
    // A class word from the data and the number it must be stored as.
    struct Case {
        const char* word;
        std::int32_t itemClass;
    };
    // Surrounding blanks and case are ignored, so " HEAVY " gives 3, while an unknown or empty
    // word gives 0. Case is spelled out in the first entry so that the list's element type can be
    // deduced; the plain braces after it then convert to it.
    for (auto [word, itemClass] : {Case{"light", 1}, {"Medium", 2}, {" HEAVY ", 3}, {"shield", 4}, {"tower", 0}, {"", 0}}) {
        const std::string name = std::string("Armour ") + word;
        Load("<armor><name>" + name + "</name><class>" + word + "</class></armor>");
        auto* armour = Find(items->Armour, name);
        ASSERT_NE(armour, nullptr) << word;
        EXPECT_EQ(armour->ItemClass, itemClass) << word;
    }
}

// The first half checks how the two class texts become a number and a set of bits; the second
// checks where a weapon's own children go, some of them into fields that other items fill from
// differently named children.
TEST_F(CatalogueTest, WeaponClassesFlagsAndFields) {
    struct Case {
        const char* itemClass;
        const char* itemClass2;
        std::int32_t expectedClass;
        std::int32_t expectedFlags;
    };
    // The first text picks one class: simple 1, martial 2, exotic 3, otherwise 0. The second sets
    // a bit for each word found in it, with or without a comma between them: "Slashing, Light"
    // gives 4 | 16 = 20 and "two handed bludgeoning" gives 8 | 2 = 10.
    const Case cases[] = {
        {"Simple", "Piercing", 1, 1},
        {"martial", "Slashing, Light", 2, 4 | 16},
        {" EXOTIC ", "two handed bludgeoning", 3, 8 | 2},
        {"improvised", "", 0, 0},
    };
    // The counter keeps the names distinct, so each case makes a new weapon rather than amending
    // the one before.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Weapon " + std::to_string(n++);
        Load("<weapon><name>" + name + "</name><itemclass>" + c.itemClass + "</itemclass><itemclass2>" + c.itemClass2 +
             "</itemclass2></weapon>");
        auto* weapon = Find<TWeapon>(items->Weapons, name);
        ASSERT_NE(weapon, nullptr) << name;
        EXPECT_EQ(weapon->ItemClass, c.expectedClass) << c.itemClass;
        EXPECT_EQ(weapon->ItemClassFlags, c.expectedFlags) << c.itemClass2;
    }

    Load("<weapon><name>Longbow</name><damage>1d8</damage><critical>x3</critical>"
         "<range_increment>100</range_increment><weight>3</weight><ammo>Arrows</ammo>"
         "<double_end_dmg>none</double_end_dmg><reach>10</reach><cost>75</cost></weapon>");
    auto* bow = Find<TWeapon>(items->Weapons, "longbow");
    ASSERT_NE(bow, nullptr);
    EXPECT_EQ(bow->Damage, "1d8");
    EXPECT_EQ(bow->CriticalText, "x3");
    EXPECT_EQ(bow->RangeIncrement, 100);
    EXPECT_FLOAT_EQ(bow->Weight, 3.0f);
    // The ammunition goes into UseCondition and the double end's damage into UseCondition2, the
    // same two fields that usecondition and usecondition2 fill for a potion. Code that reads them
    // has to know what kind of item it holds.
    EXPECT_EQ(bow->UseCondition, "Arrows");
    EXPECT_EQ(bow->UseCondition2, "none");
    EXPECT_EQ(bow->Reach, 10);
    EXPECT_FLOAT_EQ(bow->Cost, 75.0f);
}

TEST_F(CatalogueTest, ArtClassesAreKeptOnceAndGemGroupsGoToDistribution) {
    // The order of the elements matters here. Goldwork comes first, so "gold" is found inside it
    // and adds no class. Loaded the other way round, Goldwork would not occur in "gold" and both
    // would be kept. GOLDWORK at the end differs from the first entry in case alone.
    Load("<treasure_art><name>Idol</name><class>Goldwork</class></treasure_art>"
         "<treasure_art><name>Cup</name><class>gold</class></treasure_art>"
         "<treasure_art><name>Bowl</name><class>Silverwork</class></treasure_art>"
         "<treasure_art><name>Plate</name><class>GOLDWORK</class></treasure_art>"
         "<gem><name>Jade</name><group>Ornamental</group></gem>");
    // A class is added unless its text already occurs in the classes'
    // text, ignoring case: "gold" occurs inside "Goldwork".
    EXPECT_EQ(items->Art.ArtClasses.Strings, (std::vector<std::string>{"Goldwork", "Silverwork"}));
    ASSERT_NE(Find(items->Art, "Cup"), nullptr);
    // An item whose class was not added to the list still keeps its own text: the cup says "gold",
    // not the "Goldwork" that it matched.
    EXPECT_EQ(Find(items->Art, "Cup")->Distribution, "gold");
    ASSERT_NE(Find(items->Gems, "Jade"), nullptr);
    // A gem's group is stored in the same field as a work of art's class.
    EXPECT_EQ(Find(items->Gems, "Jade")->Distribution, "Ornamental");
}

TEST_F(CatalogueTest, ListItemClassGetsTheClassPrefixUnlessRegistered) {
    // Sword is given without the leading T and must gain it, becoming TSword. The second item
    // names a class that already has it, in small letters, and must keep its text as written,
    // without a second T or a change of case.
    Load("<listitem><name>Blade</name><list>Weapons</list><location>Belt</location><itemclass>Sword</itemclass>"
         "</listitem><listitem><name>Walker</name><itemclass>tmobile</itemclass></listitem>");
    auto* blade = Find<TListableItem>(items->ListItems, "Blade");
    ASSERT_NE(blade, nullptr);
    EXPECT_EQ(blade->ListName, "Weapons");
    EXPECT_EQ(blade->Location, "Belt");
    EXPECT_EQ(blade->ItemText, "TSword");
    auto* walker = Find<TListableItem>(items->ListItems, "Walker");
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->ItemText, "tmobile");
}

// Gem groups and coin types are records rather than items: the groups are kept with the gem list
// and the coin types with the region list, not with the one region they are nested in.
TEST_F(CatalogueTest, GemGroupsAndCoinTypes) {
    // At 300 characters the name is 45 longer than a group's name can hold, so the cut at 255 is
    // sure to happen.
    const std::string longName(300, 'n');
    Load("<gem_group><name>Ornamental</name><frequency>25</frequency><value>4d4</value>"
         "<value_multiplier>x</value_multiplier></gem_group>"
         "<gem_group><name>" + longName + "</name><value_multiplier>10</value_multiplier></gem_group>"
         "<region><name>North</name>"
         "<coin_type><name>Crown</name><type>Gold</type><gp_value>1.5</gp_value></coin_type>"
         "<coin_type><name>Penny</name><type>copper</type></coin_type>"
         "<coin_type><name>Mark</name><type>Silver</type><type></type></coin_type>"
         "<coin_type><name>Royal</name><type>platinum</type></coin_type>"
         "<coin_type><name>Bead</name><type>x</type></coin_type>"
         "</region>");
    ASSERT_EQ(items->Gems.Groups.size(), 2u);
    // The search ignores case, as the item lookups do.
    TGemGroupRecord* ornamental = items->FindGemGroup("ORNAMENTAL");
    ASSERT_NE(ornamental, nullptr);
    EXPECT_EQ(ornamental->Frequency, 25);
    EXPECT_EQ(ornamental->Value, "4d4");
    // A multiplier that is not a number reads as 0 and leaves the frequency and value read before
    // it in place.
    EXPECT_EQ(ornamental->ValueMultiplier, 0);
    EXPECT_EQ(items->Gems.Groups[1]->Name, std::string(255, 'n')) << "names are short texts of 255 characters";
    // The child after the overlong name is still read into the same group, so cutting the name
    // does not disturb the record.
    EXPECT_EQ(items->Gems.Groups[1]->ValueMultiplier, 10);
    EXPECT_EQ(items->FindGemGroup("Fancy"), nullptr);

    ASSERT_NE(Find(items->Regions, "North"), nullptr);
    struct Case {
        const char* name;
        std::int32_t kind;
    };
    // The type word is matched in any case and an unknown one gives 0. Mark has a second, empty
    // type after Silver and stays silver: an empty text does not reset the kind.
    const Case expected[] = {{"Crown", ckGold}, {"Penny", ckCopper}, {"Mark", ckSilver}, {"Royal", ckPlatinum},
                             {"Bead", 0}};
    // The sizes must agree before the loop uses one index for both arrays, so a mismatch ends the
    // test here.
    ASSERT_EQ(items->Regions.CoinTypes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(items->Regions.CoinTypes[i]->Name, expected[i].name);
        EXPECT_EQ(items->Regions.CoinTypes[i]->CoinKind, expected[i].kind) << expected[i].name;
    }
    EXPECT_FLOAT_EQ(items->Regions.CoinTypes[0]->GoldValue, 1.5f);
}

// ============================================================================
// Merging and deletion
// ============================================================================

TEST_F(CatalogueTest, ALaterFileAmendsADefinitionOfTheSameName) {
    // This first entry is the one that the later loads amend; the test keeps a pointer to it, so a
    // handler that replaced the entry instead of amending it would be noticed.
    Load("<armour><name>Leather</name><class>light</class><cost>10</cost></armour>");
    // The children before the name belong to the item that is dropped.
    Load("<armour><cost>99</cost><name>leather</name><weight>15</weight></armour>");
    // There is still one armour: the second element started a new item, found the name taken and
    // went on with the existing entry. The cost of 99 went with the new item, and the weight of
    // 15, read after the name, reached the old one.
    ASSERT_EQ(items->Armour.Count(), 1);
    EXPECT_EQ(items->Count(), 1);
    auto* leather = Find(items->Armour, "Leather");
    ASSERT_NE(leather, nullptr);
    // Merging keeps the first spelling; the small letters of the later file do not replace it.
    EXPECT_EQ(leather->Name, "Leather");
    EXPECT_EQ(leather->ItemClass, 1);
    EXPECT_FLOAT_EQ(leather->Cost, 10.0f);
    EXPECT_FLOAT_EQ(leather->Weight, 15.0f);
    // The catalogue now points at the entry merged into, not at the dropped item. Keep reads 0
    // after a merge, just as it does after a deletion.
    EXPECT_EQ(items->CurrentItem, leather);
    EXPECT_EQ(items->Keep, 0);

    // Within one file too; a second name renames the entry merged into, so
    // the old name is free again and the new one is found.
    Load("<armour><name>LEATHER</name><name>Suede</name></armour><armour><name>suede</name><cost>3</cost></armour>"
         "<armour><name>Leather</name><cost>4</cost></armour>");
    // LEATHER merges into the old entry, which Suede then renames. The next element finds it as
    // suede and sets its cost to 3. Leather is unused by then, so the last element makes a second
    // armour that costs 4.
    EXPECT_EQ(Names(items->Armour), (std::vector<std::string>{"Suede", "Leather"}));
    // The pointer taken before the renaming still refers to the same object, now called Suede.
    EXPECT_FLOAT_EQ(leather->Cost, 3.0f);
    EXPECT_FLOAT_EQ(Find(items->Armour, "Leather")->Cost, 4.0f);

    // Another category keeps its own entry of that name.
    Load("<gem><name>Leather</name></gem>");
    EXPECT_EQ(items->Gems.Count(), 1);
    // The three are the armours Suede and Leather and the gem Leather: names have to be unique
    // within a category, not across the catalogue.
    EXPECT_EQ(items->Count(), 3);

    // Owning categories merge the same way.
    Load("<deity><name>Sun</name></deity><deity><name>SUN</name></deity><region><name>Coast</name></region>"
         "<region><name>coast</name><coin_type><name>Shell</name></coin_type></region>");
    EXPECT_EQ(items->Deities.Count(), 1);
    EXPECT_EQ(items->Regions.Count(), 1);
    // The coin type nested in the merged region is recorded once, even though the region element
    // that held it made no region of its own.
    EXPECT_EQ(items->Regions.CoinTypes.size(), 1u);
}

// Names are looked up for deletion in the element's own category, so the gem called Leather is
// there to survive the deletion of the armour called Leather.
TEST_F(CatalogueTest, DeleteRemovesTheEntriesAndDefinesNothing) {
    Load("<armour><name>Leather</name></armour><armour><name>Hide</name></armour><gem><name>Leather</name></gem>"
         "<deity><name>Moon</name></deity><region><name>Hills</name></region>");
    // Two armours and one gem; the deity and the region are kept in their own lists and do not
    // count here.
    ASSERT_EQ(items->Count(), 3);

    // The elements to load and the name that must be gone afterwards, in the spelling it was
    // defined with.
    struct Case {
        const char* elements;
        const char* gone;
    };
    // Each element deletes and defines nothing, even with children after
    // the deletion (they would otherwise change a freed definition).
    for (const Case& c : {
             // The rows run in order on one catalogue, each deleting something the first load
             // defined. Three of them go on after the deletion with a name or a coin type, which
             // must not start a new definition.
             Case{"<armour><delete>leather</delete></armour>", "Leather"},
             Case{"<armour><delete>Hide</delete><name>Plate</name><cost>5</cost></armour>", "Hide"},
             Case{"<deity><delete>Moon</delete><name>Star</name></deity>", "Moon"},
             Case{"<region><delete>hills</delete><coin_type><name>Penny</name></coin_type></region>", "Hills"},
         }) {
        Load(c.elements);
        EXPECT_EQ(items->Keep, 0) << c.elements;
        // The pointer to the item being read is cleared, since the object it may have referred to
        // is freed; a later child written through it would touch released memory.
        EXPECT_EQ(items->CurrentItem, nullptr) << c.elements;
        // The gem list is left out because it rightly still holds a Leather, which would fail the
        // first row.
        for (const TThingList* list :
             std::initializer_list<const TThingList*>{&items->Armour, &items->Deities, &items->Regions})
            EXPECT_EQ(list->FindByName(c.gone), nullptr) << c.elements;
    }
    EXPECT_EQ(items->Armour.Count(), 0);
    // Plate was named after the deletion of Hide in the same element, so it must not exist.
    EXPECT_EQ(Find(items->Armour, "Plate"), nullptr);
    EXPECT_EQ(items->Deities.Count(), 0);
    EXPECT_EQ(items->Regions.Count(), 0);
    // Penny came after the region's deletion and is dropped with the rest of that element.
    EXPECT_TRUE(items->Regions.CoinTypes.empty());
    // The gem of that name is another category's; the deleted armour left
    // the all-items list too.
    EXPECT_NE(Find(items->Gems, "Leather"), nullptr);
    EXPECT_EQ(items->Count(), 1);
    // The one entry left is the gem itself, which shows that the overall list holds no pointer to
    // the freed armours.
    EXPECT_EQ(items->Get(0), Find(items->Gems, "Leather"));
}

// Here the entry is both the item being read and the one found by name for deletion, two routes to
// one object, so a second release is the danger this case covers.
TEST_F(CatalogueTest, DeleteAfterMergingFreesTheEntryOnce) {
    Load("<weapon><name>Club</name><damage>1d6</damage></weapon>");
    // The merged entry is the item being read: deleting its name frees it
    // once, and the children after it change nothing.
    Load("<weapon><name>club</name><delete>CLUB</delete><damage>2d6</damage><name>Mace</name></weapon>"
         "<weapon><name>Staff</name></weapon>");
    // Staff comes from a second element in the same text: the skipping of children ends with the
    // element that deleted, and the next weapon is defined as usual. Mace, named after the
    // deletion, is not.
    EXPECT_EQ(Names(items->Weapons), std::vector<std::string>{"Staff"});
    EXPECT_EQ(Names(*items), std::vector<std::string>{"Staff"});
    // A name nobody has: nothing goes, nothing is defined.
    Load("<weapon><delete>Spear</delete></weapon>");
    EXPECT_EQ(Names(items->Weapons), std::vector<std::string>{"Staff"});
}

// ============================================================================
// Powers, modifiers and templates
// ============================================================================

TEST_F(CatalogueTest, PowersGoToTheRootsPowerList) {
    // Feats, abilities and spells share one list under the root, told apart by their kind, and are
    // not catalogue items.
    Load("<feat><name>Power Attack</name><activation>Free action</activation><on_attack>Hit hard</on_attack></feat>"
         "<ability><name>Darkvision</name><range>long</range></ability>"
         "<spell><name>Bless</name><activation>Standard</activation><save>none</save></spell>");
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::int32_t activation;
    };
    // The kinds are 2 for a feat, 3 for an ability and 4 for a spell. "Free action" gives
    // activation 1, "Standard" gives 2 and an absent text gives 0. The names searched for differ
    // in case, and one has blanks around it, so the lookup must ignore both.
    for (auto [name, kind, activation] : {Case{" power attack ", 2, 1}, {"DARKVISION", 3, 0}, {"bless", 4, 2}}) {
        const int index = Powers().IndexOfName(name);
        ASSERT_GE(index, 0) << name;
        auto* power = Powers().Get(index);
        EXPECT_EQ(power->Kind, kind) << name;
        EXPECT_EQ(power->Activation, activation) << name;
    }
    auto* feat = Powers().Get(Powers().IndexOfName("power attack"));
    // Scripts are stored by index, and the index is looked up from the element's tag, angle
    // brackets included.
    EXPECT_EQ(feat->Scripts[PowerScriptOfElement("<on_attack>")], "Hit hard");
    // The word "long" is not stored as written but replaced by its formula, so a reader of Range
    // gets a distance that grows with the level.
    EXPECT_EQ(Powers().Get(Powers().IndexOfName("darkvision"))->Range, "400+40/lv");
    // CurrentPower stays on the last power read, the spell, after the load has finished.
    EXPECT_EQ(items->CurrentPower, Powers().Get(Powers().IndexOfName("bless")));
}

// Modifiers are looked up in the root's list, as they do not belong to the catalogue and do not
// appear in its count. Repeated descriptions are added to the text, with a blank line between
// them, instead of replacing it.
TEST_F(CatalogueTest, ModifiersAreRootOwnedDefinitionsWithJoinedDescriptions) {
    Load("<modifier><name>Haste</name><description>Faster</description><description>Extra attack</description>"
         "<cost>5</cost></modifier><modifier><name>Slow</name></modifier>");
    Thing* haste = Root->OwnedThings.FindByName("haste");
    ASSERT_NE(haste, nullptr);
    // The root's list holds plain Things, so the cast also checks that a modifier is made as an
    // item.
    auto* item = dynamic_cast<TBaseItem*>(haste);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Description, "Faster\r\n\r\nExtra attack");
    EXPECT_FLOAT_EQ(item->Cost, 0.0f) << "modifiers take no common children";
    EXPECT_NE(Root->OwnedThings.FindByName("Slow"), nullptr);
    EXPECT_EQ(items->Count(), 0);
}

// The names mix small and capital first letters on purpose, so that sorting by character codes
// would give a different order from the one expected.
TEST_F(CatalogueTest, MonsterTemplatesAreReadFoundAndSorted) {
    Load("<monster_template><name>zombie</name><cr>0.5</cr><script>Undead</script></monster_template>"
         "<monster_template><name>Ghoul</name><cr>one</cr></monster_template>"
         "<monster_template><name>ape</name></monster_template>");
    ASSERT_NE(MonsterTemplates, nullptr);
    // The templates are shared rather than owned by this catalogue, so a count of exactly three
    // also shows that none are left from elsewhere.
    ASSERT_EQ(MonsterTemplates->Count(), 3);
    TMonsterTemplate* zombie = MonsterTemplates->FindByName("ZOMBIE");
    ASSERT_NE(zombie, nullptr);
    EXPECT_FLOAT_EQ(zombie->ChallengeRating, 0.5f);
    EXPECT_EQ(zombie->Script, "Undead");
    // The word "one" is not a number and reads as 0; the template itself is kept.
    EXPECT_FLOAT_EQ(MonsterTemplates->FindByName("ghoul")->ChallengeRating, 0.0f);
    // This has to come before the sort: the last template read is at index 2 now, but ape moves to
    // index 0 afterwards.
    EXPECT_EQ(items->CurrentTemplate, MonsterTemplates->Get(2));
    MonsterTemplates->Sort();
    std::vector<std::string> names;
    for (const auto& t : MonsterTemplates->Items) names.push_back(t->Name);
    // Case is ignored in the order. By character codes Ghoul would come first, since capitals sort
    // before small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"ape", "Ghoul", "zombie"}));
    // With three templates, 3 is the first index past the end; both it and a negative index give
    // null instead of reading outside the list.
    EXPECT_EQ(MonsterTemplates->Get(3), nullptr);
    EXPECT_EQ(MonsterTemplates->Get(-1), nullptr);
}

// ============================================================================
// Creatures
// ============================================================================

const char* const kAria =
    "<player><name>Aria</name><player_name>Kim</player_name><init_bonus>3</init_bonus><hp>24</hp><ac>4</ac>"
    "<str>14</str><dex>16</dex><con>12</con><int>10</int><wis>8</wis><cha>13</cha><fae>5</fae>"
    "<basefort>2</basefort><ref>7</ref><speed>30</speed><imagefilename>Elf.cgm</imagefilename>"
    "<avatarfilename>elfwoman.bmp</avatarfilename><attacks>Longsword +6/+1</attacks>"
    "<damage>Longsword 1d8+2</damage><feats>Power Attack, Cleave</feats><skills>Climb, Swim</skills>"
    "<extraabilities>Darkvision</extraabilities><notes1>Brave</notes1><race>Elf</race><gender>Female</gender>"
    "<level>3</level><arm_length>3</arm_length><image_flags>2</image_flags><profession>Ranger</profession>"
    "<weapon><name>Longsword</name><damage>1d8</damage><critical>19-20/x2</critical><delete>Longsword</delete>"
    "</weapon><ring><name>Ring of Warmth</name></ring><item><name>Rope</name><weight>5</weight></item>"
    "<rod><name>Rod of Light</name></rod><wand><name>Wand of Sparks</name></wand></player>";

// Reading a player has effects beyond the catalogue: the creature is put in the root's list A and
// in the default world. The rest of the test goes through the sheet's fields, mostly those stored
// in another form than the text gives.
TEST_F(CatalogueTest, APlayerIsMadeInTheDefaultWorldWithItsSheet) {
    Load(kAria);
    ASSERT_EQ(Root->ThingListA.Count(), 1);
    auto* aria = dynamic_cast<TPlayer*>(Root->ThingListA.Get(0));
    ASSERT_NE(aria, nullptr);
    EXPECT_EQ(aria->OwnerMap, Root->DefaultWorld);
    EXPECT_GE(Root->DefaultWorld->IndexOfThing(aria), 0);
    EXPECT_EQ(items->CurrentCreature, aria);
    EXPECT_EQ(aria->Name, "Aria");
    EXPECT_EQ(aria->OwnerPlayerName, "Kim");
    EXPECT_EQ(aria->InitiativeBonus, 3);
    EXPECT_EQ(aria->HitPoints, 24);
    // The one hp value sets both the current and the greatest hit points.
    EXPECT_EQ(aria->MaxHitPoints, 24);
    EXPECT_EQ(aria->ArmourValue(), 4);
    const std::int32_t abilities[] = {aria->Strength, aria->Dexterity, aria->Constitution, aria->Intelligence,
                                      aria->Wisdom,   aria->Charisma,  aria->Fae};
    // The seven values are all different, so two abilities written to each other's fields would
    // show in the comparison.
    EXPECT_EQ(std::vector<std::int32_t>(std::begin(abilities), std::end(abilities)),
              (std::vector<std::int32_t>{14, 16, 12, 10, 8, 13, 5}));
    EXPECT_EQ(aria->BaseFortitude, 2);
    // The fortitude above is given as a base and stored as it is, but ref is a total and is
    // reduced before it is stored. The sheet gives dex before ref, so the dexterity is already
    // known when the subtraction is made.
    EXPECT_EQ(aria->BaseReflex, 7 - AbilityModifier(16)) << "the total less the ability's modifier";
    EXPECT_EQ(aria->Speed, 30);
    EXPECT_EQ(aria->ModelFile, "Elf.cgm");
    EXPECT_EQ(aria->AvatarFile, "elfwoman.bmp");
    // The sheet's "+6/+1" is parsed into separate attacks and written back with a comma, so this
    // text does not match the input character for character.
    EXPECT_EQ(aria->Attacks->GetAttacksText(), "Longsword +6,+1");
    EXPECT_EQ(aria->Damage, "Longsword 1d8+2");
    EXPECT_EQ(aria->Feats->GetJoinedText(), "Power Attack, Cleave");
    EXPECT_EQ(aria->Skills->GetJoinedText(), "Climb, Swim");
    EXPECT_EQ(aria->ExtraAbilities->GetJoinedText(), "Darkvision");
    EXPECT_EQ(aria->AuxText1, "Brave");
    EXPECT_EQ(aria->Race, "Elf");
    EXPECT_EQ(aria->Gender, "Female");
    EXPECT_EQ(aria->Level, 3);
    EXPECT_EQ(aria->Profession, "Ranger");
    EXPECT_FLOAT_EQ(aria->ArmLength, 3.0f);
    EXPECT_EQ(aria->ImageFlags, 2u);
}

// A plus sign and surrounding blanks are accepted and a minus sign is kept, while a word reads as
// 0.
TEST_F(CatalogueTest, TheArmourValueKeepsItsSign) {
    struct Case {
        const char* ac;
        std::int32_t value;
    };
    const Case cases[] = {{"4", 4}, {"+3", 3}, {"-2", -2}, {" 5 ", 5}, {"thick", 0}};
    // These creatures have no names, and each load still adds one: creatures are not merged by
    // name the way catalogue items are. They stand in list B in the order of the cases, which the
    // loop below relies on.
    for (const Case& c : cases) Load(std::string("<npc><ac>") + c.ac + "</ac></npc>");
    ASSERT_EQ(Root->ThingListB.Count(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto* npc = dynamic_cast<TNPC*>(Root->ThingListB.Get(static_cast<int>(i)));
        ASSERT_NE(npc, nullptr);
        EXPECT_EQ(npc->ArmourValue(), cases[i].value) << "'" << cases[i].ac << "'";
    }
}

// Items nested in a player's sheet are made by other rules than the catalogue's elements of the
// same tags, so their classes and models are checked separately here.
TEST_F(CatalogueTest, APlayersCarriedItemsStandInTheDefaultWorld) {
    Load(kAria);
    auto* aria = dynamic_cast<TPlayer*>(Root->ThingListA.Get(0));
    ASSERT_NE(aria, nullptr);
    struct Case {
        const char* name;
        const char* className;
        std::int32_t category;
        const char* modelFile;
    };
    // Compare the catalogue's table at the top: a carried ring is a TRing where the catalogue
    // makes a TBaseItem, a carried wand is a TBaseItem where it makes a TWand, and a carried rod
    // keeps SimpleBox.cgm instead of Rod.cgm. The order is that of the sheet.
    const Case cases[] = {
        {"Longsword", "TWeapon", 1, "SimpleBox.cgm"},    {"Ring of Warmth", "TRing", 6, "Ring.cgm"},
        {"Rope", "TBaseItem", 0, "SimpleBox.cgm"},       {"Rod of Light", "TRod", 7, "SimpleBox.cgm"},
        {"Wand of Sparks", "TBaseItem", 8, "Wand.cgm"},
    };
    // Five items means that the longsword is still there although its element contains a delete
    // child with its own name.
    ASSERT_EQ(aria->CarriedItems->Count(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto* item = dynamic_cast<TBaseItem*>(aria->CarriedItems->Get(static_cast<int>(i)));
        ASSERT_NE(item, nullptr) << cases[i].name;
        EXPECT_EQ(item->Name, cases[i].name);
        EXPECT_STREQ(item->ClassName(), cases[i].className) << cases[i].name;
        EXPECT_EQ(item->ItemCategory, cases[i].category) << cases[i].name;
        EXPECT_EQ(item->ModelFile, cases[i].modelFile) << cases[i].name;
        // A carried item has two ties: the creature that holds it and the map it belongs to. Both
        // must be set, even though it is not lying in the world by itself.
        EXPECT_EQ(item->Container, aria) << cases[i].name;
        EXPECT_EQ(item->OwnerMap, Root->DefaultWorld) << cases[i].name;
    }
    auto* sword = aria->CarriedItems->Get(0);
    EXPECT_EQ(sword->Damage, "1d8");
    EXPECT_EQ(sword->CriticalText, "19-20/x2");
    // Index 2 is the rope, whose weight comes from a common child read inside the carried item.
    EXPECT_FLOAT_EQ(aria->CarriedItems->Get(2)->Weight, 5.0f);
    // Carried items are no catalogue definitions.
    EXPECT_EQ(items->Count(), 0);
}

// Players and other creatures go to two files with different records. Both are read back here at
// fixed offsets, so a change in the record layout has to be matched in the numbers below.
TEST_F(CatalogueTest, PlayersAndNPCsAreAppendedToTheirSheetFiles) {
    const auto players = program / "Players.dat";
    const auto npcs = program / "NPCs.dat";
    // Text from before the run is put in the file to show that the first player written replaces
    // it, while later ones are appended.
    WriteFile(players, "left from an earlier run");
    Load("<player><name>One</name></player><npc><name>Smith</name><profession>Smith</profession><level>4</level>"
         "</npc><player><name>Two</name></player><player><name>Three</name><hp>9</hp></player>");
    // The run goes on: the next file appends to what this run wrote.
    Load("<player><name>Four</name></player>");

    const std::vector<std::uint8_t> a = ReadBytes(players);
    // The size is exactly four records: the old text is gone, and the fourth player, from a
    // separate load, did not start the file again.
    ASSERT_EQ(a.size(), 4 * kSheetBufferASize);
    const char* names[] = {"One", "Two", "Three", "Four"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Each reader sees just its own player's slice, so the offsets below count from the start
        // of that record.
        platform::BinaryReader in(std::span<const std::uint8_t>(a).subspan(i * kSheetBufferASize, kSheetBufferASize));
        in.seek(1);
        EXPECT_EQ(in.shortString(255), names[i]);
        in.seek(517);
        // Three, at index 2, is the one player given hit points; the others must hold 0, not a
        // value left from the player written before them.
        EXPECT_EQ(in.i32(), i == 2 ? 9 : 0) << names[i];
        // The loader's buffer is longer than the record: the rest is zero.
        for (std::size_t at = kSheetRecordASize; at < kSheetBufferASize; ++at)
            ASSERT_EQ(a[i * kSheetBufferASize + at], 0u) << names[i] << " at " << at;
    }

    const std::vector<std::uint8_t> b = ReadBytes(npcs);
    // Unlike the player's file, this one has no padding after the record, so its size is one
    // record exactly.
    ASSERT_EQ(b.size(), kSheetRecordBSize);
    platform::BinaryReader in(b);
    in.seek(1);
    EXPECT_EQ(in.shortString(255), "Smith");
    in.seek(1978);
    EXPECT_EQ(in.shortString(100), "Smith");
    // The level is read from where the profession's field ends, without another seek, so this also
    // checks that the field takes its full width whatever the length of its text.
    EXPECT_EQ(in.i32(), 4);

    ASSERT_EQ(Root->ThingListB.Count(), 1);
    EXPECT_STREQ(Root->ThingListB.Get(0)->ClassName(), "TNPC");
    // Both loads are counted here: three players from the first and one from the second.
    EXPECT_EQ(Root->ThingListA.Count(), 4);
}

// Inside a player, delete neither removes the catalogue's ring nor stops the reading: the name
// after it is still taken, whereas a catalogue element would ignore it.
TEST_F(CatalogueTest, ACarriedItemDeletesNothingFromTheCatalogue) {
    Load("<ring><name>Ring of Warmth</name></ring>"
         "<player><name>Bo</name><ring><delete>Ring of Warmth</delete><name>Ring of Warmth</name></ring></player>");
    EXPECT_NE(Find(items->Rings, "Ring of Warmth"), nullptr);
    auto* bo = Root->ThingListA.Get(0);
    ASSERT_NE(bo, nullptr);
    ASSERT_EQ(bo->CarriedItems->Count(), 1);
    EXPECT_EQ(bo->CarriedItems->Get(0)->Name, "Ring of Warmth");
    // The same name in both places does not make them one object; the carried ring is separate
    // from the definition.
    EXPECT_NE(bo->CarriedItems->Get(0), Find(items->Rings, "Ring of Warmth"));
}

// ============================================================================
// Malformed input
// ============================================================================

TEST_F(CatalogueTest, MalformedTextsLeaveWhatWasLoaded) {
    // This entry is the witness: each text below must leave its class and cost as they are.
    Load("<armour><name>Leather</name><class>light</class><cost>10</cost></armour>");
    // The text with the zero character needs the sv suffix, as a view made from a plain literal
    // would end at that character. With it the view includes an armour element that would set the
    // cost of Leather to 1, and the cost must still be 10 afterwards.
    const std::string_view texts[] = {
        "",
        "no markup at all",
        "<zarvo_data>",
        "<zarvo_data><armour><name>Hide",
        "<other_root><armour><name>Hide</name></armour></other_root>",
        "<zarvo_data><armour><armour><name>Hide</armour></name></zarvo_data>",
        "<zarvo_data></armour></zarvo_data></zarvo_data>",
        "<zarvo_data><player><weapon><item><ring></zarvo_data>",
        "<zarvo_data><region><coin_type><coin_type><type>g",
        "<zarvo_data>\0<armour><name>Leather</name><cost>1</cost></armour></zarvo_data>"sv,
        "<zarvo_data><<<>>><&amp;><armour>&lt;</armour></zarvo_data>",
    };
    // The texts follow one another in the same catalogue, so elements left open by one of them
    // must not spoil the reading of the next.
    for (std::string_view text : texts) {
        items->LoadDataText(text);
        auto* leather = Find(items->Armour, "Leather");
        ASSERT_NE(leather, nullptr) << text;
        EXPECT_EQ(leather->ItemClass, 1) << text;
        EXPECT_FLOAT_EQ(leather->Cost, 10.0f) << text;
    }
}

// Both forms are covered, the pair of tags with nothing between them and the single closed tag,
// each followed by an element of the same kind that must be read normally.
TEST_F(CatalogueTest, AnEmptyElementReadsNoChildren) {
    // An element that closes on its own line has no children: the next
    // element is read as the root's child, not swallowed.
    Load("<armour></armour><armour><name>Hide</name></armour><weapon/><weapon><name>Club</name></weapon>");
    EXPECT_EQ(Names(items->Armour), std::vector<std::string>{"Hide"});
    EXPECT_EQ(Names(items->Weapons), std::vector<std::string>{"Club"});
}

TEST_F(CatalogueTest, NumbersThatAreNotNumbersReadAsZero) {
    // A number counts only if the whole text is one: "1e9x" gives 0, not the 1 or 1e9 at its
    // start. 99999999999 is beyond 32 bits and also gives 0, not a wrapped or limited value. A
    // lone minus sign is no number either.
    Load("<weapon><name>Odd</name><range_increment>far</range_increment><reach>1e9x</reach><weight>heavy</weight>"
         "<invreqx>99999999999</invreqx><cost>lots</cost></weapon>"
         "<player><name>Odd</name><hp>many</hp><str>-</str><speed>fast</speed></player>");
    auto* odd = Find(items->Weapons, "Odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->RangeIncrement, 0);
    EXPECT_EQ(odd->Reach, 0);
    EXPECT_FLOAT_EQ(odd->Weight, 0.0f);
    EXPECT_EQ(odd->InventoryWidth, 0);
    EXPECT_FLOAT_EQ(odd->Cost, 0.0f);
    // The same rule is checked for a creature's sheet, which has its own fields for these values.
    Thing* creature = Root->ThingListA.Get(0);
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->HitPoints, 0);
    EXPECT_EQ(creature->Strength, 0);
    EXPECT_EQ(creature->Speed, 0);
}

// A decimal comma for streams.
struct CommaDecimal : std::numpunct<char> {
    // With this a stream that follows the locale would stop at the point in "2.5" and take it for
    // something other than a decimal.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with code 3 asks for groups of three digits, so such a stream could take
    // "1.000" as a thousand.
    std::string do_grouping() const override { return "\3"; }
};

// The program's locale is changed around one load and then put back. The new global locale owns
// the CommaDecimal made for it and deletes it when the last copy of that locale goes, so the test
// must not delete it.
TEST_F(CatalogueTest, NumbersDoNotDependOnTheLocale) {
    // A decimal comma for the streams, and for the C library too where the
    // system has such a locale.
    const std::locale savedGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Asking with a null name returns the current setting without changing it. The text is copied
    // at once because a later setlocale call may overwrite it.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // If neither locale is installed, the C library keeps its setting and the test covers the
    // streams alone; it does not fail.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    Load("<potion><name>Oil</name><weight>2.5</weight><cost>1.25</cost><invreqx>1.000</invreqx></potion>");
    // Both settings are restored before the first check, since a failed ASSERT leaves the test at
    // once and would pass the comma on to the tests that run after it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    std::locale::global(savedGlobal);
    auto* oil = Find(items->Potions, "Oil");
    ASSERT_NE(oil, nullptr);
    EXPECT_FLOAT_EQ(oil->Weight, 2.5f);
    EXPECT_FLOAT_EQ(oil->Cost, 1.25f);
    // A size is a whole number, so "1.000" is refused outright: it gives neither 1 nor 1000.
    EXPECT_EQ(oil->InventoryWidth, 0) << "no thousands separators";
}

// Loading a file that does not exist neither throws nor stops the catalogue from being used: the
// next file is read as usual and its armour is the one entry.
TEST_F(CatalogueTest, AMissingFileAddsNothing) {
    items->LoadDataFile(program / "missing.xml");
    WriteFile(program / "data.xml", "<zarvo_data><armour><name>Mail</name></armour></zarvo_data>");
    items->LoadDataFile(program / "data.xml");
    EXPECT_EQ(Names(items->Armour), std::vector<std::string>{"Mail"});
}

}  // namespace
}  // namespace zarvo::testing
