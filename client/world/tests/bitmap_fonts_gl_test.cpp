#include "client/world/bitmap_fonts.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/world/startup_services.h"
#include "client/world/tests/font_sheet_fixture.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

using testing::Bgr;
using testing::SheetImage;
using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel kBackground{0, 0, 255, 255};
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kDarkRed{176, 0, 0, 255};

// 800 pixels per view unit: the default advance of 0.02 is 16 pixels.
constexpr float kUnitsPerPixel = 0.08f / 64;
// The raster start: pixel (2, 2).
constexpr float kStart = 2 * kUnitsPerPixel;

// Builds the two fonts from generated sheets in a program folder of the
// test's own, and draws into the 64 x 64 offscreen buffer.
class BitmapFontsGL : public platform::testing::OffscreenGLTest {
protected:
    void SetUp() override {
        OffscreenGLTest::SetUp();
        if (HasFailure()) return;
        std::string pattern = (fs::temp_directory_path() / "worldbase_glfonts_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        ProgramFolder = pattern;

        SheetImage sheet0 = testing::FontSheet();
        // "A": its bottom-left pixel almost black (still opaque), the next one
        // exact black (transparent), a pixel in the third column, and the
        // top-left pixel of the cell.
        sheet0.SetGlyph('A', 12, 0, 17, {1, 0, 0});
        sheet0.SetGlyph('A', 12, 2, 17, {0, 0, 1});
        sheet0.SetGlyph('A', 12, 0, 0, {90, 90, 90});
        // Cells that must never show: a control code and a code past the
        // last glyph.
        sheet0.FillGlyph(31, 12, {255, 255, 255});
        sheet0.FillGlyph(250, 12, {255, 255, 255});
        sheet0.Write(ProgramFolder / "Script5");

        SheetImage sheet1 = testing::FontSheet();
        sheet1.SetGlyph('A', 11, 0, 17, {0, 255, 0});
        // Font 1's first glyph is filled: a font-0 code past the last glyph
        // that ran "list base + code - 32" would draw it.
        sheet1.FillGlyph(' ', 11, {255, 255, 255});
        // The sheet names are found whatever their letter case.
        sheet1.Write(ProgramFolder / "SCRIPT6");

        vn3d::ResetDrawCaches();
        TextScale = 0.02f;
    }

    void TearDown() override {
        FreeBitmapFonts();
        std::error_code ec;
        if (!ProgramFolder.empty()) fs::remove_all(ProgramFolder, ec);
        ProgramFolder.clear();
        OffscreenGLTest::TearDown();
    }

    // Clears to blue and sets a projection of kUnitsPerPixel per pixel with
    // the alpha test on, as the callers of the fonts do.
    void BeginFrame() {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64 * kUnitsPerPixel, 0, 64 * kUnitsPerPixel, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_ALPHA_TEST);
    }

    // The pixels of the rectangle [x0, x1) x [y0, y1) that differ from the
    // background.
    int Drawn(int x0, int y0, int x1, int y1) const {
        std::vector<std::uint8_t> pixels = gl.ReadPixels();
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &pixels[(std::size_t(y) * 64 + x) * 4];
                count += Pixel{p[0], p[1], p[2], p[3]} != kBackground;
            }
        return count;
    }
};

TEST_F(BitmapFontsGL, GlyphPixelsAreDrawnFromTheSheet) {
    InitBitmapFonts();
    ASSERT_NE(BitmapFonts[0].ListBase, 0u);
    ASSERT_NE(BitmapFonts[1].ListBase, 0u);
    EXPECT_EQ(BitmapFonts[0].PixelBytes, 192 * 288 * 4);
    BeginFrame();
    EXPECT_FLOAT_EQ(DrawText("A", 0, kStart, kStart, 0), -0.024f);
    glFinish();
    EXPECT_EQ(gl.ReadPixel(2, 2), kWhite);
    EXPECT_EQ(gl.ReadPixel(3, 2), kBackground);
    EXPECT_EQ(gl.ReadPixel(4, 2), kWhite);
    EXPECT_EQ(gl.ReadPixel(2, 2 + 17), kWhite);
    // Nothing else of the glyph is set.
    EXPECT_EQ(Drawn(0, 0, 64, 64), 3);
}

TEST_F(BitmapFontsGL, FontOneDrawsInDarkRed) {
    InitBitmapFonts();
    BeginFrame();
    EXPECT_FLOAT_EQ(DrawText("A", 1, kStart, kStart, 0), -0.02f);
    glFinish();
    EXPECT_EQ(gl.ReadPixel(2, 2), kDarkRed);
    EXPECT_EQ(Drawn(0, 0, 64, 64), 1);
}

TEST_F(BitmapFontsGL, ControlCodeNeitherDrawsNorAdvances) {
    InitBitmapFonts();
    BeginFrame();
    EXPECT_FLOAT_EQ(DrawText("\x1f" "A\x1f", 0, kStart, kStart, 0), -0.024f);
    glFinish();
    // "A" stands at the start and the filled cell of code 31 is not drawn.
    EXPECT_EQ(gl.ReadPixel(2, 2), kWhite);
    EXPECT_EQ(Drawn(0, 0, 64, 64), 3);
}

