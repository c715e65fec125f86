// The field's context menu: its entries in the player and the host role,
// what each entry does to the selection, the keys it takes while open, and
// the unit that gives every map but the default world one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/field/interface_hooks.h"
#include "client/field/tests/menus_fixture.h"
#include "client/world/axis_markers.h"
#include "client/world/interactive_items.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"

namespace zarvo::testing {
namespace {

// Drives the field's context menu through item clicks, key presses and visibility changes, and
// checks the outcome on the things of the map, on the recorded gateway calls and on the codes
// posted to the main window. Build comes first in each test, because it picks the role and fills
// the map and menu pointers that start out null. A test then makes a selection, with OpenFor or
// directly, and triggers an entry. Entries act on the map's selection rather than on an argument,
// so what is selected at the moment of the click or key decides the result.
class ContextMenuTest : public MenusTest {
protected:
    // Returns void because the fatal ASSERT_NE leaves the function it stands in; a failed cast
    // therefore ends Build but not the test that called it.
    void Build(bool hostRole) {
        map = NewMenuMap(hostRole);
        menu = dynamic_cast<TFieldContextMenu*>(map->ContextMenu);
        ASSERT_NE(menu, nullptr);
    }
    // The menu opened for the thing, as a right click does: with nothing
    // selected the thing becomes the selection.
    void OpenFor(Thing* target) {
        map->ContextTarget = target;
        // An existing selection is kept, so a right click on one of several selected things still
        // lets the entry act on them all.
        if (map->NothingSelected()) target->SelectExclusive(1);
        // Visibility follows the target's own flag: when other things are selected and the target
        // is not, the menu stays hidden.
        menu->SetVisible(target->Selected);
    }

