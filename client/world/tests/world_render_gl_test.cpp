// Drawing a map in an offscreen GL context: things appear where they stand,
// and the pick pass names them (and the panels) by their map index.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "client/world/tests/map_gl_frame.h"
#include "client/world/tests/world_test_support.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

// Counts its drawings (by pass); draws as every thing does.
class TCountingThing : public Thing {
    ZARVO_THING_CLASS(TCountingThing)
public:
    void Render(std::int32_t pass) override {
        ++Renders[pass & 3];
        Thing::Render(pass);
    }
    int Renders[4] = {0, 0, 0, 0};
};

class WorldRenderGLTest : public WorldCoreTest {
protected:
    void SetUp() override {
        WorldCoreTest::SetUp();
        ASSERT_TRUE(gl.Create(64, 64)) << gl.error();
        glViewport(0, 0, 64, 64);
        vn3d::ResetDrawCaches();
        map = NewMap();
    }
    void TearDown() override {
        // The map's models and textures go while the context is current.
        WorldCoreTest::TearDown();
        gl.Destroy();
    }

    template <class T>
    T* AddModelled(float x, float y) {
        T* thing = Add<T>(map);
        thing->ReplaceModel(MakeModel(TModelShape{}).release(), true);
        // Living things would otherwise be moved to a free cell centre.
        thing->AutoPlace = 0;
        thing->SetX(x);
        thing->SetY(y);
        return thing;
    }

    void RenderFrame() { RenderMapFrame(map); }
    std::vector<std::uint32_t> NamesAt(int x, int y) { return MapNamesAt(map, x, y); }
    bool IsBackground(int x, int y) { return IsMapBackground(gl, x, y); }

    platform::testing::OffscreenGL gl;
    TWorld* map = nullptr;
};

TEST_F(WorldRenderGLTest, AMapWithAFewThingsRendersAndPicksTheirNames) {
    // Boxes 0.1 wide and 0.2 high standing at these places: pixel columns
    // 16, 32 and 48 at row 35.
    auto* left = AddModelled<Thing>(-0.5f, 0.0f);
    auto* middle = AddModelled<TBaseItem>(0.0f, 0.0f);
    auto* right = AddModelled<TMobile>(0.5f, 0.0f);
    auto* hidden = AddModelled<Thing>(0.0f, -0.6f);
    hidden->Visible = 0;
    // A panel draws in view coordinates: column 48, row 19.
    auto* panel = AddModelled<TTestPanel>(0.5f, -0.5f);

    RenderFrame();
    EXPECT_FALSE(IsBackground(16, 35));
    EXPECT_FALSE(IsBackground(32, 35));
    EXPECT_FALSE(IsBackground(48, 35));
    EXPECT_TRUE(IsBackground(24, 35));
    EXPECT_TRUE(IsBackground(32, 14));
    EXPECT_FALSE(IsBackground(48, 19));
    EXPECT_EQ(map->ObjectList.Count(), 4);
    EXPECT_TRUE(map->PanelList.Contains(panel));

    auto id = [](Thing* t) { return std::vector<std::uint32_t>{static_cast<std::uint32_t>(t->MapIndex)}; };
    EXPECT_EQ(NamesAt(16, 35), id(left));
    EXPECT_EQ(NamesAt(32, 35), id(middle));
    EXPECT_EQ(NamesAt(48, 35), id(right));
    EXPECT_EQ(NamesAt(48, 19), id(panel));
    EXPECT_TRUE(NamesAt(24, 35).empty());
    EXPECT_TRUE(NamesAt(32, 14).empty());

    // The host also draws things that are hidden but not removed.
    GameMode = kHostRole;
    RenderFrame();
    EXPECT_FALSE(IsBackground(32, 14));
    EXPECT_EQ(NamesAt(32, 14), id(hidden));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorldRenderGLTest, AfterAResetTheFreedThingsAreNeitherDrawnNorPicked) {
    InstallServices(map);
    auto* camera = static_cast<TTestCamera*>(map->Camera);
    auto* keep = AddModelled<Thing>(-0.5f, 0.0f);
    keep->Resettable = 0;
    auto* gone = AddModelled<TMobile>(0.5f, 0.0f);
    RenderFrame();
    gone->SelectExclusive(1);
    ASSERT_EQ(camera->Followed, gone);
    ASSERT_FALSE(IsBackground(48, 35));

    map->ResetForMapState();
    EXPECT_EQ(camera->Followed, nullptr);
    // The kept thing is marked removed until the new state arrives.
    for (std::uint8_t role : {kPlayerRole, kHostRole}) {
        GameMode = role;
        RenderFrame();
        EXPECT_TRUE(IsBackground(48, 35));
        EXPECT_TRUE(IsBackground(16, 35));
        EXPECT_TRUE(NamesAt(48, 35).empty());
    }
    keep->SetRemoved(0);
    RenderFrame();
    EXPECT_FALSE(IsBackground(16, 35));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorldRenderGLTest, ASelectedThingIsRingedInGreen) {
    auto* thing = AddModelled<TMobile>(-0.5f, 0.0f);
    RenderFrame();
    // Seen edge-on, the ring is a line through the thing's feet, 0.1 to
    // either side: column 18 lies outside the box but on the ring.
    EXPECT_TRUE(IsBackground(18, 32));
    thing->SelectExclusive(1);
    RenderFrame();
    auto pixel = gl.ReadPixel(18, 32);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_TRUE(IsBackground(24, 32));
}

TEST_F(WorldRenderGLTest, ReleasingGLResourcesKeepsTheMapDrawable) {
    AddModelled<Thing>(0.0f, 0.0f);
    RenderFrame();
    map->ReleaseGLResources();
    RenderFrame();
    EXPECT_FALSE(IsBackground(32, 35));
}

TEST_F(WorldRenderGLTest, ThingsTheViewCannotReachAreSkippedWhatReachesIntoItIsDrawnAndPicked) {
    // Both stand right of the view (which ends at x = 1); the second one's
    // model lies 1.3 to the left of where it stands, inside the view.
    auto* away = AddModelled<TCountingThing>(1.5f, 0.0f);
    auto* reaching = AddModelled<TCountingThing>(1.5f, -0.5f);
    TModelShape offset;
    offset.Min = {-1.35f, 0.0f, -0.05f};
    offset.Max = {-1.25f, 0.2f, 0.05f};
    reaching->ReplaceModel(MakeModel(offset).release(), true);
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(away->Renders[passNormal], 0);
    EXPECT_EQ(reaching->Renders[passNormal], 2);
    // The model of the second one shows at x = 0.2 .. 0.3: pixel column 39.
    EXPECT_FALSE(IsBackground(39, 19));
    EXPECT_EQ(NamesAt(39, 19), std::vector<std::uint32_t>{static_cast<std::uint32_t>(reaching->MapIndex)});
    EXPECT_EQ(away->Renders[passPick], 0);

    // A selected thing is always drawn: its markers reach its target.
    away->Selected = 1;
    RenderFrame();
    EXPECT_EQ(away->Renders[passNormal], 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zarvo::testing
