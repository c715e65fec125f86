// The menus, the portrait list, the message window and the compass drawn
// and picked in an offscreen GL context through the map's panel pass: the
// context menu's box, highlight and rows picked and clicked, the verb
// submenu opened by hovering and closed by the frames after, portraits with
// their pictures, turn frame and scrolling, the message window's Ok button,
// and the compass at rest and turned with the camera.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/field/field.h"
#include "client/field/render_frame.h"
#include "client/field/tests/menus_fixture.h"
#include "client/field/tests/panels_gl_frame.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/interactive_items.h"
#include "client/world/tests/font_sheet_fixture.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

constexpr int kSize = 256;

class MenusGLTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        ASSERT_TRUE(gl.Create(kSize, kSize)) << gl.error();
        SetUpPanelsGL(kSize);
    }
    void TearDown() override {
        FreeBitmapFonts();
        MenusTest::TearDown();
        gl.Destroy();
    }
    void Build(bool hostRole = false) {
        map = NewMenuMap(hostRole);
        // The control bar stays out of the way.
        if (TBasePanel* bar = map->ControlPanel) bar->FirstChild = nullptr;
        menu = dynamic_cast<TFieldContextMenu*>(map->ContextMenu);
        ASSERT_NE(menu, nullptr);
    }

    // One frame of the map on a dark blue background.
    void Frame() { RenderPanelsFrame(map); }
    // The map's pick at a point in view coordinates: the things hit.
    std::vector<Thing*> PickAt(float x, float y) {
        std::vector<Thing*> things;
        for (std::uint32_t name : PanelsPickNames(map, Px(x), Px(y), kSize))
            if (Thing* thing = map->GetThing(static_cast<int>(name))) things.push_back(thing);
        return things;
    }
    // Picks and marks the things hit as hovered, as the field does.
    void HoverAt(float x, float y) {
        map->ClearHighlights();
        for (Thing* thing : PickAt(x, y)) thing->Hovered = 1;
    }
    void ClickAt(float x, float y) {
        HoverAt(x, y);
        map->HandleClick();
    }
    static bool Hit(const std::vector<Thing*>& things, const Thing* thing) {
        return std::find(things.begin(), things.end(), thing) != things.end();
    }
    static int Px(float v) { return ViewToPixel(v, kSize); }
    Pixel At(float x, float y) { return PixelAtView(gl, x, y, kSize); }
    static bool Near(const Pixel& p, int r, int g, int b, int tolerance = 24) {
        return NearColour(p, r, g, b, tolerance);
    }
    static bool Background(const Pixel& p) { return IsPanelsBackground(p); }
    // Writes a 24-bit picture under the program's "Images": the left half
    // in one colour, the right half in another.
    void WriteHalves(const std::string& name, Bgr left, Bgr right) {
        std::filesystem::create_directories(program / "Images");
        SheetImage image(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) image.Set(x, y, x < 4 ? left : right);
        image.Write(program / "Images" / name);
    }

    platform::testing::OffscreenGL gl;
    TWorld* map = nullptr;
    TFieldContextMenu* menu = nullptr;
};

// ============================================================================
// Context menu
// ============================================================================

TEST_F(MenusGLTest, TheOpenMenuIsABlackBoxWhoseRowsArePickedAndClicked) {
    Build();
    auto* creature = Creature(map, 1, 1);
    creature->ActivityKind = akAttack;
    SelectOnly(map, {creature});
    menu->SetX(-0.5f);
    menu->SetY(0.5f);
    menu->SetVisible(1);
    Frame();
    // Four rows of 0.05 below the top left corner, the box 0.015 beyond.
    const float w = menu->ViewWidth;
    ASSERT_GT(w, 0.5f);
    EXPECT_TRUE(Near(At(-0.5f + w - 0.02f, 0.5f - 0.17f), 0, 0, 0));
    EXPECT_TRUE(Background(At(-0.5f + w + 0.04f, 0.5f - 0.1f)));
    EXPECT_TRUE(Background(At(-0.5f, 0.5f - 0.26f)));

    // The row under the pointer is highlighted.
    const float clearActivityY = 0.5f - 0.025f;
    HoverAt(-0.5f + w - 0.05f, clearActivityY);
    EXPECT_TRUE(menu->ClearActivityItem->Hovered);
    EXPECT_TRUE(menu->Hovered);
    Frame();
    EXPECT_TRUE(Near(At(-0.5f + w - 0.05f, clearActivityY), 68, 68, 153));
    EXPECT_EQ(map->PointerOverMenu, 1);

    // A pick on the separator's row names only the separator; a click on
    // the first row runs it and closes the menu.
    auto names = PickAt(-0.5f + 0.1f, 0.5f - 0.075f);
    EXPECT_FALSE(Hit(names, menu->ClearActivityItem));
    EXPECT_FALSE(Hit(names, menu->WireFrameItem));
    ClickAt(-0.5f + w - 0.05f, clearActivityY);
    EXPECT_EQ(creature->ActivityKind, akNone);
    EXPECT_EQ(menu->Visible, 0);
    Frame();
    EXPECT_TRUE(Background(At(-0.5f + w - 0.02f, 0.5f - 0.17f)));
    EXPECT_TRUE(PickAt(-0.5f + 0.1f, clearActivityY).empty());
}

