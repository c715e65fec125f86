// The portrait list: entries and their reused portraits, the initiative
// order of a rebuild, the scroll buttons from 14 entries on, scrolling by
// hovering and by clicks, selection and camera following from a portrait,
// and creatures freed while listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/tests/menus_fixture.h"
#include "client/world/root.h"
#include "client/world/scene_bases.h"

namespace zarvo::testing {
namespace {

// Checks the portrait column of a map against creatures whose initiative and Dexterity the tests
// choose. Each test starts on a new menu map. Combatant puts a creature into that map only;
// AddThing then lists it and leaves its portrait in the creature's ListEntry, and Rebuild sorts
// the chain that Column reads back. Scrolling is driven by clicks and direct ticks of the list, or
// by hover flags and steps of the map. The portraits belong to the map as well as to the list's
// chain, so several tests look at both places.
class PortraitListTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        map = NewMenuMap();
        list = PortraitListOf(map);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use the list
        // without checking it again.
        ASSERT_NE(list, nullptr);
    }
    // A creature with an initiative total and Dexterity.
    TLiveMobile* Combatant(const std::string& name, std::int32_t total, std::int32_t dexterity = 10) {
        auto* creature = Creature(map);
        creature->Name = name;
        creature->InitiativeTotal = total;
        creature->Dexterity = dexterity;
        return creature;
    }
    // The names of the chained portraits' creatures, in chain order.
    std::vector<std::string> Column() {
        std::vector<std::string> names;
        // A child that is no portrait, or a portrait that has lost its creature, gives "?" and not
        // a gap, so a left-over in the chain fails the comparison of names.
        list->ForEachChild([&names](TBasePanel* child) {
            auto* portrait = dynamic_cast<TPortraitPanel*>(child);
            names.push_back(portrait && portrait->Creature ? portrait->Creature->Name : "?");
        });
        return names;
    }
    // Counts by the map's slots and not by the list's chain, so a portrait that was unchained but
    // kept still counts, and one made anew where the old one should be reused raises the number.
    int PortraitsInMap() const {
        int count = 0;
        for (Thing* thing : map->ActiveSlots())
            if (dynamic_cast<TPortraitPanel*>(thing)) ++count;
        return count;
    }

    TWorld* map = nullptr;
    TMainList* list = nullptr;
};

// ============================================================================
// The unit
// ============================================================================

TEST_F(PortraitListTest, EveryMapButTheDefaultWorldGetsAListWithHiddenScrollButtons) {
    // The default world is the one map without a list, so code that reaches PortraitList through a
    // world has to expect null there.
    EXPECT_EQ(Root->DefaultWorld->PortraitList, nullptr);
    // The dispatcher reaches the list through its base.
    EXPECT_EQ(dynamic_cast<TBasePortraitList*>(map->PortraitList), static_cast<TBasePortraitList*>(list));
    EXPECT_EQ(list->Visible, 1);
    EXPECT_FLOAT_EQ(list->Position.x, -0.95f);
    EXPECT_FLOAT_EQ(list->Position.y, 0.8f);
    EXPECT_FLOAT_EQ(list->ViewHeight, 0.2f);
    struct Case {
        TListScrollButton* button;
        const char* name;
        float y;
        const char* caption;
        bool up;
    };
    // Both buttons start hidden because the new list has no entries. They share the list's x of
    // -0.95 and stand near the top and bottom edges of the view, at 0.965 and -0.996.
    for (auto [button, name, y, caption, up] : {Case{list->UpButton, "UpScrollBtn", 0.965f, "Scroll Up", true},
                                                {list->DownButton, "DownScrollBtn", -0.996f, "Scroll Down", false}}) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->ButtonName, name);
        EXPECT_EQ(button->Caption, caption);
        EXPECT_EQ(button->IsUpButton(), up);
        EXPECT_FLOAT_EQ(button->Position.x, -0.95f);
        EXPECT_FLOAT_EQ(button->Position.y, y);
        EXPECT_EQ(button->Visible, 0);
        EXPECT_GE(map->IndexOfThing(button), 0);
        // Not a child of the list: the scrolling does not move it.
        EXPECT_EQ(button->ParentPanel, nullptr);
        EXPECT_FLOAT_EQ(button->ViewHeight, 0.0375f);
        // 0.15 of the 480-pixel height, in units of the 640-pixel width.
        EXPECT_FLOAT_EQ(button->ViewWidth, 480 * 0.15f / 640);
    }
}

