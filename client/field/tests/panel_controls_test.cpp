// The in-view panel base and its controls without GL: defaults, pixel
// layout, hints, the label, button, entry and list behaviour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/panel_controls.h"
#include "client/field/tests/panels_fixture.h"
#include "client/world/axis_markers.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/startup_services.h"

namespace zarvo::testing {
namespace {

// A panel that keeps the characters it is given and the rows clicked.
class TKeyRecordingList : public TListPanel {
    ZARVO_THING_CLASS(TKeyRecordingList)
public:
    // Doesn't pass the character on to TListPanel, so a test sees just what reached the list.
    void KeyPress(char character) override { Keys.push_back(character); }
    void ItemClicked(TListPanelItem* item) override { Clicked.push_back(item); }
    // Characters in order of arrival, including control characters such as '\r'.
    std::string Keys;
    std::vector<TListPanelItem*> Clicked;
};

class PanelControlsTest : public PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        map = NewPanelMap();
    }
    template <class T>
    T* Panel() {
        // The panel is already in the map when a test gets it. Tests that need a whole list make
        // it with NewPanel and add it themselves.
        return Add<T>(map);
    }
    TWorld* map = nullptr;
};

// ============================================================================
// TZPanel
// ============================================================================

TEST_F(PanelControlsTest, PanelsAreLocalWidgetsThatStayPut) {
    auto* panel = Panel<TZPanel>();
    EXPECT_FLOAT_EQ(panel->ViewWidth, 0.1f);
    EXPECT_FLOAT_EQ(panel->ViewHeight, 0.1f);
    EXPECT_EQ(panel->FirstChild, nullptr);
    EXPECT_EQ(panel->ChildCount, 0);
    EXPECT_EQ(panel->LocalOnly, 1);
    EXPECT_EQ(panel->Kind, kindPanel);

    // The ground lies well below the panels: a step does not sink them, a
    // map reset does not remove them, and they never announce themselves.
    auto* window = map->AttackPanel;
    // The map's own attack window is checked along with the bare panel, so the rules hold for a
    // panel the map created as well.
    ASSERT_NE(window, nullptr);
    // Set by hand to a height well above the ground, so that sinking would show as a change from
    // 0.7.
    for (Thing* thing : std::initializer_list<Thing*>{panel, window}) thing->SetY(0.7f);
    for (int i = 0; i < 5; ++i) map->Step();
    map->ResetForMapState();
    for (Thing* thing : std::initializer_list<Thing*>{panel, window}) {
        EXPECT_FLOAT_EQ(thing->Position.y, 0.7f) << thing->ClassName();
        EXPECT_EQ(thing->Removed, 0) << thing->ClassName();
        EXPECT_EQ(thing->CurrentModel(), nullptr) << thing->ClassName();
    }
    // Panels exist only on this machine. Publishing one would announce a local widget to the other
    // players.
    EXPECT_EQ(gateway.CountOf("PublishThing"), 0);
}

TEST_F(PanelControlsTest, PixelSizesBecomeViewUnitsWhileTheViewHasASize) {
    struct Case {
        std::int32_t viewWidth, viewHeight, pixelWidth, pixelHeight;
        float width, height;
    };
    // The view spans 2 units each way, so a size is pixels / (view pixels / 2): 80 / 320 = 0.25
    // across 640, 48 / 240 = 0.2 down 480. A pixel size of 0 stands for a setter that isn't
    // called, and that side keeps its default of 0.1. If either view dimension is 0 or negative,
    // both sides keep their sizes, even the one that could be computed.
    for (auto c : {Case{640, 480, 80, 0, 0.25f, 0.1f}, Case{640, 480, 80, 48, 0.25f, 0.2f},
                   Case{800, 600, 0, 60, 0.1f, 0.2f}, Case{0, 480, 80, 48, 0.1f, 0.1f},
                   Case{640, 0, 80, 48, 0.1f, 0.1f}, Case{-640, -480, 80, 48, 0.1f, 0.1f}}) {
        auto* panel = Panel<TZPanel>();
        if (c.pixelWidth) panel->SetPixelWidth(c.pixelWidth);
        if (c.pixelHeight) panel->SetPixelHeight(c.pixelHeight);
        // Set after the pixel sizes: the conversion happens in UpdateLayout, so a panel can get
        // its pixel size before the view has one.
        ViewportWidth = c.viewWidth;
        ViewportHeight = c.viewHeight;
        panel->UpdateLayout();
        EXPECT_FLOAT_EQ(panel->ViewWidth, c.width) << c.viewWidth << " x " << c.viewHeight;
        EXPECT_FLOAT_EQ(panel->ViewHeight, c.height) << c.viewWidth << " x " << c.viewHeight;
    }
}

