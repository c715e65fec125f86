#include "engine/modifier_overlays.h"

#include <GL/gl.h>

#include <array>
#include <cstdlib>

#include "engine/engine_init.h"
#include "engine/gl_state.h"
#include "engine/model_editing.h"
#include "engine/tests/model_test_support.h"
#include "platform/testing/offscreen_gl.h"

namespace vn3d {
namespace {

using testing::AddBone;
using testing::AddMesh;

class ModifierOverlays : public platform::testing::OffscreenGLTest {
protected:
    void SetUp() override {
        OffscreenGLTest::SetUp();
        engine::Init();
        ResetDrawCaches();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // One unit is one pixel; (0, 0) lies at pixel (left, bottom).
    static void PixelSpace(float left, float bottom) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-left, 64 - left, -bottom, 64 - bottom, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    // Whether a pixel within distance 1 of (x, y) has the colour (within 2
    // per channel).
    bool ColourNear(int x, int y, std::array<int, 3> rgb) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::array<std::uint8_t, 4> p = gl.ReadPixel(x + dx, y + dy);
                if (std::abs(p[0] - rgb[0]) <= 2 && std::abs(p[1] - rgb[1]) <= 2 && std::abs(p[2] - rgb[2]) <= 2)
                    return true;
            }
        return false;
    }

    TModelPtr model{NewModel()};
};

TEST_F(ModifierOverlays, StartUpInstallsTheDrawers) {
    EXPECT_EQ(SkinOverlayDrawer, &DrawSkinOverlay);
    EXPECT_EQ(BoneEnvelopeDrawer, &DrawBoneEnvelope);
}

TEST_F(ModifierOverlays, InfluencesShowAsPointsColouredByWeight) {
    TElementRecord* mesh =
        AddMesh(model.get(), {{10.5f, 10.5f, 0}, {20.5f, 20.5f, 0}, {30.5f, 30.5f, 0}, {40.5f, 40.5f, 0}});
    TElementRecord* boneElement = AddBone(model.get(), {1, 0, 0});
    auto* skin = static_cast<TSkinModifierObject*>(mesh->Modifiers->Add(mesh, kModifierSkin));
    TVN3D_Bone* bone = skin->Bones.Add(std::make_unique<TVN3D_Bone>(boneElement));
    // Weights above 0.9 red, above 0.5 yellow, else blue; an influence past
    // the vertices is not drawn.
    bone->Influences = {{0, 1.0f}, {1, 0.6f}, {2, 0.5f}, {9, 1.0f}};
    PixelSpace(0, 0);

    // Nothing is shown before a bone is selected.
    skin->Draw();
    EXPECT_EQ(gl.ReadPixel(10, 10)[0], 0);

    skin->SelectBone(bone);
    skin->Draw();
    EXPECT_TRUE(ColourNear(10, 10, {255, 0, 0}));
    EXPECT_TRUE(ColourNear(20, 20, {255, 255, 0}));
    EXPECT_TRUE(ColourNear(30, 30, {0, 0, 255}));
    // Vertex 3 has no influence of this bone.
    EXPECT_FALSE(ColourNear(40, 40, {255, 0, 0}));
    // Lighting and texturing are on again, through the cache.
    EXPECT_EQ(GLLightingEnabled, 1);
    EXPECT_EQ(GLTexturingEnabled, 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModifierOverlays, EnvelopeIsDrawnAfterTheBoneElement) {
    TElementRecord* mesh = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    TElementRecord* parent = AddBone(model.get(), {0, 0, 0});
    TElementRecord* boneElement = AddBone(model.get(), {20, 0, 0});
    ASSERT_TRUE(LinkElement(parent, boneElement));
    auto* skin = static_cast<TSkinModifierObject*>(mesh->Modifiers->Add(mesh, kModifierSkin));
    TVN3D_Bone* bone = skin->Bones.Add(std::make_unique<TVN3D_Bone>(boneElement));
    bone->Radius1 = 10;
    bone->Radius2 = 5;
    skin->SelectBone(bone);
    ASSERT_EQ(boneElement->AfterDraw, &DrawBoneEnvelope);

    // Drawn in the parent's space, its origin at pixel (16, 32).
    PixelSpace(16, 32);
    boneElement->AfterDraw(boneElement->AfterDrawData, boneElement);
    const std::array<int, 3> envelope{102, 51, 51};
    // The circle of radius 1 about the parent's origin: its top edge runs
    // between the corners at 72 and 108 degrees (y = 9.5).
    EXPECT_TRUE(ColourNear(16, 32 + 9, envelope));
    EXPECT_TRUE(ColourNear(16, 32 - 9, envelope));
    // The circle of radius 2 about the bone's origin (20, 0).
    EXPECT_TRUE(ColourNear(16 + 20, 32 + 5, envelope));
    EXPECT_TRUE(ColourNear(16 + 20 - 5, 32, envelope));
    // The line from the first circle to the second.
    EXPECT_TRUE(ColourNear(16 + 12, 32, envelope));
    // Inside both circles, away from the lines: nothing.
    EXPECT_FALSE(ColourNear(16, 32 + 4, envelope));
    EXPECT_FALSE(ColourNear(16 + 20, 32 + 2, envelope));
    EXPECT_EQ(GLLightingEnabled, 1);
    // The modelview matrix is back where it was.
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], i % 5 == 0 ? 1 : 0, 1e-5) << i;

    // An element that is not the skin's bone draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    DrawBoneEnvelope(skin, parent);
    DrawBoneEnvelope(nullptr, boneElement);
    EXPECT_FALSE(ColourNear(16, 32 + 9, envelope));
}

}  // namespace
}  // namespace vn3d
