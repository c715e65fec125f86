// The in-view menus: rows stacked downward, widths from the view's size,
// clicks that run handlers and post commands to the main window, menus
// hidden by a selection change, the submenu close timer, and the verb list
// filled from the first selected thing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/tests/menus_fixture.h"
#include "client/world/interactive_items.h"
#include "client/world/root.h"

namespace zarvo::testing {
namespace {

class MenusUnitTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        map = NewMenuMap();
        menu = NewPanel<TZMenu>(map);
    }
    TZMenuItem* Row(const char* text, std::function<void(TZMenuItem*)> onClick = nullptr) {
        return AddMenuItem(map, menu, text, std::move(onClick));
    }

    TWorld* map = nullptr;
    TZMenu* menu = nullptr;
};

// ============================================================================
// Layout
// ============================================================================

TEST_F(MenusUnitTest, RowsStackDownwardFromTheTopAndTheMenuIsHiddenAtFirst) {
    EXPECT_EQ(menu->Visible, 0);
    EXPECT_EQ(map->IndexOfThing(menu) >= 0, true);
    TZMenuItem* first = Row("One");
    TZMenuItem* second = Row("Two");
    TZMenuItem* third = Row("Three");
    EXPECT_FLOAT_EQ(first->Position.y, -0.05f);
    EXPECT_FLOAT_EQ(second->Position.y, -0.10f);
    EXPECT_FLOAT_EQ(third->Position.y, -0.15f);
    EXPECT_EQ(menu->ChildCount, 3);
    EXPECT_EQ(RowTexts(*menu), (std::vector<std::string>{"One", "Two", "Three"}));
    // Each row is a thing of the map after its menu.
    for (TZMenuItem* row : {first, second, third}) EXPECT_GT(map->IndexOfThing(row), map->IndexOfThing(menu));
}

TEST_F(MenusUnitTest, TheMenuIsAsWideAsItsWidestRowAtTwelvePixelsACharacter) {
    struct Case {
        std::int32_t viewWidth;
        const char* widest;
        float width;
    };
    for (auto [viewWidth, widest, width] :
         {Case{600, "0123456789", 0.4f}, {640, "Clear Activity", 14 * 12 / 320.0f}, {1200, "abc", 3 * 12 / 600.0f}}) {
        menu->ClearChildren();
        ViewportWidth = viewWidth;
        Row("ab");
        TZMenuItem* wide = Row(widest);
        Row("");
        menu->LayOut();
        EXPECT_FLOAT_EQ(wide->ViewWidth, width) << viewWidth;
        EXPECT_FLOAT_EQ(wide->ViewHeight, 0.05f);
        EXPECT_FLOAT_EQ(menu->ViewWidth, width) << viewWidth << " " << widest;
    }
}

TEST_F(MenusUnitTest, ANarrowerViewNarrowsTheMenuAgainAndAViewWithoutWidthKeepsTheSizes) {
    TZMenuItem* row = Row("0123456789");
    ViewportWidth = 600;
    menu->LayOut();
    ASSERT_FLOAT_EQ(menu->ViewWidth, 0.4f);
    ViewportWidth = 1200;
    menu->LayOut();
    EXPECT_FLOAT_EQ(menu->ViewWidth, 0.2f);

    // No width yet: the menu starts from 0 and the row keeps its size.
    ViewportWidth = 0;
    menu->LayOut();
    EXPECT_FLOAT_EQ(row->ViewWidth, 0.2f);
    EXPECT_FLOAT_EQ(menu->ViewWidth, 0.2f);
}

// ============================================================================
// Clicks
// ============================================================================

TEST_F(MenusUnitTest, AClickRunsTheHandlerPostsTheCodeAndHidesTheMenu) {
    std::atomic<QWidget*> noWindow{nullptr};
    struct Case {
        const char* name;
        bool handler;
        std::atomic<QWidget*>* target;
        std::uintptr_t code;
        std::vector<std::uintptr_t> posted;
    };
    const std::vector<Case> cases = {
        {"handler and post", true, &MainWindowHandle, 10, {10}},
        {"post only", false, &MainWindowHandle, 15, {15}},
        {"handler only", true, nullptr, 10, {}},
        {"neither", false, nullptr, 0, {}},
        {"target without window", false, &noWindow, 10, {}},
        {"code 0", false, &MainWindowHandle, 0, {}},
    };
    for (const Case& c : cases) {
        mainWindow.Codes.clear();
        int runs = 0;
        TZMenuItem* row = Row("Row");
        if (c.handler)
            row->OnClick = [&runs, row](TZMenuItem* clicked) {
                EXPECT_EQ(clicked, row);
                ++runs;
            };
        row->PostTarget = c.target;
        row->PostCode = c.code;
        menu->SetVisible(1);
        row->Click();
        EXPECT_EQ(runs, c.handler ? 1 : 0) << c.name;
        EXPECT_EQ(Posted(), c.posted) << c.name;
        EXPECT_EQ(menu->Visible, 0) << c.name;
    }
}

