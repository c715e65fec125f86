// The character window drawn and picked in an offscreen GL context: the
// cells with their background picture, the border, the close button made
// on the first draw, the carried items scaled into their cells and picked
// by their own names, the body picture, the map's panel pass showing and
// hiding the windows, and the text routine the sheet plug-in draws with.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/interface_hooks.h"
#include "client/field/render_frame.h"
#include "client/field/tests/panels_gl_frame.h"
#include "client/field/tests/sheet_fixture.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/startup_services.h"
#include "client/world/tests/font_sheet_fixture.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

constexpr int kSize = 256;

// The region of the view the close-up tests look at: the window's grid at
// (0, -0.5) and a little around it.
constexpr double kLeft = -0.1, kRight = 0.6, kBottom = -0.6, kTop = 0.1;

class InventoryWindowGLTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        ASSERT_TRUE(gl.Create(kSize, kSize)) << gl.error();
        SetUpPanelsGL(kSize);
        glEnable(GL_COLOR_MATERIAL);
        WriteImage("zv_InventoryBackground.bmp", 8, 8, 255, 0, 0);
        WriteImage("zv_InventoryBorder.bmp", 8, 8, 0, 255, 0);
        WriteImage("zv_InventoryMale.bmp", 8, 8, 255, 255, 0);
        // Other panels of the map stay out of the way.
        for (Thing* thing : map->ActiveSlots())
            if (auto* panel = dynamic_cast<TBasePanel*>(thing)) panel->OnGround = 0;
    }
    void TearDown() override {
        FreeBitmapFonts();
        SheetTest::TearDown();
        gl.Destroy();
    }

    void Clear() { ClearToPanelsBackground(); }
    static void CloseUp() { glOrtho(kLeft, kRight, kBottom, kTop, -1.0, 1.0); }
    // The window alone, seen close up.
    void DrawCloseUp(TInventoryPanel* window) {
        Clear();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        CloseUp();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor3f(1.0f, 1.0f, 1.0f);
        window->Render(passPanels);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // A frame of the whole map (its panel pass draws in view coordinates).
    void MapFrame() { RenderPanelsFrame(map); }
    // The pixel of a view point in the close-up.
    Pixel CloseUpAt(float x, float y) {
        return gl.ReadPixel(static_cast<int>((x - kLeft) / (kRight - kLeft) * kSize),
                            static_cast<int>((y - kBottom) / (kTop - kBottom) * kSize));
    }
    // The pixel of a view point in a map frame.
    Pixel At(float x, float y) { return PixelAtView(gl, x, y, kSize); }
    // The names hit at a view point of the close-up.
    std::vector<std::uint32_t> PickCloseUp(TInventoryPanel* window, float x, float y) {
        const int px = static_cast<int>((x - kLeft) / (kRight - kLeft) * kSize);
        const int py = static_cast<int>((y - kBottom) / (kTop - kBottom) * kSize);
        auto hits = platform::testing::PickNames(px, py, 2, CloseUp, [window] {
            glPushName(0);
            glLoadIdentity();
            window->Render(passPick);
        });
        std::vector<std::uint32_t> names;
        for (const auto& hit : hits)
            if (!hit.empty()) names.push_back(hit.back());
        return names;
    }
    static bool Near(const Pixel& p, int r, int g, int b) { return NearColour(p, r, g, b, 40); }
    static bool Background(const Pixel& p) { return Near(p, 0, 0, 64); }
    static bool Contains(const std::vector<std::uint32_t>& names, const Thing* thing) {
        for (std::uint32_t name : names)
            if (static_cast<std::int32_t>(name) == thing->MapIndex) return true;
        return false;
    }

    // A creature whose window is shown, with a grid of the given size.
    TInventoryPanel* ShownWindow(Thing* creature, std::int32_t columns, std::int32_t rows) {
        creature->InventoryX = columns;
        creature->InventoryY = rows;
        Inventory().Show(creature, true);
        return WindowOf(creature);
    }

    platform::testing::OffscreenGL gl;
};

// ============================================================================
// The face
// ============================================================================