    TWorld* map = nullptr;
    TFieldContextMenu* menu = nullptr;
};

// ============================================================================
// The unit and the entries
// ============================================================================

TEST_F(ContextMenuTest, EveryMapButTheDefaultWorldGetsAHiddenContextMenu) {
    Build(false);
    EXPECT_EQ(Root->DefaultWorld->ContextMenu, nullptr);
    EXPECT_EQ(menu->Visible, 0);
    EXPECT_GE(map->IndexOfThing(menu), 0);
    EXPECT_EQ(RowTexts(*menu),
              (std::vector<std::string>{"Clear Activity", "-", "WireFrame+/-", "Character Sheet"}));
    // The host-only item pointers stay null in the player role, so code shared by both roles has
    // to check them before use.
    EXPECT_EQ(menu->EditItem, nullptr);
    EXPECT_EQ(menu->DeleteItem, nullptr);
    // Laid out for the 640-pixel view at once: "Character Sheet" is widest.
    EXPECT_FLOAT_EQ(menu->ViewWidth, 15 * 12 / 320.0f);
    // A second map gets a menu of its own.
    TWorld* second = NewMenuMap();
    EXPECT_NE(second->ContextMenu, nullptr);
    EXPECT_NE(second->ContextMenu, map->ContextMenu);
}

TEST_F(ContextMenuTest, TheHostRoleAddsItsEntriesBetweenClearActivityAndWireFrame) {
    Build(true);
    // The host role has thirteen rows against the player's four. The player's first two and last
    // two rows keep their places at the ends, and the nine between them are the host's.
    EXPECT_EQ(RowTexts(*menu), (std::vector<std::string>{"Clear Activity", "-", "Edit", "Activate", "Modifier...",
                                                          "Control", "-", "Delete", "Flee", "Dead", "-",
                                                          "WireFrame+/-", "Character Sheet"}));
    ASSERT_NE(menu->ControlMenu, nullptr);
    EXPECT_EQ(menu->ControlItem->Submenu, menu->ControlMenu);
    EXPECT_EQ(RowTexts(*menu->ControlMenu), std::vector<std::string>{"Pin To Initiative +/-"});
    ASSERT_NE(menu->ActivateItem, nullptr);
    EXPECT_NE(menu->ActivateItem->VerbMenu(), nullptr);
    EXPECT_EQ(std::string(menu->ActivateItem->ClassName()), "TActivateVerbMenuItem");
}

TEST_F(ContextMenuTest, AFreedSubmenuOrRowIsForgottenByTheMenu) {
    Build(true);
    TZMenu* control = menu->ControlMenu;
    TZMenuItem* controlItem = menu->ControlItem;
    // Two places point at the submenu, the menu's ControlMenu and the row's Submenu. Both must be
    // null after the free, or the timer and the hiding below would reach a freed object.
    map->FreeThing(control);
    EXPECT_EQ(menu->ControlMenu, nullptr);
    EXPECT_EQ(controlItem->Submenu, nullptr);
    // Its row runs its timer and hides the menu without it.
    controlItem->RunSubmenuTimer();
    menu->SetVisible(1);
    menu->SetVisible(0);

    TZMenuItem* clear = menu->ClearActivityItem;
    map->FreeThing(clear);
    // The local pointer is dead from here on, so the checks ask only the menu, by its field and by
    // a search for the text.
    EXPECT_EQ(menu->ClearActivityItem, nullptr);
    EXPECT_EQ(menu->FindItem("Clear Activity"), nullptr);
    // "C" finds no row to click and only closes the menu.
    menu->SetVisible(1);
    menu->KeyPress('c');
    EXPECT_EQ(menu->Visible, 0);

    TVerbListMenu* verbs = menu->ActivateItem->VerbMenu();
    map->FreeThing(verbs->Rows[3]);
    // The slot is emptied, not taken out of Rows, so the indexes of the other rows do not shift.
    // Showing and refreshing the list must therefore step over a null row.
    EXPECT_EQ(verbs->Rows[3], nullptr);
    verbs->SetVisible(1);
    verbs->Refresh();
}

TEST_F(ContextMenuTest, EditAndModifierPostTheirCodesToTheMainWindow) {
    Build(true);
    menu->SetVisible(1);
    menu->EditItem->Click();
    EXPECT_EQ(menu->Visible, 0);
    // The first click has already hidden the menu. An item's Click still does its work then, so
    // the codes arrive in click order.
    menu->ModifierItem->Click();
    EXPECT_EQ(Posted(), (std::vector<std::uintptr_t>{mc_MenuEdit, mc_MenuModifier}));
    // Without a main window nothing is posted.
    SetMainWindowHandle(nullptr);
    menu->EditItem->Click();
    SetMainWindowHandle(&mainWindow);
    // Posted still holds the two codes from above; a third would mean that the click without a
    // window had posted.
    EXPECT_EQ(Posted().size(), 2u);
}

// ============================================================================
// Player entries
// ============================================================================

TEST_F(ContextMenuTest, ClearActivityActsOnTheRightClickedThingWhenNothingWasSelected) {
    Build(false);
    auto* target = Creature(map, 1, 1);
    auto* other = Creature(map, 2, 2);
    target->ActivityKind = akAttack;
    other->ActivityKind = akUse;
    OpenFor(target);
    ASSERT_EQ(menu->Visible, 1);
    menu->ClearActivityItem->Click();
    EXPECT_EQ(target->ActivityKind, akNone);
    // The other creature is not selected, so its activity must survive even though it stands on
    // the same map.
    EXPECT_EQ(other->ActivityKind, akUse);
    EXPECT_EQ(menu->Visible, 0);
}

TEST_F(ContextMenuTest, ClearActivityActsOnEverySelectedCreatureOnly) {
    Build(false);
    auto* a = Creature(map, 1, 1);
    auto* b = Creature(map, 2, 2);
    // The chest puts something that is not a creature into the selection; the click has to pass
    // over it and still clear both creatures.
    auto* chest = Add<TChest>(map);
    a->ActivityKind = akApproach;
    b->ActivityKind = akFollow;
    SelectOnly(map, {a, b, chest});
    menu->ClearActivityClick();
    EXPECT_EQ(a->ActivityKind, akNone);
    EXPECT_EQ(b->ActivityKind, akNone);
}

TEST_F(ContextMenuTest, WireFrameTwiceRestoresTheOutlineFlags) {
    Build(false);
    auto* a = Creature(map, 1, 1);
    auto* b = Creature(map, 2, 2);
    auto* chest = Add<TChest>(map);
    auto* unselected = Creature(map, 3, 3);
    // The mixed start values show that each flag is inverted by itself. Setting one common value
    // would turn a and b the same way, and the second click could not bring back 0, 1, 0.
    a->Outline = 0;
    b->Outline = 1;
    chest->Outline = 0;
    unselected->Outline = 0;
    SelectOnly(map, {a, b, chest});
    menu->WireFrameItem->Click();
    EXPECT_EQ(a->Outline, 1);
    EXPECT_EQ(b->Outline, 0);
    EXPECT_EQ(chest->Outline, 1);
    EXPECT_EQ(unselected->Outline, 0);
    menu->WireFrameItem->Click();
    EXPECT_EQ(a->Outline, 0);
    EXPECT_EQ(b->Outline, 1);
    EXPECT_EQ(chest->Outline, 0);
}

TEST_F(ContextMenuTest, CharacterSheetOpensTheFirstSelectedThingWhenItIsAMobile) {
    Build(false);
    // The selection lists things in array order: the chest comes first.
    auto* chest = Add<TChest>(map);
    auto* creature = Creature(map, 1, 1);
    auto* second = Creature(map, 2, 2);
    struct Case {
        const char* name;
        std::vector<Thing*> selection;
        std::vector<Thing*> opened;
    };
    const std::vector<Case> cases = {
        {"a creature", {creature}, {creature}},
        {"two creatures", {creature, second}, {creature}},
        {"a chest first", {chest, creature}, {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        sheetsOpened.clear();
        map->ClearSelection(0);
        for (Thing* thing : c.selection) thing->Selected = 1;
        // Called once after the last flag is written, so that the map responds to the finished
        // selection and not to a half-made one.
        map->SelectionChanged();
        menu->CharacterSheetItem->Click();
        EXPECT_EQ(sheetsOpened, c.opened) << c.name;
        // The creature is held only while its sheet opens.
        EXPECT_FALSE(creature->IsBusy()) << c.name;
    }
    // Without the sheet interface nothing happens.
    OpenSheetProc = nullptr;
    SelectOnly(map, {creature});
    menu->CharacterSheetItem->Click();
    // The creature must not stay busy when there is no interface to open its sheet with.
    EXPECT_FALSE(creature->IsBusy());
}

// ============================================================================
// Keys
// ============================================================================

TEST_F(ContextMenuTest, KeysInThePlayerRole) {
    Build(false);
    auto* creature = Creature(map, 1, 1);
    struct Case {
        char key;
        bool clearsActivity;
    };
    // 27 is Escape. The letters E and S belong to host entries, so for a player they only close
    // the menu: nothing is posted or removed. C works in either case.
    for (auto [key, clears] : {Case{27, false}, {'c', true}, {'C', true}, {'x', false}, {'E', false}, {'s', false}}) {
        // Selection and activity are set anew for each key, because a C in an earlier pass has
        // cleared the activity.
        SelectOnly(map, {creature});
        creature->ActivityKind = akAttack;
        menu->SetVisible(1);
        menu->KeyPress(key);
        EXPECT_EQ(menu->Visible, 0) << int(key);
        EXPECT_EQ(creature->ActivityKind, clears ? akNone : akAttack) << int(key);
        EXPECT_EQ(creature->Removed, 0) << int(key);
    }
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ContextMenuTest, KeysInTheHostRole) {
    Build(true);
    // Unlike in the player role, X leaves the menu open here, E posts the edit code and S removes
    // the selection.
    struct Case {
        char key;
        bool staysOpen;
        std::vector<std::uintptr_t> posted;
        bool removes;
    };
    const std::vector<Case> cases = {
        {27, false, {}, false}, {'x', true, {}, false},          {'c', false, {}, false},
        {'e', false, {mc_MenuEdit}, false}, {'E', false, {mc_MenuEdit}, false}, {'S', false, {}, true},
    };
    for (const Case& c : cases) {
        mainWindow.Codes.clear();
        // Each key gets a new creature, since S removes the one it acts on. Clearing the codes
        // first likewise keeps one key's posts out of the next comparison.
        auto* creature = Creature(map, 1, 1);
        SelectOnly(map, {creature});
        menu->SetVisible(1);
        menu->KeyPress(c.key);
        EXPECT_EQ(menu->Visible, c.staysOpen ? 1 : 0) << c.key;
        EXPECT_EQ(Posted(), c.posted) << c.key;
        EXPECT_EQ(creature->Removed, c.removes ? 1 : 0) << c.key;
    }
}

// ============================================================================
// Host entries
// ============================================================================

TEST_F(ContextMenuTest, DeleteRemovesEverySelectedThing) {
    Build(true);
    auto* a = Creature(map, 1, 1);
    auto* b = Creature(map, 2, 2);
    auto* c = Creature(map, 3, 3);
    auto* kept = Creature(map, 4, 4);
    SelectOnly(map, {a, b, c});
    menu->DeleteItem->Click();
    // Deleted things are marked by Removed and can still be read here through the old pointers.
    for (Thing* thing : {a, b, c}) EXPECT_EQ(thing->Removed, 1);
    EXPECT_EQ(kept->Removed, 0);
    EXPECT_EQ(map->SelectedCount, 0);
    // One message goes out for each deleted thing, three for a, b and c, with none for the
    // creature that was kept.
    EXPECT_EQ(gateway.CountOf("SendThingCode"), 3);
}

TEST_F(ContextMenuTest, FleeSendsEachSelectedThingToTheFirstLairOfItsSide) {
    Build(true);
    // Makes a flag whose ControlValue is its side; the "Lair" modifier is what turns it into a
    // place to flee to.
    auto flag = [this](std::int32_t side, bool lair) {
        auto* f = Add<TFlag>(map);
        f->ControlValue = side;
        if (lair && f->Modifiers) f->Modifiers->AddModifier("Lair", "", nullptr, -1, 3, 0);
        return f;
    };
    // The order of creation matters. For side 1 the search must pass the plain flag, which has no
    // modifier, and the lair of side 2, then stop at the third flag and not go on to the fourth.
    TFlag* plainOfSide1 = flag(1, false);
    TFlag* lairOfSide2 = flag(2, true);
    TFlag* firstLairOfSide1 = flag(1, true);
    TFlag* secondLairOfSide1 = flag(1, true);
    // The helper skips the modifier silently when a flag has no modifier list, so this makes sure
    // that the lairs really are lairs.
    ASSERT_NE(firstLairOfSide1->Modifiers, nullptr);
    auto* side1 = Creature(map, 1, 1);
    auto* side2 = Creature(map, 2, 2);
    auto* side3 = Creature(map, 3, 3);
    side1->ControlValue = 1;
    side2->ControlValue = 2;
    side3->ControlValue = 3;
    SelectOnly(map, {side1, side2, side3});
    menu->FleeItem->Click();
    EXPECT_EQ(side1->AuxRef1, firstLairOfSide1);
    EXPECT_EQ(side1->RoundStartMove, 1);
    EXPECT_EQ(side2->AuxRef1, lairOfSide2);
    EXPECT_EQ(side2->RoundStartMove, 1);
    // No lair of its side: unchanged.
    EXPECT_EQ(side3->AuxRef1, nullptr);
    EXPECT_EQ(side3->RoundStartMove, 0);
    (void)plainOfSide1;
    (void)secondLairOfSide1;
}

TEST_F(ContextMenuTest, DeadGivesEachSelectedCreatureTheDeadModelAndHitPointsFromLastToFirst) {
    Build(true);
    // The model file must exist before the click, or the creatures would have no model to load and
    // CurrentModel could not be checked.
    WriteModelFile(models / "Dead.cgm", TModelShape{});
    auto* a = Creature(map, 1, 1);
    auto* b = Creature(map, 2, 2);
    auto* chest = Add<TChest>(map);
    a->Constitution = 14;
    b->Constitution = -3;
    const std::string chestModel = chest->ModelFile;
    SelectOnly(map, {a, b, chest});
    // Drops the calls made while the creatures were set up and selected, so that only those of the
    // click are compared.
    gateway.Clear();
    menu->DeadItem->Click();
    // Constitution 14 gives -14 - 1 = -15. The same sum would turn -3 into +2, a living value, yet
    // the expected result is -2: a negative constitution must still end below zero.
    EXPECT_EQ(a->HitPoints, -15);
    EXPECT_EQ(b->HitPoints, -2);
    EXPECT_EQ(a->ModelFile, "Dead.cgm");
    EXPECT_EQ(b->ModelFile, "Dead.cgm");
    EXPECT_NE(a->CurrentModel(), nullptr);
    EXPECT_EQ(chest->ModelFile, chestModel);

    // (The initiative list reports its own changes on the way.)
    std::vector<std::pair<std::string, Thing*>> sends;
    for (const TGatewayCall& call : gateway.Calls)
        if (call.Method == "SendHealth" || call.Method == "SendModel") sends.emplace_back(call.Method, call.Subject);
    // The selection runs a, b, chest. Going backwards, the chest is passed over, then b and then a
    // are sent, each with health before model.
    const std::vector<std::pair<std::string, Thing*>> expected = {
        {"SendHealth", b}, {"SendModel", b}, {"SendHealth", a}, {"SendModel", a}};
    EXPECT_EQ(sends, expected);
    // After the last creature, the order goes to the others.
    auto lastModel = std::find_if(gateway.Calls.rbegin(), gateway.Calls.rend(),
                                  [](const TGatewayCall& call) { return call.Method == "SendModel"; });
    // Searches from the newest call back to the last SendModel, so a match is sure to have come
    // after it. When there is none, find_if returns lastModel, which is what the check below tests
    // for.
    auto order = std::find_if(gateway.Calls.rbegin(), lastModel, [this](const TGatewayCall& call) {
        return call.Method == "SendInitiativeOrder" && call.Map == map && call.Batch == nullptr;
    });
    EXPECT_NE(order, lastModel);
}

TEST_F(ContextMenuTest, PinToInitiativeTogglesTakingTurnsOfTheSelection) {
    Build(true);
    auto* a = Creature(map, 1, 1);
    auto* b = Creature(map, 2, 2);
    // Opposite start values show that each creature's own flag is toggled; the second click brings
    // back 1 and 0.
    a->TakesTurns = 1;
    b->TakesTurns = 0;
    SelectOnly(map, {a, b});
    menu->PinToInitiativeItem->Click();
    EXPECT_EQ(a->TakesTurns, 0);
    EXPECT_EQ(b->TakesTurns, 1);
    menu->PinToInitiativeItem->Click();
    EXPECT_EQ(a->TakesTurns, 1);
    EXPECT_EQ(b->TakesTurns, 0);
}

TEST_F(ContextMenuTest, ActivateListsAndRunsTheVerbsOfTheSelection) {
    Build(true);
    auto* chest = Add<TChest>(map);
    // Nothing is selected yet, so OpenFor selects the chest, and the verb list then has its verbs
    // to show.
    OpenFor(chest);
    TVerbListMenu* verbs = menu->ActivateItem->VerbMenu();
    verbs->SetVisible(1);
    ASSERT_EQ(RowTexts(*verbs), std::vector<std::string>{"Open"});
    verbs->Rows[0]->Click();
    EXPECT_EQ(chest->IsOpen, 1);
    // Must be an ASSERT, since the next line reads the first recorded call and needs one to be
    // there.
    ASSERT_EQ(gateway.CountOf("SendVerb"), 1);
    EXPECT_EQ(gateway.CallsOf("SendVerb")[0].Text, "Open");
}

}  // namespace
}  // namespace zarvo::testing
