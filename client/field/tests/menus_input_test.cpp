// The menus and windows of this unit as the field window's procedure drives
// them: a right click opens the context menu at the cursor for the thing
// under it, typed characters reach the open menu, a left press closes it
// with its submenus, a right drag that turns the view shows the compass and
// opens no menu, and Escape and Enter answer the message windows.
#include <gtest/gtest.h>

#include "client/field/compass.h"
#include "client/field/context_menus.h"
#include "client/field/message_panels.h"
#include "client/field/portrait_list.h"
#include "client/field/tests/field_input_fixture.h"
#include "client/world/root.h"

namespace zarvo::testing {
namespace {

class MenusInputTest : public FieldInputTest {
protected:
    void InitMoreUnits() override {
        GameMode = hostRole ? kHostRole : kPlayerRole;
        InitContextMenus();
        InitMainList();
        InitMessageWindows();
        InitCompassPanel();
    }
    void SetUp() override {
        FieldInputTest::SetUp();
        menu = dynamic_cast<TFieldContextMenu*>(map->ContextMenu);
        ASSERT_NE(menu, nullptr);
    }
    void RightClick(int x, int y) {
        Mouse(WM_RBUTTONDOWN, x, y);
        Mouse(WM_RBUTTONUP, x, y);
    }

    bool hostRole = false;
    TFieldContextMenu* menu = nullptr;
};

class HostMenusInputTest : public MenusInputTest {
protected:
    HostMenusInputTest() { hostRole = true; }
};

TEST_F(MenusInputTest, ARightClickOpensTheMenuAtTheCursorForTheThingUnderIt) {
    auto* creature = At<TLiveMobile>(2, 2);
    auto* other = At<TLiveMobile>(3, 3);
    creature->ActivityKind = akAttack;
    other->ActivityKind = akAttack;
    Hover({creature});
    RightClick(480, 120);
    EXPECT_EQ(map->ContextTarget, creature);
    EXPECT_EQ(Selection(), std::vector<Thing*>{creature});
    ASSERT_EQ(menu->Visible, 1);
    EXPECT_FLOAT_EQ(menu->Position.x, 0.5f);
    EXPECT_FLOAT_EQ(menu->Position.y, 0.5f);

    // "c" goes to the open menu: the activity of the right-clicked thing.
    Char('c');
    EXPECT_EQ(creature->ActivityKind, akNone);
    EXPECT_EQ(other->ActivityKind, akAttack);
    EXPECT_EQ(menu->Visible, 0);

    // Nothing under the cursor: no menu.
    Hover({});
    RightClick(100, 100);
    EXPECT_EQ(menu->Visible, 0);
}

TEST_F(MenusInputTest, ARightDragThatTurnsTheViewShowsTheCompassAndOpensNoMenu) {
    auto* creature = At<TLiveMobile>(2, 2);
    Hover({creature});
    Mouse(WM_RBUTTONDOWN, 300, 200);
    // Pressed but not yet moved: no turn.
    EXPECT_FALSE(CameraTurning(map));
    Mouse(WM_MOUSEMOVE, 340, 200);
    EXPECT_TRUE(CameraTurning(map));
    Mouse(WM_RBUTTONUP, 340, 200);
    EXPECT_FALSE(CameraTurning(map));
    EXPECT_EQ(menu->Visible, 0);
}

TEST_F(HostMenusInputTest, ALeftPressClosesTheMenuWithItsOpenSubmenu) {
    auto* creature = At<TLiveMobile>(2, 2);
    Hover({creature});
    RightClick(200, 200);
    ASSERT_EQ(menu->Visible, 1);
    TVerbListMenu* verbs = menu->ActivateItem->VerbMenu();
    verbs->SetVisible(1);
    Hover({});
    Mouse(WM_LBUTTONDOWN, 400, 400);
    EXPECT_EQ(menu->Visible, 0);
    EXPECT_EQ(verbs->Visible, 0);
}

TEST_F(HostMenusInputTest, InTheHostRoleOtherKeysLeaveTheMenuOpen) {
    auto* creature = At<TLiveMobile>(2, 2);
    Hover({creature});
    RightClick(200, 200);
    Char('q');
    EXPECT_EQ(menu->Visible, 1);
    Char('s');
    EXPECT_EQ(creature->Removed, 1);
    EXPECT_EQ(menu->Visible, 0);
}

TEST_F(MenusInputTest, EscapeAndEnterAnswerTheShownWindow) {
    auto* message = dynamic_cast<TMessageWindow*>(map->MessageWindow);
    auto* query = dynamic_cast<TQueryWindow*>(map->QueryWindow);
    ASSERT_TRUE(message && query);
    message->Text.Add("Hello");
    message->ShowWindow();
    Char(27);
    EXPECT_EQ(message->Visible, 0);
    query->Text.Add("Sure?");
    query->ShowWindow();
    Char(13);
    EXPECT_EQ(query->Visible, 0);
}

}  // namespace
}  // namespace zarvo::testing