TEST_F(PortraitListTest, PortraitsAreSquareInPixelsAsTheViewChanges) {
    TLiveMobile* creature = Combatant("Ava", 10);
    list->AddThing(creature);
    auto* portrait = dynamic_cast<TPortraitPanel*>(creature->ListEntry);
    ASSERT_NE(portrait, nullptr);
    EXPECT_FLOAT_EQ(portrait->ViewHeight, 0.15f);
    EXPECT_FLOAT_EQ(portrait->ViewWidth, 480 * 0.15f / 640);
    // The width follows from 500 * 0.15 / 1000 = 0.075, against 480 * 0.15 / 640 = 0.1125 before.
    // The height stays 0.15, so only the width has to be worked out again when the view changes.
    ViewportWidth = 1000;
    ViewportHeight = 500;
    portrait->UpdateLayout();
    list->UpButton->UpdateLayout();
    EXPECT_FLOAT_EQ(portrait->ViewWidth, 0.075f);
    EXPECT_FLOAT_EQ(list->UpButton->ViewWidth, 0.075f);
    // A view without width keeps the last width.
    ViewportWidth = 0;
    // The height is still 500 here, so working the width out again would divide 75 by zero; the
    // 0.075 of the last layout has to stay.
    portrait->UpdateLayout();
    EXPECT_FLOAT_EQ(portrait->ViewWidth, 0.075f);
}

// ============================================================================
// Entries and order
// ============================================================================

TEST_F(PortraitListTest, AddingACreatureTwiceKeepsOneEntryAndOnePortrait) {
    TLiveMobile* creature = Combatant("Ava", 10);
    list->AddThing(creature);
    list->AddThing(creature);
    // Null must leave neither an entry nor a portrait, which the counts of one below show.
    list->AddThing(nullptr);
    EXPECT_EQ(list->EntriesInOrder(), std::vector<Thing*>{creature});
    EXPECT_EQ(list->ChildCount, 1);
    EXPECT_EQ(PortraitsInMap(), 1);
    auto* portrait = dynamic_cast<TPortraitPanel*>(creature->ListEntry);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->Creature, creature);
    EXPECT_TRUE(list->IsDirectChild(portrait));
    EXPECT_GE(map->IndexOfThing(portrait), 0);
}

// Nimble and Clumsy share the total 12, so Dexterity decides between them and 8 comes before 16.
// The creatures are added in another order than the expected one, so a rebuild that kept the order
// of adding would fail.
TEST_F(PortraitListTest, ARebuildOrdersByInitiativeThenDexterityBothAscending) {
    TLiveMobile* late = Combatant("Late", 20, 10);
    TLiveMobile* nimble = Combatant("Nimble", 12, 16);
    TLiveMobile* clumsy = Combatant("Clumsy", 12, 8);
    TLiveMobile* first = Combatant("First", 3, 10);
    for (Thing* creature : {late, nimble, clumsy, first}) list->AddThing(creature);
    list->Rebuild();
    EXPECT_EQ(Column(), (std::vector<std::string>{"First", "Clumsy", "Nimble", "Late"}));
    int row = 0;
    list->ForEachChild([&row](TBasePanel* portrait) {
        EXPECT_FLOAT_EQ(portrait->Position.x, 0.0f);
        // One row is as high as a portrait: the rows stand at 0, -0.15, -0.30 and -0.45. These
        // places count from the list, which itself stands at x -0.95 and y 0.8.
        EXPECT_FLOAT_EQ(portrait->Position.y, -0.15f * static_cast<float>(row));
        ++row;
    });
    EXPECT_EQ(list->ChildCount, 4);

    // New totals from the host: the next rebuild follows them.
    late->InitiativeTotal = 1;
    list->Rebuild();
    EXPECT_EQ(Column(), (std::vector<std::string>{"Late", "First", "Clumsy", "Nimble"}));
    EXPECT_EQ(list->ChildCount, 4);
    // Two rebuilds have run by now, and four portraits in the map show that the second made no new
    // ones.
    EXPECT_EQ(PortraitsInMap(), 4);
}

