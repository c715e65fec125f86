// Scenery in an offscreen GL context: trees that share one model are drawn
// and picked each where it stands, a tree still draws its shared model after
// the other sharer and the map's control object are gone, a variant whose
// file is missing draws nothing, and the control object is never drawn or
// picked.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "client/world/tests/map_gl_frame.h"
#include "client/world/tests/wildlife_test_support.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

class SceneryGLTest : public WildlifeTest {
protected:
    void SetUp() override {
        WildlifeTest::SetUp();
        ASSERT_TRUE(gl.Create(64, 64)) << gl.error();
        glViewport(0, 0, 64, 64);
        vn3d::ResetDrawCaches();
        // A map without terrain draws its scenery directly.
        map = Root->NewWorld(64, 64);
        for (Thing* thing : map->ActiveSlots())
            if (auto* found = dynamic_cast<TTerrainImageControlObject*>(thing)) control = found;
    }
    void TearDown() override {
        // The map's models go while the context is current.
        WildlifeTest::TearDown();
        gl.Destroy();
    }

    Thing* Plant(const char* className, float x) {
        Thing* thing = Root->CreateByName(className);
        thing->OnGround = 1;
        thing->SetX(x);
        map->AddThing(thing);
        return thing;
    }

    void RenderFrame() { RenderMapFrame(map); }
    std::vector<std::uint32_t> NamesAt(int x, int y) { return MapNamesAt(map, x, y); }
    bool IsBackground(int x, int y) { return IsMapBackground(gl, x, y); }

    static std::vector<std::uint32_t> Name(const Thing* thing) {
        return {static_cast<std::uint32_t>(thing->MapIndex)};
    }

    platform::testing::OffscreenGL gl;
    TTerrainImageControlObject* control = nullptr;
};

TEST_F(SceneryGLTest, TreesSharingAModelAreDrawnAndPickedWhereTheyStand) {
    WriteModel("tree02.cgm");
    // Boxes 0.1 wide and 0.2 high: pixel columns 16 and 48 at row 35; the
    // tree without a model file would stand at column 32.
    Thing* left = Plant("TTree02", -0.5f);
    Thing* right = Plant("TTree02", 0.5f);
    Thing* bare = Plant("TTree01", 0.0f);

    RenderFrame();
    ASSERT_NE(left->CurrentModel(), nullptr);
    ASSERT_EQ(right->CurrentModel(), left->CurrentModel());
    EXPECT_EQ(bare->CurrentModel(), nullptr);
    EXPECT_FALSE(IsBackground(16, 35));
    EXPECT_FALSE(IsBackground(48, 35));
    EXPECT_TRUE(IsBackground(32, 35));
    EXPECT_EQ(NamesAt(16, 35), Name(left));
    EXPECT_EQ(NamesAt(48, 35), Name(right));
    EXPECT_TRUE(NamesAt(32, 35).empty());
    EXPECT_FALSE(map->ObjectList.Contains(control));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneryGLTest, ATreeStillDrawsItsSharedModelAfterTheOthersHaveGone) {
    WriteModel("tree02.cgm");
    Thing* left = Plant("TTree02", -0.5f);
    Thing* right = Plant("TTree02", 0.5f);
    RenderFrame();
    ASSERT_EQ(right->CurrentModel(), left->CurrentModel());

    map->FreeThing(left);
    map->FreeThing(control);
    RenderFrame();
    EXPECT_TRUE(IsBackground(16, 35));
    EXPECT_FALSE(IsBackground(48, 35));
    EXPECT_EQ(NamesAt(48, 35), Name(right));
    EXPECT_TRUE(NamesAt(16, 35).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneryGLTest, TheControlObjectIsNeverDrawnOrPicked) {
    // Even shown and with a model, it draws nothing.
    WriteModel("PyramidGreen.cgm");
    control->Visible = 1;
    control->OnGround = 1;
    control->SetX(0.0f);
    RenderFrame();
    ASSERT_NE(control->CurrentModel(), nullptr);
    EXPECT_TRUE(IsBackground(32, 35));
    EXPECT_TRUE(NamesAt(32, 35).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zarvo::testing
