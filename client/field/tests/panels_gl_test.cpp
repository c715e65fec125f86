// The in-view panels drawn and picked in an offscreen GL context through the
// map's panel pass: pictures at a panel's lower-left corner, missing and
// spoilt pictures, children nearer than their parent, control textures,
// the control bar with its segments, clicks resolved from a pick, button
// captions, the lists and the attack roll window.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "client/field/attack_roll_window.h"
#include "client/field/control_panel.h"
#include "client/field/field.h"
#include "client/field/render_frame.h"
#include "client/field/tests/panels_gl_frame.h"
#include "client/field/tests/panels_fixture.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/startup_services.h"
#include "client/world/tests/font_sheet_fixture.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

constexpr int kSize = 128;

class PanelsGLTest : public PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        ASSERT_TRUE(gl.Create(kSize, kSize)) << gl.error();
        SetUpPanelsGL(kSize);
        map = NewPanelMap();
        // The bar is tested on its own; elsewhere it stays out of the way.
        bar = ControlPanelOf(map);
        bar->FirstChild = nullptr;
    }
    void TearDown() override {
        FreeBitmapFonts();
        PanelsTest::TearDown();
        gl.Destroy();
    }

    // One frame of the map on a dark blue background.
    void Frame() { RenderPanelsFrame(map); }
    // The map's pick at a pixel (origin bottom left): the names hit.
    std::vector<std::uint32_t> PickAt(int x, int y) { return PanelsPickNames(map, x, y, kSize); }
    // Picks, marks the things hit as hovered and lets the map resolve the
    // click, as the field does.
    void ClickAt(int x, int y) {
        map->ClearHighlights();
        for (std::uint32_t name : PickAt(x, y))
            if (Thing* thing = map->GetThing(static_cast<int>(name))) thing->Hovered = 1;
        map->HandleClick();
    }
    bool Hit(const std::vector<std::uint32_t>& names, const Thing* thing) {
        for (std::uint32_t name : names)
            if (static_cast<std::int32_t>(name) == thing->MapIndex) return true;
        return false;
    }
    // Pixel of a point given in view coordinates (-1..+1).
    Pixel At(float x, float y) { return PixelAtView(gl, x, y, kSize); }
    static bool Near(const Pixel& p, int r, int g, int b) { return NearColour(p, r, g, b); }
    static bool Background(const Pixel& p) { return IsPanelsBackground(p); }

    void WriteFontSheets() { WriteWhiteFontSheets(ProgramFolder); }

    platform::testing::OffscreenGL gl;
    TWorld* map = nullptr;
    TControlPanel* bar = nullptr;
};

// ============================================================================
// Pictures
// ============================================================================

TEST_F(PanelsGLTest, APictureIsDrawnFromThePanelsLowerLeftCorner) {
    WriteImage("Red.bmp", 8, 8, 255, 0, 0);
    auto* panel = Add<TZPanel>(map);
    panel->SetX(-0.5f);
    panel->SetY(0.5f);
    // Any letter case finds the picture.
    panel->SetImageName("RED.BMP");
    Frame();
    EXPECT_EQ(panel->ImageName, "");
    EXPECT_NE(panel->ImageList, 0u);
    // (-0.5, 0.5) is pixel (32, 96); the picture covers 32..39 x 96..103.
    EXPECT_TRUE(Near(gl.ReadPixel(33, 97), 255, 0, 0));
    EXPECT_TRUE(Near(gl.ReadPixel(38, 102), 255, 0, 0));
    for (auto [x, y] : {std::pair{30, 97}, {41, 97}, {33, 94}, {33, 105}})
        EXPECT_TRUE(Background(gl.ReadPixel(x, y))) << x << ", " << y;

    // Released with the map's GL objects.
    map->ReleaseGLResources();
    EXPECT_EQ(panel->ImageList, 0u);
}