TEST_F(PanelControlsTest, ACaptionBoxReachesTheEndOfItsLastGlyphCell) {
    // Advances as the field sets them for an 800-pixel view: the default
    // 12 pixels, capitals 9.6, small letters 7.2 ('l' 4).
    const float savedScale = TextScale.load();
    // Twelve pixels of an 800-pixel view in view units: 12 / 800 * 2 = 0.03. The glyph advances
    // are derived from this scale, so they have to be set again after it changes.
    TextScale = 12.0f / 800.0f * 2.0f;
    SetBitmapFontWidths();
    struct Case {
        const char* text;
        std::int32_t viewWidth;
        float width;
    };
    // The width is the advances before the last drawn glyph plus that glyph's full 12-pixel cell.
    // For "Cancel (C)": 9.6 + 4 * 7.2 + 4 + 12 + 12 + 9.6 = 76, then 12 for the closing bracket. A
    // lone "A" therefore takes 12, not its advance of 9.6. In the 1600-pixel view the advances
    // double to 152 while the cell stays at 12 pixels.
    for (auto c : {Case{"Cancel (C)", 800, 76.0f + 12.0f}, Case{"A", 800, 12.0f}, Case{"", 800, 0.0f},
                   // Control characters neither draw nor advance.
                   Case{"A\tB", 800, 9.6f + 12.0f},
                   // Codes past the last glyph only advance.
                   Case{"A\xFA", 800, 12.0f}, Case{"\xFA" "A", 800, 12.0f + 12.0f},
                   // The advances are view units: letters are twice as wide
                   // in a view twice as wide.
                   Case{"Cancel (C)", 1600, 152.0f + 12.0f}}) {
        const TCaptionBox box = TextBoxAt(c.text, 0, 700.5f, 19.5f, c.viewWidth);
        EXPECT_FLOAT_EQ(box.Left, 700.5f) << c.text;
        EXPECT_FLOAT_EQ(box.Bottom, 19.5f) << c.text;
        // The width is a sum of many float advances, so small rounding errors are allowed.
        EXPECT_NEAR(box.Width, c.width, 0.01f) << c.text << " in " << c.viewWidth;
        EXPECT_FLOAT_EQ(box.Height, 18.0f) << c.text;
    }
    TextScale = savedScale;
    // Restoring the scale alone would leave the advances of the 800-pixel view in place for later
    // tests.
    SetBitmapFontWidths();
}

TEST_F(PanelControlsTest, ACaptionBoxStaysWhereItFitsAndIsMovedInsideWhereItWouldNot) {
    struct Case {
        // A box that crosses the right or top edge moves back by the excess: 738.5 + 88 exceeds
        // 800, so left becomes 800 - 88 = 712, and 590 + 18 exceeds 600, so bottom becomes 582.
        // Negative positions become 0. For the box 900 wide, 800 - 900 = -100 is then raised to 0,
        // so the limit at 0 has to win over the one at the right edge.
        TCaptionBox box;
        float left, bottom;
    };
    // An 800 x 600 view.
    for (auto c : {Case{{700.0f, 20.0f, 80.0f, 18.0f}, 700.0f, 20.0f},
                   // Touching the right and top edges still fits.
                   Case{{720.0f, 582.0f, 80.0f, 18.0f}, 720.0f, 582.0f},
                   Case{{738.5f, 19.5f, 88.0f, 18.0f}, 712.0f, 19.5f},
                   Case{{100.0f, -5.5f, 50.0f, 18.0f}, 100.0f, 0.0f},
                   Case{{100.0f, 590.0f, 50.0f, 18.0f}, 100.0f, 582.0f},
                   Case{{-10.0f, 100.0f, 50.0f, 18.0f}, 0.0f, 100.0f},
                   Case{{790.0f, -3.0f, 50.0f, 18.0f}, 750.0f, 0.0f},
                   // Wider than the view: its start shows.
                   Case{{100.0f, 100.0f, 900.0f, 18.0f}, 0.0f, 100.0f}}) {
        const TCaptionBox fitted = FitCaptionBox(c.box, 800, 600);
        EXPECT_FLOAT_EQ(fitted.Left, c.left) << c.box.Left << ", " << c.box.Bottom;
        EXPECT_FLOAT_EQ(fitted.Bottom, c.bottom) << c.box.Left << ", " << c.box.Bottom;
        // The box is only moved. Shrinking it would no longer match the text drawn in it.
        EXPECT_FLOAT_EQ(fitted.Width, c.box.Width);
        EXPECT_FLOAT_EQ(fitted.Height, c.box.Height);
    }
}

