// The sheet plug-in's client side with real libraries: loading (found,
// missing, without some entries, by its name in the program folder), the
// built-in window when there is no draw entry, the records filled from a
// creature as the plug-in reads them frame by frame through the field's
// renderer, the plug-in's answers and the values written back, the list
// limits, the input entries, and a creature freed while its sheet is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/interface_hooks.h"
#include "client/field/render_frame.h"
#include "client/field/tests/sheet_fixture.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/string_lists.h"

namespace zarvo::testing {
namespace {

// Drives the plug-in as the field does, through one renderer, and puts the global GameMode back
// afterwards so that a test which switches role does not change the next one.
class SheetPluginTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        savedMode = GameMode;
    }
    void TearDown() override {
        GameMode = savedMode;
        SheetTest::TearDown();
    }

    // One frame of the render thread's sheet step.
    void Frame() { renderer.DrawSheet(); }

    // A creature with something in every field the sheet shows.
    TLiveMobile* FullCreature() {
        // The seven abilities all differ, so two swapped fields in the records or in the
        // write-back would show. BehaviourMode is left as created; a test that depends on
        // ownership has to set it itself.
        TLiveMobile* c = NewCreature("Aldo the Bold");
        c->OwnerPlayerName = "Mira";
        c->Dexterity = 14;
        c->ArmourClass->SetText("+3 Natural");
        c->InitiativeRoll = 17;
        c->HitPoints = 21;
        c->MaxHitPoints = 30;
        c->Strength = 16;
        c->Constitution = 12;
        c->Intelligence = 10;
        c->Wisdom = 8;
        c->Charisma = 13;
        c->Fae = 5;
        c->Speed = 30;
        c->Attacks->SetAttacksText("Longsword +6/+1;Dagger +4");
        c->Damage = "1d8+3";
        c->Skills->SetJoinedText("Climb 4, Swim 2");
        c->Feats->SetJoinedText("Power Attack");
        Carry(c, "Rope");
        Carry(c, "Torch");
        return c;
    }

    static std::vector<std::string> Texts(const TestSheetList& list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.ArrayCount; ++i) texts.emplace_back(list.Texts[i]);
        return texts;
    }

    std::uint8_t savedMode = kPlayerRole;
    TField field;
    // Declared after field because members are constructed in order and the renderer is given the
    // field.
    TFieldRenderer renderer{field};
};

// ============================================================================
// Loading
// ============================================================================