TEST_F(PanelsGLTest, AMissingOrSpoiltPictureIsTriedOnceAndDrawsNothing) {
    std::filesystem::create_directories(program / "Images");
    std::ofstream(program / "Images" / "Spoilt.bmp") << "BM this is no bitmap";
    WriteImage("Short.bmp", 8, 8, 255, 0, 0);
    // Cut the rows short: the header promises more than the file holds.
    std::filesystem::resize_file(program / "Images" / "Short.bmp", 80);
    std::vector<TZPanel*> panels;
    for (const char* name : {"Missing.bmp", "Spoilt.bmp", "Short.bmp"}) {
        auto* panel = Add<TZPanel>(map);
        panel->SetX(-0.5f);
        panel->SetY(0.5f);
        panel->SetImageName(name);
        panels.push_back(panel);
    }
    Frame();
    for (TZPanel* panel : panels) {
        EXPECT_EQ(panel->ImageName, "");
        EXPECT_EQ(panel->ImageList, 0u);
    }
    EXPECT_TRUE(Background(gl.ReadPixel(33, 97)));
    // A picture that appears later is not looked for again.
    WriteImage("Missing.bmp", 8, 8, 255, 0, 0);
    Frame();
    EXPECT_EQ(panels[0]->ImageList, 0u);
    EXPECT_TRUE(Background(gl.ReadPixel(33, 97)));
}

// ============================================================================
// Children and picking
// ============================================================================

TEST_F(PanelsGLTest, ChildrenAreDrawnAndPickedNearerThanTheirParent) {
    WriteImage("Green.bmp", 32, 32, 0, 255, 0);
    WriteImage("Yellow.bmp", 16, 16, 255, 255, 0);
    auto* window = Add<TZPanel>(map);
    window->SetX(-0.5f);
    window->SetY(-0.5f);
    window->ViewWidth = 0.5f;
    window->ViewHeight = 0.5f;
    window->SetImageName("Green.bmp");
    auto* child = Add<TZPanel>(map);
    // The child starts at the parent's corner, over the parent's picture.
    child->SetImageName("Yellow.bmp");
    child->ViewWidth = 0.125f;
    child->ViewHeight = 0.125f;
    window->AddChild(child);
    auto* hidden = Add<TZPanel>(map);
    hidden->SetX(0.25f);
    hidden->SetY(0.25f);
    hidden->OnGround = 0;
    window->AddChild(hidden);

    Frame();
    // The parent's picture covers 32..63 from (32, 32); the child's lies on
    // its corner.
    EXPECT_TRUE(Near(gl.ReadPixel(34, 34), 255, 255, 0));
    EXPECT_TRUE(Near(gl.ReadPixel(34, 56), 0, 255, 0));

    auto names = PickAt(34, 34);
    EXPECT_TRUE(Hit(names, child));
    EXPECT_TRUE(Hit(names, window));
    names = PickAt(50, 50);
    EXPECT_FALSE(Hit(names, child));
    EXPECT_TRUE(Hit(names, window));
    // The hidden child is neither drawn nor picked.
    EXPECT_FALSE(Hit(PickAt(49 + 16, 49 + 16), hidden));
    EXPECT_TRUE(PickAt(100, 100).empty());
}

// ============================================================================
// Controls
// ============================================================================

TEST_F(PanelsGLTest, AButtonShowsItsHighlightWhileHovered) {
    WriteImage("zv_Button.bmp", 8, 8, 0, 0, 255);
    WriteImage("zv_ButtonH.bmp", 8, 8, 255, 255, 0);
    auto* button = Add<TButtonPanel>(map);
    button->SetX(0.5f);
    button->SetY(0.5f);
    Frame();
    // Centred on its position, twice as wide as its size field.
    EXPECT_TRUE(Near(At(0.5f, 0.5f), 0, 0, 255));
    EXPECT_TRUE(Near(At(0.46f, 0.54f), 0, 0, 255));
    EXPECT_TRUE(Background(At(0.4f, 0.5f)));
    button->Hovered = 1;
    Frame();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), 255, 255, 0));
    EXPECT_TRUE(Hit(PickAt(96, 96), button));
}

TEST_F(PanelsGLTest, ControlsWithoutTheirPicturesStillDrawAndPick) {
    auto* button = Add<TButtonPanel>(map);
    button->SetX(0.5f);
    button->SetY(0.5f);
    auto* edit = Add<TEditPanel>(map);
    edit->SetX(-0.5f);
    edit->SetY(0.5f);
    Frame();
    EXPECT_FALSE(Background(At(0.5f, 0.5f)));
    EXPECT_FALSE(Background(At(-0.5f, 0.5f)));
    // The empty textures stay in the map's table.
    EXPECT_NE(map->TextureTable->FindByName("zv_Button"), nullptr);
    EXPECT_NE(map->TextureTable->FindByName("zv_BKG03"), nullptr);
    EXPECT_TRUE(Hit(PickAt(96, 96), button));
    EXPECT_TRUE(Hit(PickAt(32, 96), edit));
}