TEST_F(InventoryWindowGLTest, TheCellsShowTheBackgroundThroughItsAlphaAndNothingLiesOutsideTheGrid) {
    TLiveMobile* creature = NewCreature("Aldo");
    TInventoryPanel* window = ShownWindow(creature, 4, 3);
    DrawCloseUp(window);
    // Cell (1, 1) and cell (3, 2): red at alpha 192 over the dark blue.
    for (auto [c, r] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{0, 0}}) {
        const Pixel p = CloseUpAt(0.05f * c, -0.5f + 0.05f * r);
        EXPECT_TRUE(Near(p, 192, 0, 16)) << c << ", " << r << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
    // Right of the grid and its border, and above it.
    EXPECT_TRUE(Background(CloseUpAt(0.3f, -0.45f)));
    EXPECT_TRUE(Background(CloseUpAt(0.1f, -0.3f)));
    // The textures were added once each, under their names and a number.
    EXPECT_NE(window->Background, nullptr);
    EXPECT_NE(window->Border, nullptr);
    EXPECT_EQ(window->Background->Name8().rfind("zv_InventoryBackground", 0), 0u);
    EXPECT_EQ(window->Background->Alpha, 192);
    EXPECT_TRUE(window->Border->AlphaFromBrightness);
    EXPECT_EQ(window->Border->AlphaThreshold, 1);
}

TEST_F(InventoryWindowGLTest, TheBorderRunsAlongTheFourSides) {
    TLiveMobile* creature = NewCreature("Aldo");
    TInventoryPanel* window = ShownWindow(creature, 4, 3);
    DrawCloseUp(window);
    const TInventoryEdges e = InventoryEdges(4, 3);
    // The middle of each strip, away from the cells: green.
    const float midY = -0.5f + 0.05f;
    const float midX = 0.075f;
    const std::array<std::pair<float, float>, 4> strips = {{
        {e.LowX + 0.004f, midY},
        {e.HighX + 0.0125f + 0.008f, midY},
        {midX, -0.5f + e.HighY + 0.02f},
        {midX, -0.5f + e.LowY + 0.004f},
    }};
    for (auto [x, y] : strips) {
        const Pixel p = CloseUpAt(x, y);
        EXPECT_TRUE(Near(p, 0, 255, 0)) << x << ", " << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
}

TEST_F(InventoryWindowGLTest, NothingIsDrawnOrPickedWithoutACreature) {
    TLiveMobile* creature = NewCreature("Aldo");
    TInventoryPanel* window = ShownWindow(creature, 4, 3);
    window->Creature = nullptr;
    DrawCloseUp(window);
    EXPECT_TRUE(Background(CloseUpAt(0.05f, -0.45f)));
    EXPECT_TRUE(PickCloseUp(window, 0.05f, -0.45f).empty());
    EXPECT_EQ(window->CloseButton, nullptr);
}

TEST_F(InventoryWindowGLTest, TheCloseButtonIsMadeOnTheFirstDrawBesideTheTopRightCorner) {
    TLiveMobile* creature = NewCreature("Aldo");
    TInventoryPanel* window = ShownWindow(creature, 10, 4);
    EXPECT_EQ(window->CloseButton, nullptr);
    const int things = map->ThingCount();
    DrawCloseUp(window);
    TButtonPanel* button = window->CloseButton;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(map->ThingCount(), things + 1);
    EXPECT_EQ(window->FirstChild, button);
    EXPECT_EQ(button->Text, "X");
    EXPECT_EQ(button->Caption, "Close this window");
    EXPECT_FLOAT_EQ(button->ViewWidth, 0.012f);
    EXPECT_FLOAT_EQ(button->ViewHeight, 0.025f);
    EXPECT_NEAR(button->Position.x, 0.4575f + 0.0375f, 1e-6f);
    EXPECT_NEAR(button->Position.y, 0.17f, 1e-6f);

    // A grid grown since is followed on the next draw, with the same button.
    creature->InventoryY = 10;
    DrawCloseUp(window);
    EXPECT_EQ(window->CloseButton, button);
    EXPECT_EQ(map->ThingCount(), things + 1);
    EXPECT_NEAR(button->Position.y, 0.47f, 1e-6f);

    // Its click closes the window and the body picture of the creature.
    button->Click();
    EXPECT_FALSE(window->Visible);
    EXPECT_FALSE(Inventory().PlacementWindow->Visible);
}

TEST_F(InventoryWindowGLTest, TheCloseButtonOfAFreedWindowIsHiddenAndClosesNothing) {
    TLiveMobile* creature = NewCreature("Aldo");
    TInventoryPanel* window = ShownWindow(creature, 4, 3);
    DrawCloseUp(window);
    TButtonPanel* button = window->CloseButton;
    ASSERT_NE(button, nullptr);
    map->FreeThing(window);
    EXPECT_EQ(button->ParentPanel, nullptr);
    EXPECT_FALSE(button->OnGround);
    // A click that still reaches it (a pick of an earlier frame) is ignored.
    button->Click();
    EXPECT_TRUE(Inventory().PlacementWindow->Visible);
}

// ============================================================================
// Carried items
// ============================================================================

TEST_F(InventoryWindowGLTest, ItemsAreScaledIntoOneCellUnlessTheirModelDeclaresAnInventorySize) {
    TLiveMobile* creature = NewCreature("Aldo");
    struct Case {
        const char* what;
        float width, depth;
        float scale;
    };
    const std::vector<Case> cases = {
        {"wider than deep", 0.2f, 0.1f, 0.25f},
        {"deeper than wide", 0.1f, 0.4f, 0.125f},
        {"flat as a point", 0.0f, 0.0f, 0.05f},
    };
    std::vector<Thing*> items;
    for (const Case& c : cases) {
        Thing* item = Carry(creature, c.what, c.width, c.depth);
        if (c.width == 0.0f) {
            TModelShape point;
            point.Min = {0.0f, 0.0f, 0.0f};
            point.Max = {0.0f, 0.0f, 0.0f};
            item->ReplaceModel(MakeModel(point).release(), true);
        }
        items.push_back(item);
    }
    // Declared sizes come with the model file.
    TModelShape sword;
    sword.Max = {0.3f, 0.02f, 0.05f};
    sword.Properties = "InvReqX\t2\r\nInvReqY\t1";
    WriteModelFile(models / "Sword.cgm", sword);
    Thing* declared = Add<TBaseItem>(map);
    declared->SetModelFile("Sword.cgm");
    ASSERT_NE(declared->CurrentModel(), nullptr);
    ASSERT_FLOAT_EQ(declared->InventoryScale, 1.0f);
    creature->AddCarriedItem(declared);
    // An item without a model is left alone.
    Thing* bare = Carry(creature, "bare", 0.0f, 0.0f);

    TInventoryPanel* window = ShownWindow(creature, 10, 10);
    DrawCloseUp(window);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(items[i]->InventoryScale, cases[i].scale, 1e-6f);
        EXPECT_TRUE(items[i]->InventoryPlaced);
    }
    EXPECT_FLOAT_EQ(declared->InventoryScale, 1.0f);
    EXPECT_FALSE(bare->InventoryPlaced);
    EXPECT_FLOAT_EQ(bare->InventoryScale, 0.0f);
    // Placed in the order carried, along the top row.
    EXPECT_EQ((std::vector<int>{items[0]->InventoryX, items[1]->InventoryX, items[2]->InventoryX,
                                declared->InventoryX}),
              (std::vector<int>{0, 1, 2, 3}));
    for (Thing* item : {items[0], items[1], items[2], declared}) EXPECT_EQ(item->InventoryY, 9);

    // Cells stay between draws; a scale once computed is kept.
    items[0]->InventoryScale = 0.5f;
    DrawCloseUp(window);
    EXPECT_FLOAT_EQ(items[0]->InventoryScale, 0.5f);
    EXPECT_EQ(items[1]->InventoryX, 1);
}

