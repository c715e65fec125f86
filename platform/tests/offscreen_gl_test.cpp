/*
 * Draws a red quad on a blue background, then checks the picture by reading pixels back and by
 * picking. Drawing and picking share the same two callbacks, so both work on one scene.
 */
#include "platform/testing/offscreen_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace platform::testing {
namespace {

// Multiplies the current matrix instead of replacing it, so the drawing test loads the identity
// first.
void Projection() { glOrtho(-1, 1, -1, 1, -1, 1); }

// A red quad over the left half of the view, under pick name 7.
void DrawQuad() {
    glLoadIdentity();
    // GL ignores name stack calls outside selection mode, so this does not affect the normal
    // drawing.
    glPushName(7);
    glColor3ub(255, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(0, -1);
    glVertex2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopName();
}

TEST_F(OffscreenGLTest, DrawsReadsBackAndPicks) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    Projection();
    glMatrixMode(GL_MODELVIEW);
    DrawQuad();
    glFinish();

    auto left = gl.ReadPixel(10, 32);
    auto right = gl.ReadPixel(54, 32);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255);

    auto hit = PickNames(10, 32, 3, Projection, DrawQuad);
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0], std::vector<std::uint32_t>{7});
    EXPECT_TRUE(PickNames(54, 32, 3, Projection, DrawQuad).empty());
}

}  // namespace
}  // namespace platform::testing