TEST_F(SheetPluginTest, LoadingFindsTheEntriesTheLibraryHasAndFillsTheSlotsForThem) {
    // Names a folder that is not created here, so loading fails on the path itself.
    const std::string missing = (root / "nowhere" / "libTallyleaf.so").string();
    struct Case {
        const char* what;
        std::string library;
        bool loaded, draw, mouse, key;
    };
    const std::vector<Case> cases = {
        {"the delivered plug-in", kRealPlugin, true, false, true, true},
        {"a plug-in with every entry", kTestPlugin, true, true, true, true},
        {"a plug-in with only the draw entry", kDrawOnlyPlugin, true, true, false, false},
        {"a plug-in with only the input entries", kInputOnlyPlugin, true, false, true, true},
        {"no library", missing, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls the unit directly instead of LoadPlugin: the flags and slots are all that is
        // compared, and neither the delivered plug-in nor the missing path has a state block to
        // offer.
        InitSheetPluginFrom(c.library);
        EXPECT_EQ(SheetLibraryLoaded(), c.loaded);
        EXPECT_EQ(HasSheetDrawEntry(), c.draw);
        EXPECT_EQ(HasSheetMouseEntry(), c.mouse);
        EXPECT_EQ(HasSheetKeyEntry(), c.key);
        // Opening a sheet is always possible; the rest only with its entry.
        EXPECT_TRUE(static_cast<bool>(OpenSheetProc));
        EXPECT_EQ(static_cast<bool>(SheetDrawProc), c.draw);
        // The apply slot follows the draw entry, since edits can only come back from a sheet that
        // the plug-in itself drew.
        EXPECT_EQ(static_cast<bool>(SheetApplyProc), c.draw);
        EXPECT_EQ(static_cast<bool>(SheetMouseEventProc), c.mouse);
        EXPECT_EQ(static_cast<bool>(SheetKeyEventProc), c.key);

        FinalizeSheetPlugin();
        EXPECT_FALSE(SheetLibraryLoaded());
        EXPECT_FALSE(HasSheetDrawEntry() || HasSheetMouseEntry() || HasSheetKeyEntry());
        // Finalizing empties the open slot too, although it was filled even when no library was
        // found. The next case therefore starts with no slot left from this one.
        EXPECT_FALSE(OpenSheetProc || SheetDrawProc || SheetApplyProc || SheetMouseEventProc || SheetKeyEventProc);
    }
}

TEST_F(SheetPluginTest, TheLibraryIsFoundByItsNameBesideTheProgram) {
    // Nothing has been copied into the program folder yet, so the search by name has to fail
    // without harm, and finalizing after a failed load has to work as well.
    InitSheetPlugin();
    EXPECT_FALSE(SheetLibraryLoaded());
    FinalizeSheetPlugin();

    struct Case {
        const char* what;
        const char* library;
        bool draw;
    };
    for (const Case& c :
         {Case{"the delivered plug-in", kRealPlugin, false}, Case{"an outside plug-in", kTestPlugin, true}}) {
        SCOPED_TRACE(c.what);
        // Both libraries are placed under the same file name, so the name cannot tell them apart.
        // The differing draw answer proves that the second round loaded the new file and not the
        // one from the first round.
        const std::filesystem::path placed = program / "libTallyleaf.so";
        std::filesystem::copy_file(c.library, placed, std::filesystem::copy_options::overwrite_existing);
        InitSheetPlugin();
        EXPECT_TRUE(SheetLibraryLoaded());
        EXPECT_EQ(HasSheetDrawEntry(), c.draw);
        EXPECT_TRUE(HasSheetKeyEntry());
        // Unload before removing the file, so that the second round copies and loads a fresh
        // library.
        FinalizeSheetPlugin();
        std::filesystem::remove(placed);
    }
}

TEST_F(SheetPluginTest, BeforeAnySheetTheRecordsHoldEmptyTextsAndLists) {
    LoadPlugin(kTestPlugin);
    // No sheet has been opened, so these are the records as the unit leaves them after loading. A
    // plug-in may read them without null tests, which is why the texts must be empty strings and
    // not null pointers.
    const SheetData& d = SheetDataRecord();
    EXPECT_EQ(d.Size, static_cast<std::int32_t>(sizeof(SheetData)));
    EXPECT_EQ(d.FirstCall, 0);
    ASSERT_NE(d.Name, nullptr);
    ASSERT_NE(d.Player, nullptr);
    EXPECT_STREQ(d.Name, "");
    EXPECT_STREQ(d.Player, "");
    for (SheetList list : {d.Attacks, d.Damage, d.Skills, d.Feats, d.CarriedItems}) {
        // An empty list is a valid array whose first element is null. A reader that walks to the
        // null element then stops at once.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list[0], nullptr);
    }
    EXPECT_EQ(d.Reserved2, nullptr);
    const SheetCallbacks& cb = SheetCallbacksRecord();
    EXPECT_EQ(cb.Size, static_cast<std::int32_t>(sizeof(SheetCallbacks)));
    EXPECT_EQ(cb.DrawText, &SheetDrawText);
    // Both text entries of the callbacks lead to the same routine, so a plug-in may use either
    // one.
    EXPECT_EQ(cb.DrawText2, &SheetDrawText);
    ASSERT_NE(cb.Idle, nullptr);
    ASSERT_NE(cb.Idle3, nullptr);
    // The routines that do nothing can be called.
    cb.Idle();
    cb.Idle3(1, 2, 3);
}

// ============================================================================
// Without a draw entry: the built-in window
// ============================================================================

TEST_F(SheetPluginTest, WithoutADrawEntryASheetOpensOnlyTheBuiltInWindow) {
    // The second library has input entries but no draw entry, which shows that the draw entry
    // alone decides between the plug-in's sheet and the built-in window.
    for (const char* library : {kRealPlugin, kInputOnlyPlugin}) {
        SCOPED_TRACE(library);
        TestSheetPluginBlock* block = LoadPlugin(library);
        TLiveMobile* creature = FullCreature();
        // In the player role, 3 is the value with which the built-in window opens; the next test
        // goes through the others.
        creature->BehaviourMode = 3;
        OpenSheetProc(creature);
        ASSERT_NE(WindowOf(creature), nullptr);
        EXPECT_TRUE(WindowOf(creature)->Visible);
        EXPECT_EQ(Inventory().PlacementWindow->Creature, creature);
        EXPECT_FALSE(SheetOpen);
        EXPECT_EQ(SheetCreature(), nullptr);
        // A frame with no sheet open must leave the plug-in uncalled and must not open the sheet
        // by itself.
        Frame();
        EXPECT_FALSE(SheetOpen);
        if (block) {
            EXPECT_EQ(block->Calls, 0);
        }
        // Nothing was copied for a plug-in.
        EXPECT_STREQ(SheetDataRecord().Name, "");
        FinalizeSheetPlugin();
    }
}

TEST_F(SheetPluginTest, ThePlayerSeesTheBuiltInWindowOnlyOfCreaturesHeWasGrantedControlOf) {
    LoadPlugin(kRealPlugin);
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::int32_t behaviour;
        bool opens;
    };
    // For the player only behaviour 3 opens the window, and 0 and 2 do not. The host case uses 0,
    // the value just refused to the player, so the role alone makes the difference.
    for (const Case& c : {Case{"player, own creature", kPlayerRole, 3, true},
                          Case{"player, not granted", kPlayerRole, 0, false},
                          Case{"player, on flag orders", kPlayerRole, 2, false},
                          Case{"host, any creature", kHostRole, 0, true}}) {
        SCOPED_TRACE(c.what);
        GameMode = c.mode;
        // A new creature for each case, so that WindowOf cannot find a window opened by an earlier
        // one.
        TLiveMobile* creature = NewCreature("Someone");
        creature->BehaviourMode = c.behaviour;
        OpenSheet(creature);
        TInventoryPanel* window = WindowOf(creature);
        // A window that was never made and one that exists but is hidden both count as not opened.
        EXPECT_EQ(window != nullptr && window->Visible, c.opens);
    }
    // No creature opens nothing.
    const int windows = WindowCount();
    // The host may open any creature's window, so in this role only the null test can be what
    // stops the two calls.
    GameMode = kHostRole;
    OpenSheet(nullptr);
    OpenBuiltInSheet(nullptr);
    EXPECT_EQ(WindowCount(), windows);
}