TEST_F(PortraitListTest, ClearingForgetsTheEntriesAndReaddingReusesThePortraits) {
    TLiveMobile* a = Combatant("A", 5);
    TLiveMobile* b = Combatant("B", 7);
    list->AddThing(a);
    list->AddThing(b);
    list->Rebuild();
    // Kept before the clearing, so that the end of the test can tell the same portrait from a new
    // one that merely looks alike.
    Thing* portraitA = a->ListEntry;
    list->ClearChildren();
    EXPECT_TRUE(list->EntriesInOrder().empty());
    EXPECT_EQ(list->FirstChild, nullptr);
    // Clearing takes the portrait out of the chain but not out of the map, and that is what lets a
    // later AddThing find it again.
    EXPECT_EQ(map->IndexOfThing(portraitA) >= 0, true);

    // The order message lists only b now.
    list->AddThing(b);
    list->Rebuild();
    EXPECT_EQ(Column(), std::vector<std::string>{"B"});
    EXPECT_EQ(list->ChildCount, 1);
    list->AddThing(a);
    list->Rebuild();
    EXPECT_EQ(Column(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(a->ListEntry, portraitA);
    EXPECT_EQ(PortraitsInMap(), 2);
}

TEST_F(PortraitListTest, TheScrollButtonsShowFromFourteenEntries) {
    struct Case {
        int entries;
        bool shown;
    };
    // The counts go down again after 20, so the buttons have to hide as well as show. The
    // creatures of earlier rounds stay in the map without being listed, and the ChildCount check
    // proves that they do not come back into the column.
    for (auto [entries, shown] : {Case{1, false}, {13, false}, {14, true}, {20, true}, {0, false}, {13, false}}) {
        list->ClearChildren();
        for (int i = 0; i < entries; ++i) list->AddThing(Combatant("C" + std::to_string(i), i));
        list->Rebuild();
        EXPECT_EQ(list->UpButton->Visible, shown ? 1 : 0) << entries;
        EXPECT_EQ(list->DownButton->Visible, shown ? 1 : 0) << entries;
        EXPECT_EQ(list->ChildCount, entries);
    }
}

TEST_F(PortraitListTest, AFreedCreatureLeavesTheListAndItsPortraitTheColumn) {
    TLiveMobile* a = Combatant("A", 5);
    TLiveMobile* b = Combatant("B", 7);
    TLiveMobile* c = Combatant("C", 9);
    for (Thing* creature : {a, b, c}) list->AddThing(creature);
    list->Rebuild();
    // The portrait is fetched first because b may not be read once it is freed. The portrait
    // outlives its creature.
    auto* portraitB = dynamic_cast<TPortraitPanel*>(b->ListEntry);
    map->FreeThing(b);
    // No rebuild has run since the freeing, so the entry and the chained portrait have to go as
    // part of FreeThing itself.
    EXPECT_EQ(list->EntriesInOrder(), (std::vector<Thing*>{a, c}));
    EXPECT_EQ(Column(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(portraitB->Creature, nullptr);
    // A click on the left-over portrait selects nothing.
    portraitB->Click();
    EXPECT_EQ(map->SelectedCount, 0);
    // A rebuild must not bring the orphaned portrait back; Column would show it as "?".
    list->Rebuild();
    EXPECT_EQ(Column(), (std::vector<std::string>{"A", "C"}));
}

// ============================================================================
// Scrolling
// ============================================================================

TEST_F(PortraitListTest, AClickOnAScrollButtonMovesTheTargetAndTheOffsetReachesItInTenTicks) {
    struct Case {
        TListScrollButton* button;
        float target;
    };
    // The rounds build on each other: the target starts at 0, a click up takes 1 off and gives -1,
    // and two clicks down lead to 0 and then to 1.
    for (auto [button, target] : {Case{list->UpButton, -1.0f}, {list->DownButton, 0.0f}, {list->DownButton, 1.0f}}) {
        button->Click();
        EXPECT_FLOAT_EQ(list->ScrollTarget, target);
        EXPECT_EQ(list->ScrollAnimating, 1);
        for (int tick = 1; tick <= 9; ++tick) {
            list->Tick();
            EXPECT_EQ(list->ScrollAnimating, 1) << tick;
        }
        list->Tick();
        EXPECT_EQ(list->ScrollAnimating, 0);
        EXPECT_FLOAT_EQ(list->ScrollOffset, target);
        // One tick more than the ten must not carry the offset past its target.
        list->Tick();
        EXPECT_FLOAT_EQ(list->ScrollOffset, target);
    }
}

TEST_F(PortraitListTest, RestingOnAScrollButtonScrollsOneHundredthPerMotionTick) {
    // The list is empty, so its buttons are hidden until the test shows this one itself.
    list->DownButton->SetVisible(1);
    list->DownButton->Hovered = 1;
    // The map's step ticks the list, as the motion thread does.
    for (int tick = 0; tick < 5; ++tick) map->Step();
    EXPECT_NEAR(list->ScrollOffset, 0.05f, 1e-5f);
    list->DownButton->Hovered = 0;
    list->UpButton->Hovered = 1;
    for (int tick = 0; tick < 8; ++tick) map->Step();
    // Five steps down give 0.05 and eight steps up take off 0.08, which leaves -0.03. The
    // tolerance covers the rounding of the added hundredths.
    EXPECT_NEAR(list->ScrollOffset, -0.03f, 1e-5f);
    // Hovering moves the offset directly and does not start the animation that a click starts.
    EXPECT_EQ(list->ScrollAnimating, 0);
}

// ============================================================================
// Portraits
// ============================================================================

TEST_F(PortraitListTest, AClickOnAPortraitSelectsItsCreatureAloneAndTheCameraFollows) {
    TLiveMobile* a = Combatant("A", 5);
    TLiveMobile* b = Combatant("B", 7);
    list->AddThing(a);
    list->AddThing(b);
    // Another creature is selected first, so the click has a selection to replace and not just an
    // empty one to fill.
    SelectOnly(map, {a});
    a->ListEntry->Hovered = 0;
    // The hover flags are set by hand where a pick would set them, and HandleClick finds the
    // portrait by them.
    b->ListEntry->Hovered = 1;
    map->HandleClick();
    EXPECT_EQ(map->SelectedCount, 1);
    EXPECT_EQ(map->SelectedList.Get(0), b);
    EXPECT_EQ(a->Selected, 0);
    EXPECT_EQ(map->Camera->GetFollowed(), b);
}

TEST_F(PortraitListTest, ADoubleClickOnAPortraitMakesTheCameraFollowWithTheFreeCameraKept) {
    TLiveMobile* creature = Combatant("A", 5);
    list->AddThing(creature);
    Thing* portrait = creature->ListEntry;
    for (std::uint8_t freeCamera : {std::uint8_t{0}, std::uint8_t{1}}) {
        // Following is undone in each round; otherwise the second round would pass on what the
        // first left behind.
        map->Camera->Follow(nullptr);
        Root->FreeCamera = freeCamera;
        std::uint8_t handled = 0;
        portrait->HandleEvent(evDoubleClickHovered, 0, &handled);
        EXPECT_NE(handled, 0);
        EXPECT_EQ(map->Camera->GetFollowed(), creature);
        EXPECT_EQ(Root->FreeCamera, freeCamera);
    }
    // Other events are not taken.
    std::uint8_t handled = 0;
    portrait->HandleEvent(evDoubleClickSelected, 0, &handled);
    EXPECT_EQ(handled, 0);
}

TEST_F(PortraitListTest, APortraitAnswersItsCreaturesIndex) {
    TLiveMobile* creature = Combatant("A", 5);
    list->AddThing(creature);
    // GetIndex leads from the portrait to the creature, while MapIndex remains the portrait's own
    // slot. Code that needs the panel itself must therefore not go by GetIndex.
    EXPECT_EQ(creature->ListEntry->GetIndex(), creature->MapIndex);
    EXPECT_NE(creature->ListEntry->MapIndex, creature->MapIndex);
}

}  // namespace
}  // namespace zarvo::testing