TEST_F(MenusGLTest, TheVerbSubmenuOpensBesideItsRowAndClosesAfterThePointerMovedOn) {
    Build(true);
    auto* chest = Add<TChest>(map);
    SelectOnly(map, {chest});
    menu->SetX(-0.9f);
    menu->SetY(0.9f);
    menu->SetVisible(1);
    Frame();
    TVerbListMenu* verbs = menu->ActivateItem->VerbMenu();
    const float w = menu->ViewWidth;
    // "Activate" is the fourth row.
    const float activateY = 0.9f - 0.05f * 3.5f;
    HoverAt(-0.9f + 0.02f, activateY);
    ASSERT_TRUE(menu->ActivateItem->Hovered);
    Frame();
    ASSERT_EQ(verbs->Visible, 1);
    EXPECT_FLOAT_EQ(verbs->Position.x, -0.9f + w + 0.01f);
    EXPECT_FLOAT_EQ(verbs->Position.y, 0.9f - 0.05f * 4 + 0.05f);
    EXPECT_EQ(RowTexts(*verbs), std::vector<std::string>{"Open"});
    Frame();
    // The pointer moves onto the submenu's row: it stays open, and a click
    // opens the chest.
    HoverAt(verbs->Position.x + 0.02f, verbs->Position.y - 0.025f);
    ASSERT_TRUE(verbs->Rows[0]->Hovered);
    for (int frame = 0; frame < 30; ++frame) Frame();
    EXPECT_EQ(verbs->Visible, 1);
    ClickAt(verbs->Position.x + 0.02f, verbs->Position.y - 0.025f);
    EXPECT_EQ(chest->IsOpen, 1);
    EXPECT_EQ(verbs->Visible, 0);

    // Opened again, then the pointer rests on another row of the menu.
    HoverAt(-0.9f + 0.02f, activateY);
    Frame();
    ASSERT_EQ(verbs->Visible, 1);
    const float editY = 0.9f - 0.05f * 2.5f;
    HoverAt(-0.9f + 0.02f, editY);
    ASSERT_TRUE(menu->EditItem->Hovered);
    int frames = 0;
    while (verbs->Visible && frames < 50) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 7);
}

// ============================================================================
// Portrait list
// ============================================================================

TEST_F(MenusGLTest, PortraitsShowTheirPicturesTheTurnFrameAndScroll) {
    Build();
    std::filesystem::create_directories(program / "Images" / "Avatars");
    WriteImage("Avatars/Ava.bmp", 8, 8, 255, 0, 0);
    TMainList* list = PortraitListOf(map);
    auto* ava = Creature(map, 1, 1);
    ava->Name = "Ava";
    ava->AvatarFile = "ava.BMP";
    ava->InitiativeTotal = 1;
    auto* bo = Creature(map, 2, 2);
    bo->InitiativeTotal = 2;
    list->AddThing(bo);
    list->AddThing(ava);
    list->Rebuild();
    Frame();
    // Ava first, at the list's corner; Bo 0.15 lower, without a picture.
    const float side = 0.15f;
    EXPECT_TRUE(Near(At(-0.95f + 0.03f, 0.8f + 0.03f), 255, 0, 0));
    EXPECT_NE(ava->AvatarTexture, nullptr);
    EXPECT_TRUE(Near(At(-0.95f + 0.03f, 0.8f - side + 0.03f), 255, 255, 255));
    EXPECT_TRUE(Background(At(-0.95f + 0.03f, 0.8f - 2 * side + 0.03f)));

    // Bo's turn: a green frame around his square.
    auto* initiative = map->InitiativeList;
    ASSERT_NE(initiative, nullptr);
    initiative->ClearList();
    initiative->Append(ava);
    initiative->Append(bo);
    initiative->CurrentIndex = 1;
    Frame();
    bool green = false;
    const int left = Px(-0.95f);
    const int bottom = Px(0.8f - side);
    for (int dx = -1; dx <= 2 && !green; ++dx)
        for (int y = bottom; y < bottom + 20 && !green; ++y) green = Near(gl.ReadPixel(left + dx, y), 0, 255, 0);
    EXPECT_TRUE(green);

    // Scrolled by 0.3, the column moves up.
    list->ScrollOffset = 0.3f;
    Frame();
    EXPECT_TRUE(Near(At(-0.95f + 0.03f, 0.8f - side + 0.3f + 0.03f), 255, 255, 255));
    EXPECT_TRUE(Background(At(-0.95f + 0.03f, 0.8f - side + 0.03f)));

    // A click on a portrait selects its creature.
    ClickAt(-0.95f + 0.03f, 0.8f - side + 0.3f + 0.03f);
    EXPECT_EQ(map->SelectedCount, 1);
    EXPECT_EQ(map->SelectedList.Get(0), bo);
}