// ============================================================================
// With a draw entry: the records
// ============================================================================

TEST_F(SheetPluginTest, ThePluginReadsTheCreatureFromTheRecords) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    TLiveMobile* creature = FullCreature();
    // Not the player's own: the sheet skips the ownership test of the
    // built-in window.
    creature->BehaviourMode = 0;
    // Opening with a draw entry does two things: it marks the sheet open for the renderer, and it
    // also shows the built-in window and points the placement window at the creature.
    OpenSheetProc(creature);
    EXPECT_TRUE(SheetOpen);
    EXPECT_EQ(SheetCreature(), creature);
    ASSERT_NE(WindowOf(creature), nullptr);
    EXPECT_TRUE(WindowOf(creature)->Visible);
    EXPECT_EQ(Inventory().PlacementWindow->Creature, creature);

    Frame();
    ASSERT_EQ(block->Calls, 1);
    const TestSheetCall& seen = block->Seen[0];
    EXPECT_EQ(seen.DataSize, static_cast<std::int32_t>(sizeof(SheetData)));
    EXPECT_EQ(seen.CallbacksSize, static_cast<std::int32_t>(sizeof(SheetCallbacks)));
    EXPECT_TRUE(seen.CallbacksSet);
    EXPECT_EQ(seen.FirstCall, 1);
    EXPECT_EQ(seen.Reserved1, 0);
    EXPECT_TRUE(seen.Reserved2IsNull);
    EXPECT_STREQ(seen.Name, "Aldo the Bold");
    EXPECT_STREQ(seen.Player, "Mira");
    // 10 + 3 natural + 2 for Dexterity 14.
    EXPECT_EQ(seen.ArmourClass, 15);
    EXPECT_EQ(seen.InitiativeRoll, 17);
    EXPECT_EQ(seen.HitPoints, 21);
    EXPECT_EQ(seen.MaxHitPoints, 30);
    // The order is Strength, Dexterity, Constitution, Intelligence, Wisdom, Charisma, Fae.
    // FullCreature assigns Dexterity earlier than the rest, so do not take the order from there.
    EXPECT_EQ(std::vector<int>(seen.Abilities, seen.Abilities + 7), (std::vector<int>{16, 14, 12, 10, 8, 13, 5}));
    EXPECT_EQ(seen.Speed, 30);
    // The semicolon separates attacks, while the slash inside one attack reaches the plug-in as a
    // comma: "+6/+1" becomes "+6,+1".
    EXPECT_EQ(Texts(seen.Lists[kSheetAttacks]), (std::vector<std::string>{"Longsword +6,+1", "Dagger +4"}));
    EXPECT_EQ(Texts(seen.Lists[kSheetDamage]), (std::vector<std::string>{"1d8+3"}));
    // The whole skills text is one entry. Its comma does not split it into two.
    EXPECT_EQ(Texts(seen.Lists[kSheetSkills]), (std::vector<std::string>{"Climb 4, Swim 2"}));
    EXPECT_EQ(Texts(seen.Lists[kSheetFeats]), (std::vector<std::string>{"Power Attack"}));
    EXPECT_EQ(Texts(seen.Lists[kSheetCarriedItems]), (std::vector<std::string>{"Rope", "Torch"}));
    for (const TestSheetList& list : seen.Lists) {
        // A plug-in may walk either the array or the Next pointers, so both ways must give the
        // same number of entries and the chain must end at the last used one.
        EXPECT_EQ(list.ChainCount, list.ArrayCount);
        EXPECT_TRUE(list.LastNextIsNull);
        EXPECT_TRUE(list.ItemSizesRight);
    }
}