TEST_F(PanelControlsTest, AClickShowsTheHintAndAPanelWithoutOneLeavesTheStatus) {
    auto* hinted = Panel<TZPanel>();
    hinted->SetHint("Select target to attack");
    auto* plain = Panel<TZPanel>();
    hinted->Click();
    EXPECT_EQ(map->StatusText, "Select target to attack");
    // The status must keep the earlier hint; a panel without one mustn't overwrite it with an
    // empty text.
    plain->Click();
    EXPECT_EQ(map->StatusText, "Select target to attack");
}

TEST_F(PanelControlsTest, DirectChildrenAreTheOwnChainOnly) {
    auto* window = Panel<TZPanel>();
    auto* child = Panel<TZPanel>();
    auto* grandchild = Panel<TZPanel>();
    auto* stranger = Panel<TZPanel>();
    window->AddChild(child);
    child->AddChild(grandchild);
    EXPECT_TRUE(window->IsDirectChild(child));
    // The search doesn't go down into the children's own chains, so a caller that wants any
    // descendant has to repeat it per level.
    EXPECT_FALSE(window->IsDirectChild(grandchild));
    EXPECT_FALSE(window->IsDirectChild(stranger));
    // Null is a valid question and gives false.
    EXPECT_FALSE(window->IsDirectChild(nullptr));
    EXPECT_TRUE(child->IsDirectChild(grandchild));
}

TEST_F(PanelControlsTest, PicturesAreFoundUnderTheProgramFolderInAnyLetterCase) {
    const std::filesystem::path written = WriteImage("zb_Attack.BMP", 2, 2, 1, 2, 3);
    // Backslashes count as folder separators, and both the folder and the file name match in any
    // case. The result is the path as written on disk, which is what a case-sensitive file system
    // needs to open it.
    EXPECT_EQ(FindProgramFile("images\\ZB_ATTACK.bmp"), written);
    EXPECT_EQ(FindProgramFile("Images/zb_attack.bmp"), written);
    // A missing picture keeps its name under the program folder.
    EXPECT_EQ(FindProgramFile("images\\zv_Button.bmp"), program / "images" / "zv_Button.bmp");
}

// ============================================================================
// Label and button
// ============================================================================

TEST_F(PanelControlsTest, AButtonShowsItsHintBeforeItsHandlerRuns) {
    auto* button = Panel<TButtonPanel>();
    EXPECT_FLOAT_EQ(button->ViewWidth, 0.05f);
    EXPECT_FLOAT_EQ(button->ViewHeight, 0.05f);
    button->SetHint("Confirm");
    std::vector<std::string> seen;
    // Stores the status as the handler sees it. A single "Confirm" proves both that the hint came
    // first and that the handler ran once.
    button->OnClick = [&](TButtonPanel* sender) {
        EXPECT_EQ(sender, button);
        seen.push_back(map->StatusText);
    };
    button->Click();
    EXPECT_EQ(seen, std::vector<std::string>{"Confirm"});

    // Without a handler the click only shows the hint.
    button->OnClick = nullptr;
    // Cleared so that the text checked below must come from this click and not from the one
    // before.
    map->StatusText.clear();
    button->Click();
    EXPECT_EQ(map->StatusText, "Confirm");
}