TEST_F(MenusUnitTest, AClickOfAMenuRowThroughTheMapRunsItOnce) {
    int runs = 0;
    TZMenuItem* row = Row("Row", [&runs](TZMenuItem*) { ++runs; });
    menu->SetVisible(1);
    row->Hovered = 1;
    map->HandleClick();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(menu->Visible, 0);
}

TEST_F(MenusUnitTest, ASelectionChangeHidesTheMenuAndItsOpenSubmenus) {
    auto* submenu = NewPanel<TZMenu>(map);
    TZMenuItem* row = Row("Control");
    row->Submenu = submenu;
    menu->SetVisible(1);
    submenu->SetVisible(1);
    auto* creature = Creature(map);
    SelectOnly(map, {creature});
    EXPECT_EQ(menu->Visible, 0);
    EXPECT_EQ(submenu->Visible, 0);

    // Hiding the menu alone takes its submenus with it: their timers run
    // only while the rows are drawn.
    menu->SetVisible(1);
    submenu->SetVisible(1);
    menu->SetVisible(0);
    EXPECT_EQ(submenu->Visible, 0);
}

// ============================================================================
// Submenu timer
// ============================================================================

class SubmenuTimerTest : public MenusUnitTest {
protected:
    void SetUp() override {
        MenusUnitTest::SetUp();
        submenu = NewPanel<TZMenu>(map);
        AddMenuItem(map, submenu, "Inner");
        opener = Row("Activate");
        opener->Submenu = submenu;
        other = Row("Other");
        menu->SetVisible(1);
        submenu->SetVisible(1);
    }
    // One drawn frame: the pointer rests on these rows (or nothing), and
    // the map notes whether a menu row is under it, as its render does.
    void Frame(std::initializer_list<Thing*> hovered) {
        map->ClearHighlights();
        map->PointerOverMenu = 0;
        for (Thing* thing : hovered) {
            thing->Hovered = 1;
            if (std::string(thing->ClassName()) == "TZMenuItem") map->PointerOverMenu = 1;
        }
        opener->RunSubmenuTimer();
    }
    // Frames until the submenu is hidden (at most limit).
    int FramesUntilClosed(std::initializer_list<Thing*> hovered, int limit = 50) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame(hovered);
            if (!submenu->Visible) return frame;
        }
        return -1;
    }

    TZMenu* submenu = nullptr;
    TZMenuItem* opener = nullptr;
    TZMenuItem* other = nullptr;
};

TEST_F(SubmenuTimerTest, TheSubmenuStaysOpenWhileItsRowOrTheSubmenuIsHovered) {
    for (int frame = 0; frame < 100; ++frame) Frame({opener});
    EXPECT_EQ(submenu->Visible, 1);
    for (int frame = 0; frame < 100; ++frame) Frame({submenu, submenu->FirstChild});
    EXPECT_EQ(submenu->Visible, 1);
    EXPECT_EQ(opener->CloseCountdown, kSubmenuCloseFrames);
}

TEST_F(SubmenuTimerTest, TheSubmenuClosesSoonOnAnotherRowAndLaterAwayFromTheMenus) {
    Frame({opener});
    // Another row: 5 frames to go after the first, then closed.
    EXPECT_EQ(FramesUntilClosed({other}), 7);

    submenu->SetVisible(1);
    Frame({opener});
    // Nowhere near a menu: 20 frames to go, then closed.
    EXPECT_EQ(FramesUntilClosed({}), 21);

    // Leaving the submenu for another row after a while away from it.
    submenu->SetVisible(1);
    Frame({opener});
    for (int frame = 0; frame < 10; ++frame) Frame({});
    EXPECT_EQ(FramesUntilClosed({other}), 7);
}

// ============================================================================
// Verb list
// ============================================================================

class VerbListTest : public MenusUnitTest {
protected:
    void SetUp() override {
        MenusUnitTest::SetUp();
        item = NewPanel<TActivateVerbMenuItem>(map);
        item->Text = "Activate";
        AddPanelChild(map, menu, item);
        verbs = item->VerbMenu();
        ASSERT_NE(verbs, nullptr);
    }
    TActivateVerbMenuItem* item = nullptr;
    TVerbListMenu* verbs = nullptr;
};

TEST_F(VerbListTest, WithNothingSelectedTheListReadsNoneWithTenRowsOfBackground) {
    EXPECT_EQ(map->IndexOfThing(verbs) >= 0, true);
    EXPECT_EQ(verbs->Visible, 0);
    verbs->SetVisible(1);
    EXPECT_EQ(RowTexts(*verbs), std::vector<std::string>{"(None)"});
    EXPECT_FALSE(verbs->Rows[0]->OnClick);
    EXPECT_EQ(verbs->ChildCount, TVerbListMenu::kRowCount);
    // A click on "(None)" only hides the list.
    verbs->Rows[0]->Click();
    EXPECT_EQ(verbs->Visible, 0);
    EXPECT_EQ(gateway.CountOf("SendVerb"), 0);
}