TEST_F(SheetPluginTest, OnlyTheFirstFrameAfterOpeningIsTheFirstCall) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    // Results are indexed by call. The first three stay at the zero left by the loader, which
    // keeps the sheet open, so the fourth frame is the one that closes it.
    block->Results[3] = SHEET_CLOSE;
    TLiveMobile* creature = FullCreature();
    OpenSheet(creature);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_FALSE(SheetOpen);
    // Closed: further frames do not call the plug-in.
    Frame();
    // Five frames have run but only four reached the plug-in. Opening again makes the sixth frame
    // call number 4, counted from 0, and its FirstCall is 1 again.
    ASSERT_EQ(block->Calls, 4);
    OpenSheet(creature);
    Frame();
    ASSERT_EQ(block->Calls, 5);
    const std::vector<int> firstCalls = {block->Seen[0].FirstCall, block->Seen[1].FirstCall, block->Seen[2].FirstCall,
                                         block->Seen[3].FirstCall, block->Seen[4].FirstCall};
    EXPECT_EQ(firstCalls, (std::vector<int>{1, 0, 0, 0, 1}));
}

TEST_F(SheetPluginTest, OpeningASheetWhileOneIsOpenDoesNothing) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    TLiveMobile* aldo = FullCreature();
    TLiveMobile* bren = NewCreature("Bren");
    OpenSheet(aldo);
    Frame();
    // Refused while Aldo's sheet is open. The refusal has to come before any work is done: Bren
    // gets no built-in window, the records keep Aldo's name, and FirstCall is not set again.
    OpenSheet(bren);
    Frame();
    EXPECT_EQ(SheetCreature(), aldo);
    EXPECT_STREQ(block->Seen[1].Name, "Aldo the Bold");
    EXPECT_EQ(block->Seen[1].FirstCall, 0);
    EXPECT_EQ(WindowOf(bren), nullptr);
}

