// The view volume: boxes and spheres against the planes of orthographic and
// perspective views, the matrices in use read from GL, and the promise
// drawing relies on: nothing the volume lets go could have put a pixel or a
// selection hit where the view or the pick looks.
#include "engine/view_volume.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/testing/offscreen_gl.h"

namespace vn3d {
namespace {

using platform::testing::OffscreenGLTest;
using platform::testing::PickNames;

// The matrices GL makes for a projection and a model-view.
template <class Projection, class ModelView>
TViewVolume VolumeOf(Projection projection, ModelView modelView) {
    std::array<float, 16> p{};
    std::array<float, 16> m{};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    projection();
    glGetFloatv(GL_PROJECTION_MATRIX, p.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    modelView();
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return TViewVolume::FromMatrices(p.data(), m.data());
}

TEST(ViewVolume, ADefaultVolumeSkipsNothing) {
    const TViewVolume everything;
    EXPECT_FALSE(everything.BoxOutside({1e6f, 1e6f, 1e6f}, {2e6f, 2e6f, 2e6f}));
    EXPECT_FALSE(everything.SphereOutside({-1e6f, 0, 0}, 0));
}

TEST(ViewVolume, BoxesAndSpheresAgainstAnOrthographicView) {
    // glOrtho(-1, 1, -1, 1, -10, 10) with an identity model-view.
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const TViewVolume view = TViewVolume::FromMatrices(projection, identity);
    struct Box {
        TVector3 Min, Max;
        bool Outside;
    };
    for (const Box& c : {Box{{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, false},   // inside
                         Box{{0.9f, 0.9f, 0}, {3, 3, 0}, false},           // across a corner
                         Box{{-5, -0.1f, 0}, {5, 0.1f, 0}, false},         // across the whole view
                         Box{{1.01f, 0, 0}, {2, 1, 0}, true},              // right of it
                         Box{{-2, -2, 0}, {-1.01f, 2, 0}, true},           // left of it
                         Box{{0, 1.01f, 0}, {1, 2, 0}, true},              // above it
                         Box{{0, 0, 10.5f}, {1, 1, 11}, true},             // beyond the depth range
                         Box{{1.0005f, 0, 0}, {2, 1, 0}, false}})          // within the slack
        EXPECT_EQ(view.BoxOutside(c.Min, c.Max), c.Outside) << c.Min.x << " " << c.Min.y << " " << c.Min.z;

    EXPECT_FALSE(view.SphereOutside({1.4f, 0, 0}, 0.5f));
    EXPECT_TRUE(view.SphereOutside({1.6f, 0, 0}, 0.5f));
    EXPECT_TRUE(view.SphereOutside({1.6f, 1.6f, 0}, 0.5f));
    EXPECT_FALSE(view.SphereOutside({0, -1.2f, 0}, 0.25f));
}

class ViewVolumeGLTest : public OffscreenGLTest {};

TEST_F(ViewVolumeGLTest, ThePerspectiveViewLeavesOutWhatIsBehindTheEyeOrBesideTheCone) {
    const TViewVolume view = VolumeOf([] { gluPerspective(60, 1, 0.1, 100); },
                                      [] { gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0); });
    EXPECT_FALSE(view.SphereOutside({0, 0, 0}, 0.1f));
    // Behind the eye.
    EXPECT_TRUE(view.SphereOutside({0, 0, 7}, 0.5f));
    // Beyond the far plane.
    EXPECT_TRUE(view.SphereOutside({0, 0, -200}, 1));
    // Beside the cone at the depth of the origin (half width tan 30 x 5).
    EXPECT_TRUE(view.SphereOutside({3.5f, 0, 0}, 0.5f));
    EXPECT_FALSE(view.SphereOutside({3.2f, 0, 0}, 0.5f));
}

TEST_F(ViewVolumeGLTest, CurrentReadsTheMatricesInUse) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 0, 0);
    const TViewVolume view = TViewVolume::Current();
    // The model-view moves everything 5 to the right: what shows lies
    // around x = -5 in its own coordinates.
    EXPECT_FALSE(view.BoxOutside({-5.5f, -0.5f, 0}, {-4.5f, 0.5f, 0}));
    EXPECT_TRUE(view.BoxOutside({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}));
}

// A grid of small squares over a turned perspective view; picks at several
// pixels: every square that the pick hits is one the pick's volume keeps,
// and the volume leaves out most of the others.
TEST_F(ViewVolumeGLTest, WhatThePickHitsIsNeverLeftOut) {
    auto projection = [] { gluPerspective(50, 1, 0.05, 50); };
    auto modelView = [] {
        glRotatef(35, 1, 0, 0);
        glRotatef(20, 0, 1, 0);
        glTranslatef(0.3f, -1.5f, -3);
    };
    constexpr int kSide = 24;
    constexpr float kStep = 0.25f;
    auto squareMin = [](int i, int j) { return TVector3{-3 + i * kStep, 0.1f * ((i + j) % 3), -3 + j * kStep}; };
    std::size_t hitCount = 0;
    for (auto [px, py] : {std::pair{32, 32}, std::pair{10, 50}, std::pair{55, 8}, std::pair{3, 3}}) {
        std::vector<bool> outside(kSide * kSide);
        int left = 0;
        const auto hits = PickNames(px, py, 1, projection, [&] {
            glLoadIdentity();
            modelView();
            const TViewVolume pick = TViewVolume::Current();
            glPushName(0);
            for (int i = 0; i < kSide; ++i)
                for (int j = 0; j < kSide; ++j) {
                    const TVector3 a = squareMin(i, j);
                    const TVector3 b{a.x + kStep * 0.9f, a.y, a.z + kStep * 0.9f};
                    outside[static_cast<std::size_t>(i * kSide + j)] = pick.BoxOutside(a, b);
                    left += pick.BoxOutside(a, b);
                    glLoadName(static_cast<GLuint>(i * kSide + j));
                    glBegin(GL_QUADS);
                    glVertex3f(a.x, a.y, a.z);
                    glVertex3f(b.x, a.y, a.z);
                    glVertex3f(b.x, a.y, b.z);
                    glVertex3f(a.x, a.y, b.z);
                    glEnd();
                }
        });
        hitCount += hits.size();
        for (const auto& names : hits)
            for (std::uint32_t name : names) EXPECT_FALSE(outside[name]) << "square " << name << " at " << px << ", " << py;
        EXPECT_GT(left, kSide * kSide * 9 / 10) << px << ", " << py;
    }
    EXPECT_GT(hitCount, 0u);
}

}  // namespace
}  // namespace vn3d