TEST_F(VerbListTest, TheFirstSelectedThingsFirstTenVerbsBecomeTheRows) {
    auto* first = Creature(map, 1, 1);
    auto* second = Creature(map, 2, 2);
    GiveVerbs(first, {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10", "A11", "A12"});
    GiveVerbs(second, {"Go"});
    SelectOnly(map, {first, second});
    verbs->SetVisible(1);
    EXPECT_EQ(RowTexts(*verbs),
              (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"}));
    EXPECT_EQ(verbs->ChildCount, TVerbListMenu::kRowCount);
    // The width follows the widest verb.
    EXPECT_FLOAT_EQ(verbs->ViewWidth, 3 * 12 / 320.0f);

    // A selection of a thing with fewer verbs: fewer rows chained, the
    // menu narrower. The Activate row refreshes the list on the change.
    SelectOnly(map, {second});
    EXPECT_EQ(RowTexts(*verbs), std::vector<std::string>{"Go"});
    EXPECT_FLOAT_EQ(verbs->ViewWidth, 2 * 12 / 320.0f);
    // A new layout of the view (every thing of the map) widens it for the
    // shown row only.
    verbs->UpdateLayout();
    for (TZMenuItem* row : verbs->Rows) row->UpdateLayout();
    EXPECT_FLOAT_EQ(verbs->ViewWidth, 2 * 12 / 320.0f);

    // A thing without verbs.
    auto* plain = Creature(map, 3, 3);
    SelectOnly(map, {plain});
    EXPECT_EQ(RowTexts(*verbs), std::vector<std::string>{"(None)"});
}

TEST_F(VerbListTest, AVerbRowRunsTheVerbOfThatNameOnEverySelectedThingThatHasIt) {
    auto* a = Creature(map, 1, 1);
    auto* b = Creature(map, 2, 2);
    auto* c = Creature(map, 3, 3);
    auto* unselected = Creature(map, 4, 4);
    auto aVerbs = GiveVerbs(a, {"Open", "Lock"});
    auto bVerbs = GiveVerbs(b, {"Lock", "OPEN"});
    GiveVerbs(c, {"Close"});
    auto unselectedVerbs = GiveVerbs(unselected, {"Open"});
    SelectOnly(map, {a, b, c});
    verbs->SetVisible(1);
    ASSERT_EQ(verbs->Rows[0]->Text, "Open");
    verbs->Rows[0]->Click();

    EXPECT_EQ(aVerbs[0]->Ran, std::vector<Thing*>{a});
    EXPECT_TRUE(aVerbs[1]->Ran.empty());
    EXPECT_EQ(bVerbs[1]->Ran, std::vector<Thing*>{b});
    EXPECT_TRUE(bVerbs[0]->Ran.empty());
    EXPECT_TRUE(unselectedVerbs[0]->Ran.empty());
    // The others hear of each verb that ran, in selection order.
    auto sent = gateway.CallsOf("SendVerb");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Subject, a);
    EXPECT_EQ(sent[0].Text, "Open");
    EXPECT_EQ(sent[1].Subject, b);
    EXPECT_EQ(sent[1].Text, "OPEN");
    EXPECT_EQ(verbs->Visible, 0);
}

TEST_F(VerbListTest, TheVerbsOfAChestOpenAndCloseIt) {
    auto* chest = Add<TChest>(map);
    auto* other = Add<TChest>(map);
    SelectOnly(map, {chest, other});
    verbs->SetVisible(1);
    ASSERT_EQ(RowTexts(*verbs), std::vector<std::string>{"Open"});
    verbs->Rows[0]->Click();
    EXPECT_EQ(chest->IsOpen, 1);
    EXPECT_EQ(other->IsOpen, 1);
    // Opened, the chest offers "Close" the next time the list is shown.
    verbs->SetVisible(1);
    EXPECT_EQ(RowTexts(*verbs), std::vector<std::string>{"Close"});
    verbs->Rows[0]->Click();
    EXPECT_EQ(chest->IsOpen, 0);
}

TEST_F(VerbListTest, AVerbThatFreesALaterSelectedThingDoesNotReachIt) {
    // The first thing's verb frees the second (as a host message could
    // meanwhile); under the sanitizer a use of the freed thing fails.
    struct TFreeingVerb : TBaseVerb {
        TWorld* Map = nullptr;
        Thing* Victim = nullptr;
        void Execute(Thing*) override { Map->FreeThing(Victim); }
    };
    auto* a = Creature(map, 1, 1);
    auto* b = Creature(map, 2, 2);
    auto freeing = std::make_unique<TFreeingVerb>();
    freeing->Caption = "Vanish";
    freeing->Map = map;
    freeing->Victim = b;
    GiveVerbs(a, {});
    a->Verbs->Add(std::move(freeing));
    GiveVerbs(b, {"Vanish"});
    SelectOnly(map, {a, b});
    ExecuteVerbOnSelection(map, "VANISH");
    EXPECT_EQ(map->SelectedCount, 1);
    EXPECT_EQ(map->SelectedList.Get(0), a);
}

}  // namespace
}  // namespace zarvo::testing