TEST_F(SheetPluginTest, ThePluginsAnswerClosesTheSheetAndTwoWritesTheEditsBack) {
    struct Case {
        std::int32_t answer;
        bool staysOpen, written;
    };
    // Only SHEET_CLOSE_AND_APPLY writes back. The answers 7 and -1 stand for values with no
    // meaning of their own, and they close the sheet without writing, just as SHEET_CLOSE does.
    for (const Case& c : {Case{SHEET_KEEP_OPEN, true, false}, Case{SHEET_CLOSE, false, false},
                          Case{SHEET_CLOSE_AND_APPLY, false, true}, Case{7, false, false}, Case{-1, false, false}}) {
        SCOPED_TRACE("answer " + std::to_string(c.answer));
        // Loading again in each round empties the block, so the call count restarts and Results[0]
        // and EditOnCall 0 refer to this round's only frame.
        TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
        ASSERT_NE(block, nullptr);
        block->Results[0] = c.answer;
        block->EditOnCall = 0;
        std::snprintf(block->EditName, sizeof block->EditName, "%s", "Aldo Renamed");
        block->EditInitiativeRoll = 3;
        block->EditHitPoints = 25;
        block->EditMaxHitPoints = 40;
        // Each value differs from the one FullCreature gives the same ability, such as 18 for 16
        // and 7 for 13, so an ability that was not written back cannot pass unnoticed.
        const int abilities[7] = {18, 15, 14, 11, 9, 7, 6};
        std::copy(abilities, abilities + 7, block->EditAbilities);
        block->EditSpeed = 20;
        TLiveMobile* creature = FullCreature();
        OpenSheet(creature);
        // Dexterity counts towards this figure, and the written case changes it from 14 to 15.
        // Both must give the same bonus for the comparison below to hold, so keep that in mind
        // when changing the edited abilities.
        const int armourClass = creature->ArmourClass->GetArmourClass();
        Frame();
        EXPECT_EQ(SheetOpen != 0, c.staysOpen);
        if (c.written) {
            EXPECT_EQ(creature->Name, "Aldo Renamed");
            EXPECT_EQ(creature->InitiativeRoll, 3);
            EXPECT_EQ(creature->HitPoints, 25);
            EXPECT_EQ(creature->MaxHitPoints, 40);
            EXPECT_EQ((std::vector<int>{creature->Strength, creature->Dexterity, creature->Constitution,
                                        creature->Intelligence, creature->Wisdom, creature->Charisma, creature->Fae}),
                      std::vector<int>(abilities, abilities + 7));
            EXPECT_EQ(creature->Speed, 20);
        } else {
            EXPECT_EQ(creature->Name, "Aldo the Bold");
            EXPECT_EQ(creature->InitiativeRoll, 17);
            EXPECT_EQ(creature->HitPoints, 21);
            EXPECT_EQ(creature->MaxHitPoints, 30);
            EXPECT_EQ(creature->Strength, 16);
            EXPECT_EQ(creature->Speed, 30);
        }
        // Never written back: the player, the armour class, the lists.
        EXPECT_EQ(creature->OwnerPlayerName, "Mira");
        EXPECT_EQ(creature->ArmourClass->GetArmourClass(), armourClass);
        EXPECT_EQ(creature->Damage, "1d8+3");
        FinalizeSheetPlugin();
    }
}

TEST_F(SheetPluginTest, ANameWrittenWithoutItsEndIsReadBackToTheBuffersCapacity) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    block->Results[0] = SHEET_CLOSE_AND_APPLY;
    block->EditOnCall = 0;
    block->EditNameUnterminated = 1;
    TLiveMobile* creature = FullCreature();
    OpenSheet(creature);
    Frame();
    // One place of the buffer is kept for the closing zero, hence the capacity less one.
    EXPECT_EQ(creature->Name, std::string(SHEET_NAME_CAPACITY - 1, 'E'));
}