TEST_F(PanelsGLTest, AButtonCaptionIsCentredByItsLength) {
    WriteFontSheets();
    WriteImage("zv_Button.bmp", 8, 8, 96, 0, 0);
    auto* button = Add<TButtonPanel>(map);
    // Ten characters start 0.1 left of the centre: pixel 57.6 of 128.
    button->Text = "AAAAAAAAAA";
    button->ViewWidth = 0.4f;
    button->ViewHeight = 0.2f;
    Frame();
    const int row = static_cast<int>((1.0f - 0.03f) * 0.5f * kSize) + 8;
    EXPECT_TRUE(Near(gl.ReadPixel(60, row), 255, 255, 255));
    EXPECT_TRUE(Near(gl.ReadPixel(55, row), 96, 0, 0));
}

TEST_F(PanelsGLTest, AListDrawsOnlyWhileAThingIsShown) {
    WriteImage("zv_BKG02.bmp", 8, 8, 0, 200, 200);
    auto* list = bar->FeatsList;
    Frame();
    EXPECT_TRUE(Background(At(0.75f, 0.0f)));
    EXPECT_FALSE(Hit(PickAt(112, 64), list));
    list->SetThing(Creature(map));
    Frame();
    EXPECT_TRUE(Near(At(0.75f, -0.5f), 0, 200, 200));
    auto names = PickAt(112, 64);
    EXPECT_TRUE(Hit(names, list));
}

// ============================================================================
// The control bar
// ============================================================================

TEST_F(PanelsGLTest, TheBarDrawsItsSegmentAndAPickedButtonTakesTheClick) {
    WriteImage("zb_Attack.bmp", 16, 16, 255, 0, 0);
    WriteImage("zb_ArrowMove.bmp", 16, 16, 0, 255, 0);
    bar->SetX(-0.9f);
    bar->SetY(-0.9f);
    bar->UpdateLayout();
    auto* creature = Creature(map);
    SelectOnly(map, {creature});
    Frame();
    // Attack over Ability/Feat (16 pixels each, the lower row 21 high), Move
    // beside it; the rest of the bar is black.
    const int left = static_cast<int>(0.1f * 0.5f * kSize);
    const int bottom = left;
    EXPECT_TRUE(Near(gl.ReadPixel(left + 2, bottom + 21 + 2), 255, 0, 0));
    EXPECT_TRUE(Near(gl.ReadPixel(left + 16 + 2, bottom + 21 + 2), 0, 255, 0));
    EXPECT_TRUE(Near(gl.ReadPixel(left + 2, bottom + 2), 0, 0, 0));

    ClickAt(left + 4, bottom + 21 + 4);
    EXPECT_EQ(bar->Mode, bar->AttackButton);
    EXPECT_EQ(map->StatusText, "Select target to attack");
    Frame();
    // Only Cancel is left, in the lower row.
    EXPECT_FALSE(Near(gl.ReadPixel(left + 2, bottom + 21 + 2), 255, 0, 0));
    EXPECT_TRUE(Hit(PickAt(left + 48 + 4, bottom + 4), bar->CancelButton));

    // Nothing selected: the player's bar is not drawn at all.
    map->ClearSelection(0);
    map->SelectionChanged();
    bar->SetMode(nullptr);
    Frame();
    EXPECT_TRUE(Background(gl.ReadPixel(left + 2, bottom + 2)));
    EXPECT_TRUE(PickAt(left + 4, bottom + 21 + 4).empty());
}

// ============================================================================
// The attack roll window
// ============================================================================

TEST_F(PanelsGLTest, TheAttackWindowIsDrawnAndPickedOnlyWithAnAttacker) {
    WriteImage("zv_BKG02.bmp", 8, 8, 200, 200, 200);
    auto* window = dynamic_cast<TAttackRollWindow2*>(map->AttackPanel);
    ASSERT_NE(window, nullptr);
    Frame();
    EXPECT_TRUE(Background(At(-0.5f, 0.7f)));
    EXPECT_TRUE(PickAt(32, 108).empty());

    auto* attacker = Creature(map);
    window->SetAttacker(attacker);
    window->SelectAttack(0, "");
    Frame();
    EXPECT_TRUE(Near(At(-0.6f, 0.6f), 200, 200, 200));
    // The Ok button sits at (0.15, -0.15) from the window's centre.
    auto names = PickAt(static_cast<int>((1.0f - 0.35f) * 0.5f * kSize), static_cast<int>((1.0f + 0.55f) * 0.5f * kSize));
    EXPECT_TRUE(Hit(names, window));
    EXPECT_TRUE(Hit(names, window->OkButton));
}

}  // namespace
}  // namespace zarvo::testing
