// The mesh as the render thread keeps it: the first draw of a grid builds
// its mesh and the end of the terrain draw links it; a later draw rebuilds
// only after passability changed, keeping nodes whose box stayed; and the
// inspection drawing outlines the nodes.
#include <GL/gl.h>

#include "client/world/tests/navigation_fixture.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

class NavigationGLTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        ASSERT_TRUE(gl.Create(128, 128)) << gl.error();
        glViewport(0, 0, 128, 128);
        vn3d::ResetDrawCaches();
    }
    void TearDown() override {
        NavigationTest::TearDown();
        gl.Destroy();
    }

    // One 64 x 64 grid from (-32, -32), culled once (there is no camera).
    void MakeGround() {
        MakeGrid(-32, -32, 64, 64);
        terrain->Invalidate(32, 0, 0);
    }

    // Seen from above: world x to the right, world z downward, 20 pixels a
    // unit.
    static void TopView() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3.2, 3.2, -3.2, 3.2, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90, 1, 0, 0);
    }

    void Frame() {
        TopView();
        terrain->Draw(false);
        glFinish();
    }

    // Whether some pixel within two of the window point has the colour's
    // strong channels and none of its weak ones.
    bool ColourNear(double worldX, double worldZ, bool red) const {
        const int px = static_cast<int>((worldX + 3.2) * 20);
        const int py = static_cast<int>((3.2 - worldZ) * 20);
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                const auto p = gl.ReadPixel(px + dx, py + dy);
                if (red ? (p[0] > 200 && p[1] < 100) : (p[1] > 200 && p[0] < 100)) return true;
            }
        }
        return false;
    }

    platform::testing::OffscreenGL gl;
};

TEST_F(NavigationGLTest, TheFirstDrawBuildsAndLinksTheMesh) {
    MakeGround();
    grid->Segments.AddUnique(0, -32, 0, 31);
    EXPECT_EQ(Mesh().Count(), 0);
    Frame();
    EXPECT_EQ(grid->MeshBuilt, 1);
    EXPECT_EQ(terrain->RelinkMeshes, 0);
    ASSERT_EQ(Mesh().Count(), 3);
    // The west node reaches the thin middle node, which reaches the east.
    TBaseNavMeshNode* west = terrain->NodeAt(-10, 0);
    TBaseNavMeshNode* middle = terrain->NodeAt(0, 0);
    TBaseNavMeshNode* east = terrain->NodeAt(10, 0);
    ASSERT_TRUE(west && middle && east);
    EXPECT_TRUE(west->HasLinkTo(middle));
    EXPECT_TRUE(middle->HasLinkTo(east));
    EXPECT_FALSE(west->HasLinkTo(east));

    // Nothing changed: the next draw keeps the mesh as it is.
    Frame();
    EXPECT_EQ(terrain->NodeAt(-10, 0), west);

    // Closing the line's cells, as a wall's blocking pass does, and asking
    // for a rebuild: the boxes stay, so do the nodes, and the relink leaves
    // the middle node cut off from the east.
    for (std::int32_t y = -32; y < 32; ++y) Block(0, y);
    terrain->Invalidate(8, 0, 0);
    Frame();
    EXPECT_EQ(terrain->NodeAt(-10, 0), west);
    EXPECT_EQ(terrain->NodeAt(0, 0), middle);
    EXPECT_TRUE(west->HasLinkTo(middle));
    EXPECT_FALSE(middle->HasLinkTo(east));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(NavigationGLTest, WithTerrainOffNoMeshIsBuilt) {
    MakeGround();
    Root->EnableTerrain = 0;
    Frame();
    EXPECT_EQ(Mesh().Count(), 0);
    EXPECT_EQ(terrain->NodeAtHeight(0, 0, 0), nullptr);
    Root->EnableTerrain = 1;
    terrain->SetDirty();
    Frame();
    EXPECT_EQ(Mesh().Count(), 0);
    terrain->CommitChanges();
    Frame();
    EXPECT_EQ(Mesh().Count(), 1);
}

TEST_F(NavigationGLTest, TheInspectionDrawingOutlinesEachNode) {
    MakeGround();
    Frame();
    ASSERT_EQ(Mesh().Count(), 1);
    TNavMeshNode& node = *Mesh().Node(0);
    // Cells -29 .. 29: the outline runs 0.04 outside their centres.
    const double west = 0.1 * -29 + 0.05 - 0.04;
    const double east = 0.1 * 29 + 0.05 + 0.04;
    TopView();
    Mesh().DrawInspection();
    glFinish();
    EXPECT_TRUE(ColourNear(west, 0, false));
    EXPECT_TRUE(ColourNear(east, 0, false));
    EXPECT_TRUE(ColourNear(0, west, false));
    EXPECT_FALSE(ColourNear(0, 0, false));
    // A lair node stands out in red.
    node.LairMark = 1;
    TopView();
    Mesh().DrawInspection();
    glFinish();
    EXPECT_TRUE(ColourNear(west, 0, true));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zarvo::testing