TEST_F(PanelControlsTest, AButtonHandlerMayReplaceItselfWhileItRuns) {
    auto* button = Panel<TButtonPanel>();
    int first = 0, second = 0;
    // The assignment replaces the very function object that is running. The click has to keep the
    // running handler alive until it returns, for example by calling a copy.
    button->OnClick = [&](TButtonPanel* sender) {
        ++first;
        sender->OnClick = [&](TButtonPanel*) { ++second; };
    };
    button->Click();
    // The second click must run the new handler only, which leaves both counts at 1.
    button->Click();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// ============================================================================
// Entry
// ============================================================================

TEST_F(PanelControlsTest, AnEntryTakesPrintableCharactersUpToItsLength) {
    struct Case {
        const char* name;
        std::int32_t maxLength;
        std::string start, keys, text;
    };
    // Codes below 31 are not text; 31 and above are, including 0xE9, which is negative where char
    // is signed. In "d\b" the full entry drops the 'd' and the backspace then removes the 'c',
    // leaving "ab". Some literals are split because a following 'b' would be read as another hex
    // digit.
    for (const auto& c : {Case{"full entry ignores more", 3, "abc", "d", "abc"},
                          Case{"backspace after full", 3, "abc", "d\b", "ab"},
                          Case{"backspace on empty", 3, "", "\b\b", ""},
                          Case{"control characters are ignored", 5, "", std::string("a\x01\x1e" "b"), "ab"},
                          Case{"code 31 and accented letters are text", 5, "", std::string("\x1f\xe9"), "\x1f\xe9"},
                          Case{"no length takes nothing", 0, "", "xyz", ""},
                          Case{"negative length takes nothing", -1, "", "xyz", ""},
                          Case{"enter without parent", 5, "12", "\r", "12"}}) {
        auto* edit = Panel<TEditPanel>();
        edit->MaxLength = c.maxLength;
        edit->SetText(c.start);
        int changes = 0;
        // Attached after SetText, so that the count covers the keys alone.
        edit->OnChange = [&](TEditPanel* sender) {
            EXPECT_EQ(sender, edit);
            ++changes;
        };
        for (char key : c.keys) edit->KeyPress(key);
        EXPECT_EQ(edit->GetText(), c.text) << c.name;
        // Every key, taken or not, reports a change.
        EXPECT_EQ(changes, static_cast<int>(c.keys.size())) << c.name;
    }
}

TEST_F(PanelControlsTest, EnterGoesToTheParentBeforeTheChange) {
    // A recording list serves as the parent because its KeyPress shows what the entry hands up.
    auto* parent = Panel<TKeyRecordingList>();
    auto* edit = Panel<TEditPanel>();
    parent->AddChild(edit);
    edit->MaxLength = 5;
    std::string keysAtChange;
    // Copies the parent's keys at the moment of the change. If the change were reported first, the
    // copy would still be empty after Enter.
    edit->OnChange = [&](TEditPanel*) { keysAtChange = parent->Keys; };
    edit->KeyPress('7');
    // Ordinary characters stay in the entry; only Enter is passed up.
    EXPECT_EQ(parent->Keys, "");
    edit->KeyPress('\r');
    EXPECT_EQ(parent->Keys, "\r");
    EXPECT_EQ(keysAtChange, "\r");
    EXPECT_EQ(edit->GetText(), "7");
}

TEST_F(PanelControlsTest, AClickedEntryTakesTheKeyboardAndClosingItsWindowDropsIt) {
    auto* window = Panel<TZPanel>();
    auto* edit = Panel<TEditPanel>();
    window->AddChild(edit);
    edit->SetHint("Type here");
    edit->Click();
    EXPECT_EQ(map->KeyFocusPanel, edit);
    EXPECT_EQ(map->StatusText, "Type here");
    window->Close();
    // The focus is held by the map, not the window. If closing left it set, keys would go on to an
    // entry that is no longer shown.
    EXPECT_EQ(map->KeyFocusPanel, nullptr);
}

// ============================================================================
// Lists
// ============================================================================

TEST_F(PanelControlsTest, AListHasATitleAndTwentyRowsAndStartsHidden) {
    auto* list = NewPanel<TListPanel>(map);
    map->AddThing(list);
    // Lists use OnGround as their shown flag, unlike the message windows and menus with Visible.
    EXPECT_EQ(list->OnGround, 0);
    EXPECT_FLOAT_EQ(list->ViewWidth, 0.2f);
    EXPECT_FLOAT_EQ(list->ViewHeight, 0.6f);
    EXPECT_FLOAT_EQ(list->Position.x, 0.75f);
    // The title and the 20 rows, with the title first in the chain.
    EXPECT_EQ(list->ChildCount, 21);
    ASSERT_NE(list->Title, nullptr);
    EXPECT_EQ(list->FirstChild, list->Title);
    EXPECT_FLOAT_EQ(list->Title->Position.x, -0.16f);
    EXPECT_FLOAT_EQ(list->Title->Position.y, 0.48f);
    for (int i = 0; i < TListPanel::kRowCount; ++i) {
        TListPanelItem* row = list->Rows[static_cast<std::size_t>(i)];
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->RowIndex, i);
        EXPECT_EQ(row->ParentPanel, list);
        // Rows belong to the map as well as to the list's chain.
        EXPECT_EQ(row->GetWorld(), map);
        EXPECT_FLOAT_EQ(row->Position.x, -0.16f);
        // Rows go down by 0.05 each: row 0 at 0.4, row 19 at 0.4 - 0.95 = -0.55.
        EXPECT_NEAR(row->Position.y, 0.4f - 0.05f * static_cast<float>(i), 1e-6f);
    }
    list->SetTitle("Spells");
    EXPECT_EQ(list->Title->Text, "Spells");
}