TEST_F(MenusGLTest, ScrollButtonsDrawTheirPicturesAndScrollWhenClicked) {
    Build();
    WriteImage("Arrow_Up_Blk.bmp", 8, 8, 0, 255, 255);
    TMainList* list = PortraitListOf(map);
    for (int i = 0; i < 14; ++i) list->AddThing(Creature(map, i, 0));
    list->Rebuild();
    ASSERT_EQ(list->UpButton->Visible, 1);
    Frame();
    EXPECT_TRUE(Near(At(-0.95f + 0.02f, 0.965f + 0.02f), 0, 255, 255));
    // Without its picture the down button is still drawn and clicked.
    EXPECT_FALSE(Background(At(-0.95f + 0.02f, -0.996f + 0.02f)));
    ClickAt(-0.95f + 0.02f, -0.996f + 0.02f);
    EXPECT_FLOAT_EQ(list->ScrollTarget, 1.0f);
    ClickAt(-0.95f + 0.02f, 0.965f + 0.02f);
    EXPECT_FLOAT_EQ(list->ScrollTarget, 0.0f);
}

// ============================================================================
// Message window
// ============================================================================

TEST_F(MenusGLTest, TheMessageWindowIsDrawnWhenShownAndItsOkButtonClosesIt) {
    Build();
    WriteImage("zv_BKG04.bmp", 8, 8, 255, 255, 255);
    WriteImage("zv_Button.bmp", 8, 8, 0, 0, 255);
    auto* window = dynamic_cast<TMessageWindow*>(map->MessageWindow);
    window->Text.Add("Hello");
    window->TextChanged();
    Frame();
    EXPECT_TRUE(Background(At(0.0f, 0.4f)));
    window->ShowWindow();
    Frame();
    // Centred on (0, 0.4) with half-extents 0.2 x 0.4.
    EXPECT_TRUE(Near(At(0.0f, 0.4f), 255, 255, 255));
    EXPECT_TRUE(Near(At(-0.18f, 0.75f), 255, 255, 255));
    EXPECT_TRUE(Background(At(-0.25f, 0.4f)));
    const TButtonPanel* ok = window->OkButton;
    const float okX = window->Position.x + ok->Position.x;
    const float okY = window->Position.y + ok->Position.y;
    EXPECT_TRUE(Near(At(okX, okY), 0, 0, 255));
    ClickAt(okX, okY);
    EXPECT_EQ(window->Visible, 0);
    Frame();
    EXPECT_TRUE(Background(At(0.0f, 0.4f)));
}

// ============================================================================
// Compass
// ============================================================================

TEST_F(MenusGLTest, TheCompassShowsOnlyAroundATurnAndTurnsWithTheCamera) {
    Build();
    WriteHalves("Compass_Main.bmp", Bgr{0, 0, 255}, Bgr{255, 0, 0});
    TCompassPanel* compass = nullptr;
    for (Thing* thing : map->ActiveSlots())
        if (auto* found = dynamic_cast<TCompassPanel*>(thing)) compass = found;
    ASSERT_NE(compass, nullptr);
    auto field = std::make_unique<TField>();
    field->ViewedWorld = map;

    Frame();
    EXPECT_TRUE(Background(At(0.8f, 0.9f)));
    EXPECT_TRUE(Background(At(0.8f, 0.7f)));
    EXPECT_EQ(compass->Fade, 0);
    // The rose is never picked.
    EXPECT_FALSE(Hit(PickAt(0.8f, 0.8f), compass));

    field->Rotating = 1;
    field->Rotated = 1;
    for (int frame = 0; frame < 30; ++frame) Frame();
    EXPECT_EQ(compass->Fade, 205);
    const Pixel top = At(0.8f, 0.9f);
    const Pixel bottom = At(0.8f, 0.7f);
    EXPECT_FALSE(Background(top));
    EXPECT_FALSE(Background(bottom));
    // The two halves of the picture lie above and below the centre.
    EXPECT_FALSE(Near(top, bottom[0], bottom[1], bottom[2]));
    EXPECT_FALSE(Hit(PickAt(0.8f, 0.8f), compass));

    // Turned half round with the camera: the halves swap.
    map->Camera->SetHeading(180.0f);
    Frame();
    EXPECT_TRUE(Near(At(0.8f, 0.9f), bottom[0], bottom[1], bottom[2]));
    EXPECT_TRUE(Near(At(0.8f, 0.7f), top[0], top[1], top[2]));

    // The turn ends: fading for 41 frames, then gone.
    field->Rotating = 0;
    for (int frame = 0; frame < 10; ++frame) Frame();
    EXPECT_EQ(compass->Fade, 155);
    EXPECT_FALSE(Background(At(0.8f, 0.9f)));
    for (int frame = 0; frame < 30; ++frame) Frame();
    EXPECT_EQ(compass->Fade, 5);
    Frame();
    EXPECT_EQ(compass->Fade, 0);
    EXPECT_TRUE(Background(At(0.8f, 0.9f)));
    Frame();
    EXPECT_EQ(compass->Fade, 0);
}

}  // namespace
}  // namespace zarvo::testing
