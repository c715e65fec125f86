// The axis gizmo in an offscreen GL context: its line in its colour (yellow
// while hovered) and its wide pick quads, named by its place in the map.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <vector>

#include "client/world/tests/scene_test_support.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

class AxisGLTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(gl.Create(64, 64)) << gl.error();
        glViewport(0, 0, 64, 64);
        vn3d::ResetDrawCaches();
        axis = dynamic_cast<TAxis*>(map->AxisX);
        ASSERT_NE(axis, nullptr);
    }
    void TearDown() override {
        SceneTest::TearDown();
        gl.Destroy();
    }

    // 0.4 world units across the 64 pixels, the origin in the middle (half
    // a pixel up, so the x axis lies inside a pixel row).
    static void Projection() { glOrtho(-0.2, 0.2, -0.2 - 0.003125, 0.2 - 0.003125, -1, 1); }

    void Draw(std::int32_t pass) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        Projection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        axis->Render(pass);
        glFinish();
    }

    std::vector<std::uint32_t> NamesAt(int x, int y) {
        auto hits = platform::testing::PickNames(x, y, 1, Projection, [&] {
            glPushName(0);
            axis->Render(passPick);
            glPopName();
        });
        std::vector<std::uint32_t> names;
        for (const auto& hit : hits) names.insert(names.end(), hit.begin(), hit.end());
        return names;
    }

    // World x in 0..0.2 to pixel column.
    static int Column(float x) { return static_cast<int>((x + 0.2f) / 0.4f * 64); }

    platform::testing::OffscreenGL gl;
    TAxis* axis = nullptr;
};

TEST_F(AxisGLTest, TheLineIsDrawnInItsColourAndYellowWhileHovered) {
    struct Case {
        std::uint8_t hovered;
        std::array<std::uint8_t, 3> colour;
    };
    for (auto c : {Case{0, {255, 0, 0}}, {1, {255, 255, 0}}}) {
        axis->Hovered = c.hovered;
        Draw(passNormal);
        const auto pixel = gl.ReadPixel(Column(0.05f), 32);
        EXPECT_EQ(pixel[0], c.colour[0]) << int(c.hovered);
        EXPECT_EQ(pixel[1], c.colour[1]) << int(c.hovered);
        EXPECT_EQ(pixel[2], c.colour[2]) << int(c.hovered);
        // Beyond its end nothing is drawn.
        EXPECT_EQ(gl.ReadPixel(Column(0.15f), 32)[1], 255);
    }
}

TEST_F(AxisGLTest, OnlyThePickPassAddsTheWideQuads) {
    // Beside the line but inside a quad.
    const int x = Column(0.06f);
    const int y = 32 + 2;
    Draw(passNormal);
    const auto pixel = gl.ReadPixel(x, y);
    EXPECT_TRUE(pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255);

    ASSERT_EQ(axis->PickName, map->IndexOfThing(axis));
    const auto name = static_cast<std::uint32_t>(map->IndexOfThing(axis));
    EXPECT_EQ(NamesAt(x, y), (std::vector<std::uint32_t>{name}));
    EXPECT_EQ(NamesAt(Column(0.05f), 32), (std::vector<std::uint32_t>{name}));
    // Far from the axis nothing is hit.
    EXPECT_TRUE(NamesAt(4, 60).empty());
}

TEST_F(AxisGLTest, ThePickNameIsFoundOnTheFirstDraw) {
    EXPECT_EQ(axis->PickName, -1);
    Draw(passNormal);
    EXPECT_EQ(axis->PickName, map->IndexOfThing(axis));
    EXPECT_GE(axis->PickName, 0);
}

}  // namespace
}  // namespace zarvo::testing