TEST_F(PanelControlsTest, AListIsShownExactlyWhileAThingIsSet) {
    auto* list = NewPanel<TListPanel>(map);
    map->AddThing(list);
    auto* creature = Creature(map);
    // Setting the thing also shows the list and setting null hides it, so callers don't touch the
    // flag themselves.
    list->SetThing(creature);
    EXPECT_EQ(list->OnGround, 1);
    EXPECT_EQ(list->ShownThing, creature);
    list->SetThing(nullptr);
    EXPECT_EQ(list->OnGround, 0);
    EXPECT_EQ(list->ShownThing, nullptr);
}

TEST_F(PanelControlsTest, AListFollowsTheSingleSelectionOfItsThing) {
    auto* list = NewPanel<TListPanel>(map);
    map->AddThing(list);
    auto* shown = Creature(map, 1, 1);
    auto* other = Creature(map, 2, 2);
    struct Case {
        const char* name;
        std::vector<Thing*> selection;
        bool visible;
    };
    for (const auto& c : {Case{"the shown thing alone", {shown}, true}, Case{"another thing", {other}, false},
                          Case{"the shown thing among others", {shown, other}, false},
                          Case{"nothing", {}, false}}) {
        // Every case starts with the list shown for its thing. Otherwise a case that expects it
        // hidden could pass on the state left by the one before.
        SelectOnly(map, {shown});
        list->SetThing(shown);
        map->ClearSelection(0);
        // The flags are set directly, so the list hears of the whole selection at once through
        // SelectionChanged and not of each step.
        for (Thing* thing : c.selection) thing->Selected = 1;
        map->SelectionChanged();
        // The shown thing must be the only one selected; being one of two hides the list too.
        EXPECT_EQ(list->OnGround, c.visible ? 1 : 0) << c.name;
    }
}

TEST_F(PanelControlsTest, AClickedRowReachesItsListAfterTheHint) {
    auto* list = NewPanel<TKeyRecordingList>(map);
    map->AddThing(list);
    TListPanelItem* row = list->Rows[3];
    row->SetHint("Row four");
    row->Click();
    EXPECT_EQ(list->Clicked, std::vector<TListPanelItem*>{row});
    EXPECT_EQ(map->StatusText, "Row four");

    // A row outside any list only shows its hint.
    auto* loose = Panel<TListPanelItem>();
    // This row has no parent list, so the click must cope with a null parent, and the other list's
    // count stays at 1.
    loose->Click();
    EXPECT_EQ(list->Clicked.size(), 1u);
}

TEST_F(PanelControlsTest, AFreedShownThingHidesTheList) {
    auto* list = NewPanel<TListPanel>(map);
    map->AddThing(list);
    auto* creature = Creature(map);
    list->SetThing(creature);
    // The list holds a plain pointer to the thing. Freeing the thing has to clear it, or the next
    // use of the list would read freed memory.
    map->FreeThing(creature);
    EXPECT_EQ(list->ShownThing, nullptr);
    EXPECT_EQ(list->OnGround, 0);
}

}  // namespace
}  // namespace zarvo::testing