TEST_F(InventoryWindowGLTest, CarriedItemsArePickedByTheirOwnNamesInTheirCells) {
    TLiveMobile* creature = NewCreature("Aldo");
    Thing* ring = Carry(creature, "Ring", 0.1f, 0.1f);
    TInventoryPanel* window = ShownWindow(creature, 4, 3);
    DrawCloseUp(window);
    ASSERT_TRUE(ring->InventoryPlaced);
    ASSERT_EQ(ring->InventoryX, 0);
    ASSERT_EQ(ring->InventoryY, 2);

    const std::vector<std::uint32_t> onRing = PickCloseUp(window, 0.0f, -0.5f + 0.1f);
    EXPECT_TRUE(Contains(onRing, ring));
    EXPECT_TRUE(Contains(onRing, window));
    const std::vector<std::uint32_t> onEmptyCell = PickCloseUp(window, 0.1f, -0.5f + 0.05f);
    EXPECT_FALSE(Contains(onEmptyCell, ring));
    EXPECT_TRUE(Contains(onEmptyCell, window));

    // An item moved to another cell is picked there.
    ring->InventoryX = 3;
    ring->InventoryY = 0;
    EXPECT_TRUE(Contains(PickCloseUp(window, 0.15f, -0.5f), ring));
    EXPECT_FALSE(Contains(PickCloseUp(window, 0.0f, -0.5f + 0.1f), ring));
}

