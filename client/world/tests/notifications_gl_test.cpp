// Floating notifications as the map draws them through the camera's view:
// from every heading and pitch the text reads left to right and faces the
// viewer, its glyphs side by side on one line at their full advance.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "client/world/bitmap_fonts.h"
#include "client/world/field_view.h"
#include "client/world/notifications.h"
#include "client/world/tests/font_sheet_fixture.h"
#include "client/world/tests/scene_test_support.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

constexpr int kSize = 256;

// The glyphs of a text seen on the screen: the columns of the tall glyph
// and of the short one, and the lowest row of each.
struct TGlyphSpans {
    // Pixels that differ from the background.
    int Drawn = 0;
    int TallPixels = 0;
    int ShortPixels = 0;
    double TallX = 0;
    double ShortX = 0;
    int TallBottom = kSize;
    int ShortBottom = kSize;
};

class NotificationsGLTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        if (HasFailure()) return;
        ASSERT_TRUE(gl.Create(kSize, kSize)) << gl.error();
        glViewport(0, 0, kSize, kSize);
        vn3d::ResetDrawCaches();
        ViewAspect = 1.0f;
        TextScale = 0.02f;

        // "A" is a bar two pixels wide as high as its cell, "Z" a square
        // of two by two at the bottom of its cell: on the screen each glyph
        // says which it is, whatever order they come in.
        SheetImage sheet = FontSheet();
        for (int y = 0; y < kFontCellHeight; ++y)
            for (int x = 0; x < 2; ++x) sheet.SetGlyph('A', 12, x, y, {255, 255, 255});
        for (int y = kFontCellHeight - 2; y < kFontCellHeight; ++y)
            for (int x = 0; x < 2; ++x) sheet.SetGlyph('Z', 12, x, y, {255, 255, 255});
        sheet.Write(program / "Script5");
        FontSheet().Write(program / "Script6");
        InitBitmapFonts();
        ASSERT_NE(BitmapFonts[0].ListBase, 0u);

        map->FloatingNotifications = std::make_unique<TFloatingNotificationList>();
        map->FloatingNotifications->Owner = map;
        // A zoom at which a capital's advance is some 25 pixels.
        camera->SetZoomLevel(3);
        camera->SetX(0.5f);
        camera->SetZ(-0.3f);
    }
    void TearDown() override {
        FreeBitmapFonts();
        SceneTest::TearDown();
        gl.Destroy();
        ViewAspect = 1.0f;
    }

    // A frame as the play field draws one: the camera's projection, pitch,
    // heading and translation, then the map, on a blue background.
    void RenderFrame() {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_ALPHA_TEST);
        camera->ApplyProjection(true);
        glRotatef(-camera->Pitch, 1.0f, 0.0f, 0.0f);
        glRotatef(camera->Heading, 0.0f, 1.0f, 0.0f);
        camera->ApplyViewTranslation();
        map->Render();
        glFinish();
    }

    // The lit columns of the frame, told apart by their height.
    TGlyphSpans Spans() {
        const std::vector<std::uint8_t> pixels = gl.ReadPixels();
        TGlyphSpans spans;
        for (int x = 0; x < kSize; ++x) {
            int lit = 0;
            int bottom = kSize;
            for (int y = 0; y < kSize; ++y) {
                const std::uint8_t* p = &pixels[(std::size_t(y) * kSize + std::size_t(x)) * 4];
                if (!(p[0] == 0 && p[1] == 0 && p[2] == 255)) ++spans.Drawn;
                if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                    ++lit;
                    bottom = std::min(bottom, y);
                }
            }
            if (lit == kFontCellHeight) {
                ++spans.TallPixels;
                spans.TallX += x;
                spans.TallBottom = std::min(spans.TallBottom, bottom);
            } else if (lit == 2) {
                ++spans.ShortPixels;
                spans.ShortX += x;
                spans.ShortBottom = std::min(spans.ShortBottom, bottom);
            }
        }
        if (spans.TallPixels) spans.TallX /= spans.TallPixels;
        if (spans.ShortPixels) spans.ShortX /= spans.ShortPixels;
        return spans;
    }

    platform::testing::OffscreenGL gl;
};

TEST_F(NotificationsGLTest, ANotificationReadsLeftToRightFacingTheViewerFromEveryHeading) {
    // Nothing else of the map draws: what is lit below is the text.
    RenderFrame();
    EXPECT_EQ(Spans().Drawn, 0);

    // The text stands at the view centre, where a view unit is this many
    // pixels on the screen; facing the viewer, its second glyph starts one
    // advance of "A" right of the first.
    map->FloatingNotifications->Add("AZ", 0, 0.5f, 0.15f, -0.3f);
    const double pixelsPerUnit =
        kSize / 2.0 / (camera->GetEffectiveEyeDistance() * std::tan(camera->FieldOfView * M_PI / 360.0));
    const double advance = FontAdvanceWidth(0, 'A', TextScale) * pixelsPerUnit;
    ASSERT_GT(advance, 20.0);

    for (float pitch : {25.0f, 60.0f}) {
        for (float heading : {0.0f, 30.0f, 45.0f, 90.0f, 135.0f, 180.0f, 225.0f, 270.0f, 315.0f}) {
            SCOPED_TRACE(::testing::Message() << "heading " << heading << ", pitch " << pitch);
            camera->SetPitch(pitch);
            camera->SetHeading(heading);
            RenderFrame();
            const TGlyphSpans spans = Spans();
            // Both glyphs whole and apart, and nothing else.
            EXPECT_EQ(spans.Drawn, 2 * kFontCellHeight + 2 * 2);
            EXPECT_EQ(spans.TallPixels, 2);
            EXPECT_EQ(spans.ShortPixels, 2);
            if (spans.TallPixels != 2 || spans.ShortPixels != 2) continue;
            // The first glyph starts at the view centre, the last one right
            // of it by the advance, on the same line.
            EXPECT_NEAR(spans.TallX, kSize / 2.0 + 0.5, 1.0);
            EXPECT_LT(spans.TallX, spans.ShortX);
            EXPECT_NEAR(spans.ShortX - spans.TallX, advance, 1.0);
            EXPECT_EQ(spans.TallBottom, spans.ShortBottom);
        }
    }
}

}  // namespace
}  // namespace zarvo::testing