TEST_F(BitmapFontsGL, CodePastTheLastGlyphAdvancesWithoutDrawing) {
    InitBitmapFonts();
    BeginFrame();
    EXPECT_FLOAT_EQ(DrawText("\xfa" "A", 0, kStart, kStart, 0), -(0.02f + 0.024f));
    glFinish();
    // Neither the filled cell of code 250 nor font 1's filled space shows;
    // "A" follows one default advance (16 pixels) later.
    EXPECT_EQ(Drawn(0, 0, 18, 64), 0);
    EXPECT_EQ(gl.ReadPixel(18, 2), kWhite);
    EXPECT_EQ(Drawn(0, 0, 64, 64), 3);
}

TEST_F(BitmapFontsGL, EmptyTextDrawsNothingAndAnswersZero) {
    InitBitmapFonts();
    BeginFrame();
    EXPECT_EQ(DrawText("", 0, kStart, kStart, 0), 0.0f);
    EXPECT_EQ(DrawTextXY("", kStart, kStart), 0.0f);
    glFinish();
    EXPECT_EQ(Drawn(0, 0, 64, 64), 0);
}

TEST_F(BitmapFontsGL, DrawTextXYUsesFontZero) {
    InitBitmapFonts();
    BeginFrame();
    EXPECT_FLOAT_EQ(DrawTextXY("AA", kStart, kStart), -0.048f);
    glFinish();
    // The second "A" 0.024 units (19.2 pixels) on.
    EXPECT_EQ(gl.ReadPixel(2, 2), kWhite);
    EXPECT_EQ(gl.ReadPixel(21, 2), kWhite);
    EXPECT_EQ(Drawn(0, 0, 64, 64), 6);
}

TEST_F(BitmapFontsGL, MissingOrBrokenSheetsLeaveTheFontWithoutLists) {
    fs::remove(ProgramFolder / "Script5");
    // Font 1's sheet holds 8-bit pixels.
    SheetImage::Header eightBits;
    eightBits.bits = 8;
    testing::FontSheet().Write(ProgramFolder / "SCRIPT6", eightBits);
    InitBitmapFonts();
    for (const TBitmapFont& font : BitmapFonts) {
        EXPECT_EQ(font.ListBase, 0u);
        EXPECT_EQ(font.PixelBytes, 0);
        EXPECT_TRUE(font.Pixels.empty());
    }
    BeginFrame();
    // Texts only move the raster position; the widths are set all the same.
    EXPECT_FLOAT_EQ(DrawText("AH", 0, kStart, kStart, 0), -0.048f);
    EXPECT_FLOAT_EQ(DrawText("AH", 1, kStart, kStart, 0), -0.042f);
    glFinish();
    EXPECT_EQ(Drawn(0, 0, 64, 64), 0);
    FreeBitmapFonts();
}

TEST_F(BitmapFontsGL, FreeDeletesTheListsAndPixels) {
    InitBitmapFonts();
    const GLuint base0 = BitmapFonts[0].ListBase;
    const GLuint base1 = BitmapFonts[1].ListBase;
    ASSERT_TRUE(glIsList(base0) && glIsList(base0 + kFontListCount - 1));
    ASSERT_TRUE(glIsList(base1) && glIsList(base1 + kFontListCount - 1));
    FreeBitmapFonts();
    EXPECT_FALSE(glIsList(base0));
    EXPECT_FALSE(glIsList(base0 + kFontListCount - 1));
    EXPECT_FALSE(glIsList(base1));
    for (const TBitmapFont& font : BitmapFonts) {
        EXPECT_EQ(font.ListBase, 0u);
        EXPECT_EQ(font.PixelBytes, 0);
    }
    // Drawing after freeing draws nothing.
    BeginFrame();
    EXPECT_FLOAT_EQ(DrawText("A", 0, kStart, kStart, 0), -0.024f);
    glFinish();
    EXPECT_EQ(Drawn(0, 0, 64, 64), 0);
}

TEST_F(BitmapFontsGL, DrawingSwitchesLightingAndTexturingOffThroughTheCache) {
    InitBitmapFonts();
    BeginFrame();
    vn3d::SetGLLighting(true);
    vn3d::SetGLTexturing(true);
    DrawText("A", 0, kStart, kStart, 0);
    EXPECT_EQ(vn3d::GLLightingEnabled, 0);
    EXPECT_EQ(vn3d::GLTexturingEnabled, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint function = 0;
    GLfloat reference = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_EQ(function, GL_GREATER);
    EXPECT_FLOAT_EQ(reference, 0.7f);
}

TEST_F(BitmapFontsGL, ResetTextGLStateClearsDepthAndSetsWhite) {
    BeginFrame();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Leave depth 0 behind in one corner, then reset.
    glBegin(GL_QUADS);
    glVertex3f(0, 0, 0);
    glVertex3f(kStart * 4, 0, 0);
    glVertex3f(kStart * 4, kStart * 4, 0);
    glVertex3f(0, kStart * 4, 0);
    glEnd();
    vn3d::SetGLLighting(true);
    vn3d::SetGLTexturing(true);
    glColor3ub(10, 20, 30);
    ResetTextGLState();
    GLfloat depth = 0;
    glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(vn3d::GLLightingEnabled, 0);
    EXPECT_EQ(vn3d::GLTexturingEnabled, 0);
}

}  // namespace
}  // namespace zarvo