TEST_F(InventoryWindowGLTest, TheItemsOfACreatureThatIsNoMobileAreNotDrawn) {
    auto* chest = Add<TBaseItem>(map);
    chest->CarriedItems = std::make_unique<TThingList>();
    Thing* coin = Add<TBaseItem>(map);
    TModelShape shape;
    coin->ReplaceModel(MakeModel(shape).release(), true);
    chest->CarriedItems->Append(coin);
    TInventoryPanel* window = ShownWindow(chest, 4, 3);
    DrawCloseUp(window);
    EXPECT_FALSE(coin->InventoryPlaced);
    EXPECT_FLOAT_EQ(coin->InventoryScale, 0.0f);
    // The grid itself is drawn.
    EXPECT_TRUE(Near(CloseUpAt(0.05f, -0.45f), 192, 0, 16));
}

// ============================================================================
// Through the map's panel pass
// ============================================================================

TEST_F(InventoryWindowGLTest, TheMapDrawsTheShownWindowsAndTheBodyPictureUntilTheyAreClosed) {
    TLiveMobile* creature = NewCreature("Aldo");
    MapFrame();
    // Nothing before the window is shown (the placement window is hidden).
    EXPECT_TRUE(Background(At(0.05f, -0.45f)));
    EXPECT_TRUE(Background(At(-0.14f, -0.27f)));

    TInventoryPanel* window = ShownWindow(creature, 10, 10);
    // Panels join the map's panel pass once placed.
    map->Step();
    MapFrame();
    EXPECT_TRUE(Near(At(0.1f, -0.4f), 192, 0, 16));
    // The body picture, opaque yellow, centred on (-0.14, -0.27).
    EXPECT_TRUE(Near(At(-0.14f, -0.27f), 255, 255, 0));
    EXPECT_TRUE(Near(At(-0.14f + 0.09f, -0.27f - 0.24f), 255, 255, 0));
    EXPECT_TRUE(Background(At(-0.14f - 0.12f, -0.27f)));

    window->CloseClick();
    MapFrame();
    EXPECT_TRUE(Background(At(0.1f, -0.4f)));
    EXPECT_TRUE(Background(At(-0.14f, -0.27f)));
}

// ============================================================================
// The plug-in's text routine
// ============================================================================

TEST_F(InventoryWindowGLTest, ThePluginsTextIsWhiteAndDrawnOverWhatIsNearer) {
    SheetImage sheet = FontSheet();
    for (int code = 33; code < 127; ++code) sheet.FillGlyph(code, 12, Bgr{255, 255, 255});
    sheet.Write(ProgramFolder / "Script5");
    sheet.Write(ProgramFolder / "Script6");
    InitBitmapFonts();

    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    std::snprintf(block->DrawString, sizeof block->DrawString, "%s", "MMMM");
    block->DrawX = -0.5f;
    block->DrawY = 0.5f;
    OpenSheet(NewCreature("Aldo"));

    // A frame that ends near the viewer in grey, with lighting and
    // texturing left on.
    Clear();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    vn3d::SetGLLighting(false);
    vn3d::SetGLTexturing(false);
    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, -0.9f);
    glVertex3f(1.0f, -1.0f, -0.9f);
    glVertex3f(1.0f, 1.0f, -0.9f);
    glVertex3f(-1.0f, 1.0f, -0.9f);
    glEnd();
    vn3d::SetGLLighting(true);
    vn3d::SetGLTexturing(true);
    glColor3f(0.1f, 0.1f, 0.1f);

    TField field;
    TFieldRenderer renderer{field};
    renderer.DrawSheet();
    ASSERT_EQ(block->Calls, 1);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // White glyphs right of and above the text's origin, grey elsewhere.
    int white = 0;
    const int x0 = static_cast<int>(0.25f * kSize), y0 = static_cast<int>(0.75f * kSize);
    for (int y = y0; y < y0 + 18; ++y)
        for (int x = x0; x < x0 + 48; ++x)
            if (Near(gl.ReadPixel(x, y), 255, 255, 255)) ++white;
    EXPECT_GT(white, 100);
    EXPECT_TRUE(Near(gl.ReadPixel(x0 - 20, y0 - 20), 128, 128, 128));
}

}  // namespace
}  // namespace zarvo::testing