TEST_F(SheetPluginTest, TextsAreTrimmedAndCutToTheirBuffersAndBlankOnesLeftOut) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    TLiveMobile* creature = NewCreature(std::string(2000, 'n'));
    creature->OwnerPlayerName = std::string(1500, 'p');
    // Trimming has to come before cutting. In the other order the two leading spaces would take up
    // two places, and two fewer letters than expected below would arrive.
    creature->Damage = "  " + std::string(600, 'd') + "  ";
    // Empty skills and feats, blank item names.
    Carry(creature, "   ");
    // A tab counts as blank, like a space, and is trimmed from the front.
    Carry(creature, "\tLantern ");
    OpenSheet(creature);
    Frame();
    ASSERT_EQ(block->Calls, 1);
    const TestSheetCall& seen = block->Seen[0];
    EXPECT_EQ(std::string(seen.Name), std::string(SHEET_NAME_CAPACITY - 1, 'n'));
    EXPECT_EQ(std::string(seen.Player), std::string(SHEET_NAME_CAPACITY - 1, 'p'));
    EXPECT_EQ(Texts(seen.Lists[kSheetDamage]),
              (std::vector<std::string>{std::string(SHEET_ITEM_TEXT_CAPACITY - 1, 'd')}));
    EXPECT_EQ(seen.Lists[kSheetSkills].ArrayCount, 0);
    EXPECT_EQ(seen.Lists[kSheetFeats].ArrayCount, 0);
    EXPECT_EQ(seen.Lists[kSheetAttacks].ArrayCount, 0);
    // The blank item takes no place, so the creature's second item is entry 0. An entry's position
    // in the list is therefore not the item's position on the creature.
    EXPECT_EQ(Texts(seen.Lists[kSheetCarriedItems]), (std::vector<std::string>{"Lantern"}));
}

TEST_F(SheetPluginTest, AListPassesAtMostFiftyEntries) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    TLiveMobile* creature = NewCreature("Hydra");
    std::string attacks;
    // Gives "Bite0 +0;Bite1 +1" and so on up to "Bite59 +59". The separator goes before every
    // attack except the first, so no empty attack is left at either end.
    for (int i = 0; i < 60; ++i) attacks += (i ? ";" : "") + ("Bite" + std::to_string(i) + " +" + std::to_string(i));
    creature->Attacks->SetAttacksText(attacks);
    // Makes sure that the creature really holds all 60, so that the limit seen below comes from
    // filling the list and not from reading the attacks text.
    ASSERT_EQ(creature->Attacks->Count(), 60);
    OpenSheet(creature);
    Frame();
    const TestSheetList& list = block->Seen[0].Lists[kSheetAttacks];
    EXPECT_EQ(list.ArrayCount, SHEET_LIST_ENTRIES);
    // The chain has to be cut at the limit as well as the array, or a plug-in following Next would
    // run on past the fiftieth entry. The first fifty are kept, Bite0 to Bite49, and the last ten
    // are dropped.
    EXPECT_EQ(list.ChainCount, SHEET_LIST_ENTRIES);
    EXPECT_TRUE(list.LastNextIsNull);
    EXPECT_STREQ(list.Texts[0], "Bite0 +0");
    EXPECT_STREQ(list.Texts[49], "Bite49 +49");
}

TEST_F(SheetPluginTest, ASecondSheetReusesTheListsWithoutLeftoversOfTheFirst) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    // Closes Aldo's sheet on its first frame; otherwise opening Bren's would be refused and the
    // second call would still show Aldo.
    block->Results[0] = SHEET_CLOSE;
    TLiveMobile* aldo = FullCreature();
    TLiveMobile* bren = NewCreature("Bren");
    bren->Attacks->SetAttacksText("Club +1");
    bren->Damage = "1d6";
    Carry(bren, "Cup");
    OpenSheet(aldo);
    Frame();
    OpenSheet(bren);
    Frame();
    ASSERT_EQ(block->Calls, 2);
    // Aldo filled two attacks and two carried items where Bren has one of each, and skills where
    // Bren has none. A list that was not cleared would show "Dagger +4" or "Torch" behind Bren's
    // entry.
    const TestSheetCall& seen = block->Seen[1];
    EXPECT_STREQ(seen.Name, "Bren");
    EXPECT_STREQ(seen.Player, "");
    EXPECT_EQ(Texts(seen.Lists[kSheetAttacks]), (std::vector<std::string>{"Club +1"}));
    EXPECT_EQ(Texts(seen.Lists[kSheetDamage]), (std::vector<std::string>{"1d6"}));
    EXPECT_EQ(seen.Lists[kSheetSkills].ArrayCount, 0);
    EXPECT_EQ(Texts(seen.Lists[kSheetCarriedItems]), (std::vector<std::string>{"Cup"}));
    // The array could be right while the reused item still pointed to the one behind it, so the
    // chain is counted too.
    EXPECT_EQ(seen.Lists[kSheetCarriedItems].ChainCount, 1);
}

TEST_F(SheetPluginTest, ACreatureFreedWhileItsSheetIsOpenIsNotWrittenBack) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    // Both the edit and the closing answer belong to the second call, so the sheet outlasts the
    // first frame and the creature can be freed in between.
    block->Results[1] = SHEET_CLOSE_AND_APPLY;
    block->EditOnCall = 1;
    TLiveMobile* creature = FullCreature();
    OpenSheet(creature);
    Frame();
    map->FreeThing(creature);
    // Freeing the creature makes the unit forget it at once while the sheet stays open. The
    // pointer held by this test is dead from here on and must not be read.
    EXPECT_EQ(SheetCreature(), nullptr);
    // The plug-in still draws from the copied records, then closes.
    Frame();
    // The plug-in asks for its edits to be applied, but there is no creature left to take them:
    // the sheet closes and nothing is written.
    EXPECT_FALSE(SheetOpen);
    EXPECT_STREQ(block->Seen[1].Name, "Aldo the Bold");
}

// ============================================================================
// Input entries
// ============================================================================

TEST_F(SheetPluginTest, TheInputSlotsHandTheMessagesValuesToThePlugin) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(SheetMouseEventProc && SheetKeyEventProc);
    constexpr std::uint32_t kLeftButtonDown = 0x0201;
    constexpr std::uint32_t kMouseMove = 0x0200;
    // No sheet is open here and the values still arrive. The slots pass on whatever they get;
    // holding input back until a sheet is open is left to the field window that calls them. The
    // position packs y 20 in the high half and x 10 in the low half, which makes 1310730.
    SheetMouseEventProc(kLeftButtonDown, 1, (20 << 16) | 10);
    SheetMouseEventProc(kMouseMove, 0, -1);
    SheetKeyEventProc(27);
    SheetKeyEventProc('a');
    ASSERT_EQ(block->MouseEvents, 2);
    EXPECT_EQ(block->Mouse[0].Message, kLeftButtonDown);
    EXPECT_EQ(block->Mouse[0].WParam, 1u);
    EXPECT_EQ(block->Mouse[0].LParam, static_cast<std::uint32_t>((20 << 16) | 10));
    EXPECT_EQ(block->Mouse[1].Message, kMouseMove);
    // The -1 must arrive with all 32 bits set. A conversion through 16 bits would lose the high
    // half, which carries y.
    EXPECT_EQ(block->Mouse[1].LParam, 0xFFFFFFFFu);
    ASSERT_EQ(block->KeyEvents, 2);
    EXPECT_EQ(block->Keys[0], 27u);
    EXPECT_EQ(block->Keys[1], static_cast<std::uint32_t>('a'));
}

// ============================================================================
// TzvcListClass
// ============================================================================

TEST(TzvcListClass, GrowsByTenWhenTheFreeItemIsTheLast) {
    TzvcListClass list;
    EXPECT_EQ(list.Count(), 10);
    struct Step {
        int adds, used, count;
    };
    int added = 0;
    // The list begins with ten items and grows as soon as the last of them is used: nine texts
    // leave the count at 10, the tenth makes it 20, and the twentieth makes it 30. One free item
    // is thus ready after each of these steps.
    for (const Step& s : {Step{9, 9, 10}, Step{1, 10, 20}, Step{9, 19, 20}, Step{1, 20, 30}}) {
        for (int i = 0; i < s.adds; ++i) list.AddText("item " + std::to_string(added++));
        EXPECT_EQ(list.UsedCount(), s.used);
        EXPECT_EQ(list.Count(), s.count);
    }
    // Every item is chained behind the one before it, each with its own
    // buffer.
    for (int i = 0; i + 1 < list.Count(); ++i) {
        // Runs over the unused items as well, since the items added by growing have to be linked
        // to the older ones before they are filled.
        EXPECT_EQ(list.Item(i)->Next, list.Item(i + 1));
        EXPECT_EQ(list.Item(i)->Size, static_cast<std::int32_t>(sizeof(SheetListItem)));
        EXPECT_EQ(list.Item(i)->Capacity, SHEET_ITEM_TEXT_CAPACITY);
    }
    EXPECT_EQ(list.Item(list.Count() - 1)->Next, nullptr);
    // An index outside the list answers null on either side, so callers need no range test of
    // their own.
    EXPECT_EQ(list.Item(-1), nullptr);
    EXPECT_EQ(list.Item(list.Count()), nullptr);
}

TEST(TzvcListClass, TheArrayListsTheUsedItemsAndClearingKeepsThemForReuse) {
    TzvcListClass list;
    // Longer than the text that will later reuse this item, so that remains of it could be
    // noticed.
    list.AddText("a much longer first text");
    list.AddText("second");
    list.AddText("   ");
    list.AddText("");
    list.BuildArray();
    // Fetched once and used until the end of the test: clearing and building again must work in
    // the same array, because the pointer is not asked for anew.
    SheetList array = list.Array();
    ASSERT_NE(array[0], nullptr);
    EXPECT_STREQ(array[0]->Text, "a much longer first text");
    EXPECT_STREQ(array[1]->Text, "second");
    EXPECT_EQ(array[0]->Next, array[1]);
    // The items are chained through all ten while unused, so building the array has to end the
    // chain at the last used one.
    EXPECT_EQ(array[1]->Next, nullptr);
    // The blank and the empty text took no item, so the closing null follows directly after the
    // second entry.
    EXPECT_EQ(array[2], nullptr);

    list.ClearArray();
    EXPECT_EQ(array[0], nullptr);
    EXPECT_EQ(list.UsedCount(), 0);
    EXPECT_EQ(list.Count(), 10);
    list.AddText("short");
    list.BuildArray();
    // The reused buffer holds the new text alone.
    EXPECT_STREQ(array[0]->Text, "short");
    // Compares the bytes after the closing zero, which the string comparison above cannot see. If
    // only "short" and its zero were copied, the seventh and eighth bytes would still be the space
    // and the l of "much longer".
    EXPECT_EQ(std::string(array[0]->Text, 8), std::string("short\0\0\0", 8));
    EXPECT_EQ(array[0]->Next, nullptr);
}

TEST(TzvcListClass, KeepsNoMoreThanTheArrayHolds) {
    TzvcListClass list;
    for (int i = 0; i < 500; ++i) list.AddText("line " + std::to_string(i));
    EXPECT_EQ(list.UsedCount(), SHEET_LIST_ENTRIES);
    // Filling the fiftieth item adds ten more, which gives 60. The texts after that are dropped
    // without growing the list, so 500 of them cost no extra memory.
    EXPECT_LE(list.Count(), SHEET_LIST_ENTRIES + 10);
    list.BuildArray();
    EXPECT_EQ(list.Array()[SHEET_LIST_ENTRIES - 1]->Next, nullptr);
    EXPECT_STREQ(list.Array()[SHEET_LIST_ENTRIES - 1]->Text, "line 49");
}

}  // namespace
}  // namespace zarvo::testing
