// The terrain drawn and picked in an offscreen GL context, looked at from
// straight above: two by two pixels per cell, cell (x, y) at pixel columns
// 2(x + 32) .. 2(x + 32) + 1 and rows 2(31 - y) .. 2(31 - y) + 1, so a pick
// at the corner between its pixels lands on the cell's centre. The depth test is off and every colour comes from the
// ambient light, so a pixel shows what was drawn there last: white ground,
// blue water, black where nothing was drawn.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "client/world/root.h"
#include "client/world/terrain.h"
#include "client/world/tests/terrain_test_support.h"
#include "engine/animation.h"
#include "engine/gl_state.h"
#include "engine/model_editing.h"
#include "engine/textures.h"
#include "platform/system_services.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

class TerrainGLTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        ASSERT_TRUE(gl.Create(128, 128)) << gl.error();
        glViewport(0, 0, 128, 128);
        vn3d::ResetDrawCaches();
    }
    void TearDown() override {
        // GL names go while the context is still current.
        TerrainTest::TearDown();
        gl.Destroy();
    }

    // The map's terrain: one 64 x 64 grid from (-32, -32).
    void MakeGround() {
        terrain = TerrainWithGrid(-32, -32, 64, 64);
        grid = terrain->Grid(0);
        // The camera culls when it first builds its frustum; these tests
        // have none, so the regions are culled once here.
        terrain->Invalidate(32, 0, 0);
    }

    // Cells x0 .. x1, y0 .. y1 made void: no ground is drawn there.
    void VoidCells(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
        for (std::int32_t x = x0; x <= x1; ++x)
            for (std::int32_t y = y0; y <= y1; ++y) grid->CellAddress(x, y)->CellType = kCellVoid;
    }

    // Deep enough for water at -49.
    static void Projection() { glOrtho(-3.2, 3.2, -3.2, 3.2, -100, 100); }
    static void View() {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90, 1, 0, 0);
    }

    void Frame() { FrameWith(Projection, View); }

    // The terrain (or what draw draws) drawn on black with the given
    // projection and view.
    void FrameWith(const std::function<void()>& projection, void (*view)(),
                   const std::function<void()>& draw = nullptr) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_COLOR_MATERIAL);
        const GLfloat ambient[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        projection();
        view();
        if (draw)
            draw();
        else
            terrain->Draw(false);
        glFinish();
    }

    std::array<std::uint8_t, 4> At(std::int32_t x, std::int32_t y) const {
        return gl.ReadPixel(2 * (x + 32), 2 * (31 - y));
    }
    bool Drawn(std::int32_t x, std::int32_t y) const {
        auto p = At(x, y);
        return p[0] > 0 || p[1] > 0 || p[2] > 0;
    }
    bool Water(std::int32_t x, std::int32_t y) const {
        auto p = At(x, y);
        return p[2] > 200 && p[0] < 50 && p[1] < 50;
    }

    // The names hit at the centre of a cell.
    template <class Draw>
    std::vector<std::uint32_t> NamesAt(std::int32_t x, std::int32_t y, Draw draw) {
        View();
        auto hits = platform::testing::PickNames(2 * (x + 32) + 1, 2 * (31 - y) + 1, 1, Projection, [&] {
            glPushName(0);
            draw();
            glPopName();
        });
        std::vector<std::uint32_t> names;
        for (const auto& hit : hits) names.insert(names.end(), hit.begin(), hit.end());
        return names;
    }

    // Both pick passes at a cell, as the render frame runs them; the
    // highlight then holds the chosen cell. Answers the second pass's names.
    std::vector<std::uint32_t> PickCell(std::int32_t x, std::int32_t y) {
        std::vector<std::uint32_t> regions = NamesAt(x, y, [&] { terrain->DrawPickRegions(); });
        for (std::uint32_t name : regions)
            if (TTerrainRegion* region = terrain->PickRegionList().Region(static_cast<int>(name))) region->PickHit = 1;
        std::vector<std::uint32_t> names = NamesAt(x, y, [&] { terrain->Draw(true); });
        TTerrainHighlight& h = terrain->TerrainHighlight();
        h.Reset();
        for (std::uint32_t name : names)
            if (static_cast<std::int32_t>(name) >= map->ThingCount()) h.TakeHit(static_cast<std::int32_t>(name));
        h.Choose();
        return names;
    }

    platform::testing::OffscreenGL gl;
    TTerrain* terrain = nullptr;
    TMap* grid = nullptr;
};

TEST_F(TerrainGLTest, CellsAreDrawnInsideTheGridBorderAndNotWhereVoid) {
    MakeGround();
    grid->CellAddress(5, 5)->CellType = kCellVoid;
    grid->CellAddress(6, 5)->CellType = 119;
    grid->CellAddress(7, 5)->CellType = -1;
    Frame();
    for (std::int32_t x : {-32, -31, 30, 31}) EXPECT_FALSE(Drawn(x, 0)) << x;
    for (std::int32_t y : {-32, -31, 30, 31}) EXPECT_FALSE(Drawn(0, y)) << y;
    for (std::int32_t x : {-30, -1, 0, 29}) EXPECT_TRUE(Drawn(x, 0)) << x;
    EXPECT_TRUE(Drawn(0, -30));
    EXPECT_TRUE(Drawn(0, 29));
    EXPECT_FALSE(Drawn(5, 5));
    EXPECT_TRUE(Drawn(6, 5));
    EXPECT_TRUE(Drawn(7, 5));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TerrainGLTest, CellsComeFromTheDisplayListUntilItIsMarkedStale) {
    MakeGround();
    Frame();
    for (TBaseTerrainRegion* r : grid->Regions->Items) {
        EXPECT_EQ(r->CellsListValid, 1);
        EXPECT_NE(static_cast<TTerrainRegion*>(r)->CellsList, 0u);
    }
    grid->CellAddress(3, 3)->CellType = kCellVoid;
    Frame();
    EXPECT_TRUE(Drawn(3, 3));
    terrain->Invalidate(16, 0, 0);
    Frame();
    EXPECT_FALSE(Drawn(3, 3));
    // Relaxation marks its region stale too.
    grid->CellAddress(3, 4)->CellType = kCellVoid;
    static_cast<TTerrainRegion*>(terrain->FindRegionAt(3, 4))->RelaxStep();
    Frame();
    EXPECT_FALSE(Drawn(3, 4));
}

TEST_F(TerrainGLTest, WaterIsDrawnFromLevelMinus49Up) {
    MakeGround();
    grid->CellAddress(3, 3)->WaterLevel = -49.0f;
    grid->CellAddress(4, 4)->WaterLevel = -49.5f;
    grid->CellAddress(5, 5)->WaterLevel = 0.5f;
    grid->CellAddress(6, 6)->WaterLevel = 0.5f;
    grid->CellAddress(6, 6)->CellType = kCellVoid;
    grid->CellAddress(-31, 0)->WaterLevel = 0.5f;
    Frame();
    EXPECT_TRUE(Water(3, 3));
    EXPECT_FALSE(Water(4, 4));
    EXPECT_TRUE(Drawn(4, 4));
    EXPECT_TRUE(Water(5, 5));
    EXPECT_FALSE(Drawn(6, 6));
    EXPECT_FALSE(Drawn(-31, 0));
    EXPECT_NE(terrain->WaterTexture, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TerrainGLTest, TheGroundModelsTextureIsBound) {
    WriteGroundModel("Models\\Terrain\\Terrain_Main.cgm");
    MakeGround();
    vn3d::TBaseTextureClass* texture = terrain->GroundTexture(0);
    ASSERT_NE(texture, nullptr);
    Frame();
    // Uploaded on first use; the ground shows its grey.
    EXPECT_NE(texture->GLName, 0);
    auto p = At(0, 0);
    EXPECT_NEAR(p[0], 200, 3);
    EXPECT_NEAR(p[1], 200, 3);
    EXPECT_NEAR(p[2], 200, 3);
}

TEST_F(TerrainGLTest, FogHidesRegionsFromDrawingButNotFromPicking) {
    MakeGround();
    TTerrainRegion* hidden = static_cast<TTerrainRegion*>(terrain->FindRegionAt(-10, -10));
    hidden->Hidden = 2;
    // Culled while a pick pass was the last draw, so the hidden region is
    // in the visible list.
    terrain->PickPass = 1;
    terrain->Invalidate(32, 0, 0);
    ASSERT_EQ(grid->VisibleRegions->Count(), 4);
    Frame();
    EXPECT_FALSE(Drawn(-10, -10));
    EXPECT_TRUE(Drawn(10, -10));
    PickCell(-10, -10);
    EXPECT_EQ(terrain->TerrainHighlight().HasTop, 1);
    EXPECT_EQ(terrain->TerrainHighlight().ResultColumn, -10);
}

TEST_F(TerrainGLTest, WithTerrainOffOnlyTheCellLinesAreDrawn) {
    MakeGround();
    Root->EnableTerrain = 0;
    Root->GridStyle = 0;
    Frame();
    EXPECT_FALSE(Drawn(0, 0));
    Root->GridStyle = 1;
    Frame();
    int lit = 0;
    for (std::int32_t x = -29; x < 29; ++x) lit += Drawn(x, 0);
    EXPECT_GT(lit, 40);
    EXPECT_FALSE(Drawn(-32, 0));
    // Picking still runs.
    PickCell(0, 0);
    EXPECT_EQ(terrain->TerrainHighlight().HasTop, 1);
    Root->EnableTerrain = 1;
}

// Received terrain ends with SetDirty and CommitChanges (the dispatcher
// calls both while the field is paused): nothing is drawn or picked while
// the terrain is dirty, and everything again once it is committed.
TEST_F(TerrainGLTest, ADirtyTerrainDrawsAndPicksNothingUntilCommitted) {
    MakeGround();
    terrain->SetDirty();
    Frame();
    EXPECT_FALSE(Drawn(0, 0));
    EXPECT_TRUE(PickCell(0, 0).empty());
    terrain->CommitChanges();
    Frame();
    EXPECT_TRUE(Drawn(0, 0));
    EXPECT_TRUE(Drawn(-20, 10));
    EXPECT_FALSE(PickCell(0, 0).empty());
}

// An edit of the map shown, such as one cell's record (which leaves the
// corners as they were), is committed the same way. The ground already
// shown stays drawn from the lists it was recorded into until relaxation
// records them again with the new level.
TEST_F(TerrainGLTest, GroundAlreadyShownStaysDrawnThroughAnEdit) {
    MakeGround();
    terrain->RelaxAllNow();
    Frame();
    ASSERT_TRUE(Drawn(0, 0));
    ASSERT_TRUE(Drawn(-20, 10));
    std::vector<std::uint32_t> lists;
    terrain->ForEachRegion([&](TBaseTerrainRegion* region) {
        EXPECT_EQ(region->CellsListValid, 1);
        lists.push_back(static_cast<TTerrainRegion*>(region)->CellsList);
    });

    TTerrainCell& far = *grid->CellAddress(25, -25);
    far.GroundLevel = 0.3f;
    terrain->CellsChanged();
    terrain->SetDirty();
    terrain->CommitChanges();
    Frame();
    EXPECT_TRUE(Drawn(0, 0));
    EXPECT_TRUE(Drawn(-20, 10));
    EXPECT_TRUE(Drawn(25, -25));
    // Drawn as recorded: no list was recorded again.
    std::vector<std::uint32_t> called;
    terrain->ForEachRegion([&](TBaseTerrainRegion* region) {
        EXPECT_EQ(region->CellsListValid, 1);
        called.push_back(static_cast<TTerrainRegion*>(region)->CellsList);
    });
    EXPECT_EQ(called, lists);
    EXPECT_FLOAT_EQ(far.Floor, 0.0f);

    terrain->RelaxAllNow();
    Frame();
    EXPECT_TRUE(Drawn(0, 0));
    EXPECT_TRUE(Drawn(25, -25));
    EXPECT_FLOAT_EQ(far.Floor, 0.3f);
    terrain->ForEachRegion([&](TBaseTerrainRegion* region) { EXPECT_EQ(region->CellsListValid, 1); });
}

TEST_F(TerrainGLTest, TwoPickPassesFindTheCellUnderThePointer) {
    MakeGround();
    InstallServices(map);
    map->Camera->Position = {0, 0, 0};
    terrain->Invalidate(32, 0, 0);
    ASSERT_EQ(grid->VisibleRegions->Count(), 4);
    const std::int32_t things = map->ThingCount();
    // First pass: regions by their index in the pick list.
    std::vector<std::uint32_t> regions = NamesAt(5, -7, [&] { terrain->DrawPickRegions(); });
    ASSERT_EQ(regions.size(), 1u);
    TTerrainRegion* region = terrain->PickRegionList().Region(static_cast<int>(regions[0]));
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->Contains(5, -7));
    // Without the hit mark the second pass names nothing.
    EXPECT_TRUE(NamesAt(5, -7, [&] { terrain->Draw(true); }).empty());

    // Both passes: cell names follow the thing names.
    std::vector<std::uint32_t> names = PickCell(5, -7);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], static_cast<std::uint32_t>(things + (5 - region->GridX()) * 32 + (-7 - region->GridY())));
    const TTerrainHighlight& h = terrain->TerrainHighlight();
    EXPECT_EQ(h.ResultColumn, 5);
    EXPECT_EQ(h.ResultRow, -7);
    EXPECT_EQ(h.ResultGrid, grid);
    EXPECT_EQ(region->PickHit, 1);
    // The next first pass clears the mark.
    NamesAt(5, -7, [&] { terrain->DrawPickRegions(); });
    EXPECT_EQ(region->PickHit, 0);

    // The grid's border and void cells are picked too.
    PickCell(-32, 31);
    EXPECT_EQ(h.ResultColumn, -32);
    EXPECT_EQ(h.ResultRow, 31);
    grid->CellAddress(8, 8)->CellType = kCellVoid;
    PickCell(8, 8);
    EXPECT_EQ(h.HasTop, 0);
    EXPECT_EQ(h.HasBottom, 1);
    EXPECT_EQ(h.ResultColumn, 8);
}

TEST_F(TerrainGLTest, ThingsOfARegionAreDrawnAndPickedThroughIt) {
    MakeGround();
    auto* rock = Add<TTerrainObject>(map);
    rock->ReplaceModel(MakeModel(TModelShape{}).release(), true);
    rock->SetX(terrain->GridToWorldX(10));
    rock->SetZ(terrain->GridToWorldZ(10));
    grid->CellAddress(10, 10)->CellType = kCellVoid;
    // The map hands the rock to the terrain in its first frame, the terrain
    // draws it from then on.
    for (int i = 0; i < 2; ++i) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        Projection();
        View();
        map->Render();
    }
    ASSERT_EQ(rock->Region, terrain->FindRegionAt(10, 10));
    EXPECT_EQ(rock->RegionAttached, 1);
    Frame();
    EXPECT_TRUE(Drawn(10, 10));
    EXPECT_EQ(rock->Region->ThingsListValid, 1);
    // Drawn again from the list.
    Frame();
    EXPECT_TRUE(Drawn(10, 10));
    // Removed things are not drawn; the list is recorded again.
    rock->SetRemoved(1);
    EXPECT_EQ(rock->Region->ThingsListValid, 0);
    Frame();
    EXPECT_FALSE(Drawn(10, 10));
    rock->Removed = 0;
    rock->Region->ThingsListValid = 0;

    std::vector<std::uint32_t> names = PickCell(10, 10);
    EXPECT_NE(std::find(names.begin(), names.end(), static_cast<std::uint32_t>(rock->MapIndex)), names.end());
    EXPECT_EQ(rock->IsBusy(), false);
}

TEST_F(TerrainGLTest, TheCursorMarkerCoversItsCells) {
    MakeGround();
    VoidCells(4, 6, 4, 6);
    terrain->Highlight->ResultColumn = 5;
    terrain->Highlight->ResultRow = 5;
    terrain->MarkerMode = 1;
    terrain->MarkerRadius = -1;
    Frame();
    EXPECT_FALSE(Drawn(5, 5));
    terrain->MarkerRadius = 0;
    Frame();
    EXPECT_TRUE(Drawn(5, 5));
    EXPECT_FALSE(Drawn(4, 5));
    terrain->MarkerRadius = 1;
    Frame();
    EXPECT_TRUE(Drawn(4, 4));
    EXPECT_TRUE(Drawn(6, 6));
}

TEST_F(TerrainGLTest, ReleasedGLObjectsAreMadeAgain) {
    MakeGround();
    Frame();
    ASSERT_NE(terrain->WaterTexture, 0u);
    terrain->ReleaseGLResources();
    EXPECT_EQ(terrain->WaterTexture, 0u);
    for (TBaseTerrainRegion* r : grid->Regions->Items) {
        EXPECT_EQ(static_cast<TTerrainRegion*>(r)->CellsList, 0u);
        EXPECT_EQ(r->CellsListValid, 0);
    }
    Frame();
    EXPECT_NE(terrain->WaterTexture, 0u);
    EXPECT_TRUE(Drawn(0, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// From the side (looking along z, tipped 5 degrees so that flat cells show
// as bands), seeing only heights of about 0.9 .. 1.1 over the whole width:
// flat ground lies below the view, so its regions are left out; what rises
// into the view is drawn.
class TerrainSideViewTest : public TerrainGLTest {
protected:
    void SideFrame() {
        FrameWith([] { glOrtho(-3.2, 3.2, 0.9, 1.1, -100, 100); },
                  [] {
                      glMatrixMode(GL_MODELVIEW);
                      glLoadIdentity();
                      glRotatef(5, 1, 0, 0);
                  });
    }
    // Whether anything was drawn in the pixel column of grid column x.
    bool ColumnDrawn(std::int32_t x) const {
        for (int row = 0; row < 128; ++row) {
            auto p = gl.ReadPixel(2 * (x + 32), row);
            if (p[0] > 0 || p[1] > 0 || p[2] > 0) return true;
        }
        return false;
    }
    // Raises the corners of a cell to a height, telling the grid.
    void RaiseCell(std::int32_t x, std::int32_t y, float height) {
        for (float& corner : grid->CellAddress(x, y)->Corners) corner = height;
        ++grid->CellsGeneration;
    }
};

TEST_F(TerrainSideViewTest, ACellRisingIntoTheViewIsDrawnWithItsRegion) {
    MakeGround();
    RaiseCell(5, 5, 0.95f);
    SideFrame();
    EXPECT_TRUE(ColumnDrawn(5));
    EXPECT_FALSE(ColumnDrawn(-20));
    // Drawn from the recorded list again.
    SideFrame();
    EXPECT_TRUE(ColumnDrawn(5));

    // A list records the cells as they were: one raised later shows once
    // its region's list is recorded again, and is not left out then.
    RaiseCell(-20, 5, 0.95f);
    SideFrame();
    EXPECT_FALSE(ColumnDrawn(-20));
    terrain->Invalidate(16, 0, 0);
    SideFrame();
    EXPECT_TRUE(ColumnDrawn(-20));
    EXPECT_TRUE(ColumnDrawn(5));
}

TEST_F(TerrainSideViewTest, WaterAboveTheGroundIsDrawnWhereTheViewSeesIt) {
    MakeGround();
    grid->CellAddress(-10, 3)->WaterLevel = 0.95f;
    ++grid->CellsGeneration;
    SideFrame();
    EXPECT_TRUE(ColumnDrawn(-10));
    EXPECT_FALSE(ColumnDrawn(10));
    // Water that changes shows at once, as before.
    grid->CellAddress(-10, 3)->WaterLevel = -50.0f;
    grid->CellAddress(10, 3)->WaterLevel = 1.0f;
    ++grid->CellsGeneration;
    SideFrame();
    EXPECT_FALSE(ColumnDrawn(-10));
    EXPECT_TRUE(ColumnDrawn(10));
}

TEST_F(TerrainGLTest, RegionBoxesFollowTheCellsOnlyOnceTheGridCountsAChange) {
    MakeGround();
    auto* region = static_cast<TTerrainRegion*>(terrain->FindRegionAt(4, 4));
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->GridX(), 0);
    const TTerrainRegion::TBox box = region->CellsBox();
    ASSERT_FALSE(box.Empty);
    EXPECT_NEAR(box.Min.y, 0.05f, 1e-6f);
    EXPECT_NEAR(box.Max.y, 0.051f, 1e-6f);
    EXPECT_NEAR(box.Min.x, 0.1f * static_cast<float>(region->GridX()), 1e-5f);
    EXPECT_NEAR(box.Max.x, 0.1f * static_cast<float>(region->GridX() + 32), 1e-5f);
    EXPECT_TRUE(region->WaterBox().Empty);

    // A relaxation step counts a change of the grid.
    TTerrainCell* cell = grid->CellAddress(4, 4);
    cell->GroundLevel = 0.5f;
    for (float& corner : cell->Corners) corner = 0.5f;
    EXPECT_NEAR(region->CellsBox().Max.y, 0.051f, 1e-6f);
    region->RelaxStep();
    EXPECT_GT(region->CellsBox().Max.y, 0.1f);
}

// Counts its drawings and the looks taken of it; draws as every thing does.
class TCountedRock : public TTerrainObject {
    ZARVO_THING_CLASS(TCountedRock)
public:
    void Render(std::int32_t pass) override {
        ++Renders;
        TTerrainObject::Render(pass);
    }
    std::uint64_t DrawnLook() override {
        ++Looks;
        return TTerrainObject::DrawnLook();
    }
    int Renders = 0;
    int Looks = 0;
};

TEST_F(TerrainGLTest, InARegionTheViewSeesInPartOnlyTheThingsItReachesAreDrawn) {
    MakeGround();
    auto rock = [&](std::int32_t x, std::int32_t y) {
        auto* thing = Add<TCountedRock>(map);
        thing->ReplaceModel(MakeModel(TModelShape{}).release(), true);
        thing->SetX(terrain->GridToWorldX(x));
        thing->SetZ(terrain->GridToWorldZ(y));
        return thing;
    };
    // One region (columns 0 .. 31), a rock at each end of it.
    TCountedRock* seen = rock(2, 10);
    TCountedRock* unseen = rock(29, 10);
    auto frame = [&](double right) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3.2, right, -3.2, 3.2, -100, 100);
        View();
        map->Render();
        glFinish();
    };
    // Placed, handed to the terrain and recorded in the list while the view
    // holds the whole map.
    frame(3.2);
    frame(3.2);
    ASSERT_EQ(seen->Region, unseen->Region);
    ASSERT_EQ(seen->Region->ThingsListValid, 1);
    const int seenBefore = seen->Renders;
    const int unseenBefore = unseen->Renders;

    // The view ends at x = 1.6: the region is seen in part.
    frame(1.6);
    EXPECT_EQ(seen->Renders, seenBefore + 1);
    EXPECT_EQ(unseen->Renders, unseenBefore);
    EXPECT_EQ(seen->Region->ThingsListValid, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A door: a box five cells long in z and one wide in x (so a turn shows),
// with two 10-frame animations that end on the same frame: "closed" keeps
// it where it stands, "open" slides it 0.3 east.
vn3d::TModelPtr MakeDoorModel() {
    TModelShape shape;
    shape.Min = {-0.05f, 0.0f, -0.25f};
    shape.Max = {0.05f, 0.2f, 0.25f};
    shape.Animations = {"closed", "open"};
    vn3d::TModelPtr model = MakeModel(shape);
    vn3d::TElementRecord* body = model->Elements->Get(0);
    const vn3d::TVector3 rest = body->Position;
    for (int animation : {0, 1}) {
        model->Animations[static_cast<std::size_t>(animation)].Length = 10;
        body->Position = {rest.x + (animation == 1 ? 0.3f : 0.0f), rest.y, rest.z};
        vn3d::SetAnimationKey(model.get(), animation, 10, 0);
        vn3d::SortAnimationKeys(model.get(), animation);
    }
    body->Position = rest;
    return model;
}

// Plays one of the thing's animations to its end, step by step, as the
// field's animation pass does while no frame is drawn.
void PlayToTheEnd(Thing& thing, const char* name) {
    thing.PlayAnimationNamed(name);
    ASSERT_GE(thing.CurrentAnimation, 0) << name;
    vn3d::TModelRecord* model = thing.CurrentModel();
    while (vn3d::StepAnimation(model, thing.CurrentAnimation) != vn3d::kStepPastLastKey) {
    }
    thing.CurrentAnimation = -1;
}

// A region thing changed after its region recorded its things shows as it
// is now, whether the view holds the region whole (the list is called and
// the changed thing is drawn beside it) or in part (the things are drawn one
// by one), with another thing of the region in the list beside it. The part
// view has the same scale as the whole one, cut at x = 1.0 by a narrower
// viewport, so the pixels left of the cut are the same pixels in both
// pictures; the cut runs through the things list's box (around the second
// thing, x 0.74 .. 1.16), which makes the part view draw the things one by
// one. Which way each framing went shows in what the things drew: the
// thing in the list draws nothing when the list is called.
TEST_F(TerrainGLTest, ARegionThingShowsAsItIsNowHoweverTheViewFramesItsRegion) {
    platform::FakeSystemServices clock;
    platform::ScopedServices useClock(clock);
    MakeGround();
    // Black ground under the things, so their white and the selection
    // ring's green stand out.
    VoidCells(2, 20, 2, 20);
    auto* door = Add<TCountedRock>(map);
    door->ReplaceModel(MakeDoorModel().release(), true);
    const float homeX = terrain->GridToWorldX(4);
    door->SetX(homeX);
    door->SetZ(terrain->GridToWorldZ(10));
    auto* post = Add<TCountedRock>(map);
    post->ReplaceModel(MakeModel(TModelShape{}).release(), true);
    post->SetX(terrain->GridToWorldX(9));
    post->SetZ(terrain->GridToWorldZ(14));
    // At rest after the animation that keeps it closed, so both animations
    // end on the same frame.
    PlayToTheEnd(*door, "closed");

    constexpr int kPartWidth = 84;
    auto frame = [&](bool whole) {
        glViewport(0, 0, whole ? 128 : kPartWidth, 128);
        FrameWith([&] { glOrtho(-3.2, whole ? 3.2 : 1.0, -3.2, 3.2, -100, 100); }, View, [&] { map->Render(); });
        // The pixels both framings show.
        std::vector<std::uint8_t> all = gl.ReadPixels();
        std::vector<std::uint8_t> seen;
        for (int row = 0; row < 128; ++row)
            seen.insert(seen.end(), all.begin() + row * 128 * 4, all.begin() + (row * 128 + kPartWidth) * 4);
        return seen;
    };
    // Counted over the black patch left of the cut: columns 2 .. 9, rows
    // 2 .. 20.
    auto count = [&](const std::vector<std::uint8_t>& picture, auto&& test) {
        int n = 0;
        for (int row = 2 * (31 - 20); row < 2 * (31 - 2) + 2; ++row)
            for (int column = 2 * (2 + 32); column < kPartWidth; ++column) {
                const std::size_t i = static_cast<std::size_t>(row * kPartWidth + column) * 4;
                if (test(picture[i], picture[i + 1], picture[i + 2])) ++n;
            }
        return n;
    };
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    auto green = [](int r, int g, int b) { return g > 200 && r < 50 && b < 50; };
    // White pixels over cells x0 .. x1, y0 .. y1.
    auto whiteIn = [&](const std::vector<std::uint8_t>& picture, std::int32_t x0, std::int32_t x1, std::int32_t y0,
                       std::int32_t y1) {
        int n = 0;
        for (int row = 2 * (31 - y1); row < 2 * (31 - y0) + 2; ++row)
            for (int column = 2 * (x0 + 32); column < 2 * (x1 + 32) + 2; ++column) {
                const std::size_t i = static_cast<std::size_t>(row * kPartWidth + column) * 4;
                if (white(picture[i], picture[i + 1], picture[i + 2])) ++n;
            }
        return n;
    };
    // The door's own cells, the cells east of them, the post's cell.
    auto doorShows = [&](const auto& picture) { return whiteIn(picture, 4, 4, 8, 12); };
    auto eastOfTheDoor = [&](const auto& picture) { return whiteIn(picture, 5, 7, 7, 13); };
    auto postShows = [&](const auto& picture) { return whiteIn(picture, 9, 9, 14, 14); };

    // Placed, handed to the terrain and recorded while the view holds the
    // whole map.
    frame(true);
    const std::vector<std::uint8_t> before = frame(true);
    auto* region = static_cast<TTerrainRegion*>(door->Region);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(post->Region, region);
    ASSERT_EQ(region->ThingsListValid, 1);
    ASSERT_GT(count(before, white), 0);
    ASSERT_EQ(count(before, green), 0);
    ASSERT_EQ(doorShows(before), 5 * 2 * 2);
    ASSERT_EQ(eastOfTheDoor(before), 0);
    ASSERT_EQ(postShows(before), 2 * 2);
    // The cut runs through the list's box.
    ASSERT_LT(region->ThingsListBox.Min.x, 1.0f);
    ASSERT_GT(region->ThingsListBox.Max.x, 1.0f);

    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void(const std::vector<std::uint8_t>&)> shows;
        std::function<void()> undo;
        // Whether the changed door draws anything.
        bool drawn = true;
    };
    const std::vector<Case> cases = {
        {"selected", [&] { door->Select(1); },
         [&](const auto& picture) { EXPECT_GT(count(picture, green), 0); }, [&] { door->Select(2); }},
        {"hidden", [&] { door->SetVisible(0); },
         [&](const auto& picture) {
             EXPECT_EQ(doorShows(picture), 0);
             EXPECT_EQ(postShows(picture), 2 * 2);
         },
         [&] { door->SetVisible(1); }, false},
        {"turned", [&] { door->SetHeading(90); },
         [&](const auto& picture) {
             EXPECT_NE(picture, before);
             EXPECT_EQ(count(picture, white), count(before, white));
         },
         [&] { door->SetHeading(0); }},
        {"moved within its cell", [&] { door->SetX(homeX + 0.04f); },
         [&](const auto& picture) { EXPECT_NE(picture, before); }, [&] { door->SetX(homeX); }},
        {"opened between two frames", [&] { PlayToTheEnd(*door, "open"); },
         [&](const auto& picture) {
             EXPECT_GT(eastOfTheDoor(picture), 0);
             EXPECT_LT(doorShows(picture), 5 * 2 * 2);
         },
         [&] { PlayToTheEnd(*door, "closed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // The door draws itself beside the list, or nothing; the post in the
        // list draws only when the view holds the region in part.
        auto drawsAs = [&](bool whole) {
            const int doorBefore = door->Renders;
            const int postBefore = post->Renders;
            std::vector<std::uint8_t> picture = frame(whole);
            EXPECT_EQ(door->Renders - doorBefore, c.drawn ? 1 : 0) << (whole ? "whole" : "part");
            EXPECT_EQ(post->Renders - postBefore, whole ? 0 : 1) << (whole ? "whole" : "part");
            return picture;
        };
        const std::vector<std::uint8_t> whole = drawsAs(true);
        const std::vector<std::uint8_t> part = drawsAs(false);
        const std::vector<std::uint8_t> wholeAgain = drawsAs(true);
        c.shows(whole);
        EXPECT_EQ(whole, part);
        EXPECT_EQ(whole, wholeAgain);
        EXPECT_EQ(region->ThingsListValid, 1);
        // As a freshly recorded list shows it.
        region->ThingsListValid = 0;
        EXPECT_EQ(frame(true), whole);
        c.undo();
        EXPECT_EQ(frame(true), before);
        EXPECT_EQ(frame(false), before);
        // Settled, the door is back in the list.
        clock.Advance(kThingSettleMs);
        frame(true);
        const int doorBefore = door->Renders;
        EXPECT_EQ(frame(true), before);
        EXPECT_EQ(door->Renders, doorBefore);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A region thing whose look changes from frame to frame (an animation, the
// pointer's light passing over things, a drag) is drawn beside its region's
// list while it changes, and the other things of the region stay in the
// list: they are not drawn again, however many frames the change lasts.
// Once a thing's look has stayed the same for the settle time it goes back
// into the list, and from then on it is not drawn by itself either. Every
// frame takes each thing's look once. The pictures are those of a freshly
// recorded list throughout.
TEST_F(TerrainGLTest, ARegionThingThatKeepsChangingIsDrawnBesideTheListUntilItSettles) {
    platform::FakeSystemServices clock;
    platform::ScopedServices useClock(clock);
    MakeGround();
    // A row of things in one region (columns 0 .. 31), each in a cell of
    // its own.
    std::vector<TCountedRock*> things;
    for (std::int32_t x : {2, 6, 10, 14, 18, 22}) {
        auto* thing = Add<TCountedRock>(map);
        thing->ReplaceModel(MakeDoorModel().release(), true);
        thing->SetX(terrain->GridToWorldX(x));
        thing->SetZ(terrain->GridToWorldZ(10));
        PlayToTheEnd(*thing, "closed");
        things.push_back(thing);
    }
    auto frame = [&] {
        FrameWith(Projection, View, [&] { map->Render(); });
        return gl.ReadPixels();
    };
    frame();
    frame();
    auto* region = static_cast<TTerrainRegion*>(things[0]->Region);
    ASSERT_NE(region, nullptr);
    for (TCountedRock* thing : things) ASSERT_EQ(thing->Region, region);
    ASSERT_EQ(region->ThingsListValid, 1);
    // Lit by the pointer like an item bound to its region (placement put
    // the light out for these terrain objects).
    for (TCountedRock* thing : things) thing->HoverLight = 1;

    struct Case {
        const char* name;
        // How many things the change changes.
        std::size_t changing;
        // The change before frame `step` of 9.
        std::function<void(int step)> change;
        std::function<void()> undo;
    };
    TCountedRock* door = things[1];
    const float homeX = things[4]->Position.x;
    const std::vector<Case> cases = {
        {"animating", 1,
         [&](int step) {
             if (step == 0) door->PlayAnimationNamed("open");
             vn3d::StepAnimation(door->CurrentModel(), door->CurrentAnimation);
         },
         [&] { PlayToTheEnd(*door, "closed"); }},
        {"lit by the pointer in turn", 2,
         [&](int step) {
             things[2]->Hovered = step % 2 == 0;
             things[3]->Hovered = step % 2 == 1;
         },
         [&] { things[2]->Hovered = things[3]->Hovered = 0; }},
        {"dragged", 1, [&](int step) { things[4]->SetX(homeX + 0.01f * static_cast<float>(step + 1)); },
         [&] { things[4]->SetX(homeX); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The things whose look the case has changed so far (seen without
        // counting the look).
        std::vector<const TCountedRock*> changed;
        auto changes = [&](const TCountedRock* thing) {
            return std::find(changed.begin(), changed.end(), thing) != changed.end();
        };
        auto change = [&](int step) {
            std::vector<std::uint64_t> lookBefore;
            for (TCountedRock* thing : things) lookBefore.push_back(thing->TTerrainObject::DrawnLook());
            c.change(step);
            for (std::size_t i = 0; i < things.size(); ++i)
                if (things[i]->TTerrainObject::DrawnLook() != lookBefore[i] && !changes(things[i]))
                    changed.push_back(things[i]);
        };
        std::vector<int> renders, looks;
        auto take = [&] {
            renders.clear();
            looks.clear();
            for (const TCountedRock* thing : things) {
                renders.push_back(thing->Renders);
                looks.push_back(thing->Looks);
            }
        };
        // Each frame draws the changing things once each and no other, and
        // takes every thing's look once.
        auto drawnBesideTheList = [&](const char* when) {
            for (std::size_t i = 0; i < things.size(); ++i) {
                EXPECT_EQ(things[i]->Renders - renders[i], changes(things[i]) ? 1 : 0) << when << ", thing " << i;
                EXPECT_EQ(things[i]->Looks - looks[i], 1) << when << ", thing " << i;
            }
        };
        for (int step = 0; step < 9; ++step) {
            take();
            change(step);
            clock.Advance(100);
            const std::vector<std::uint8_t> shown = frame();
            drawnBesideTheList("changing");
            if (step == 4) {
                region->ThingsListValid = 0;
                EXPECT_EQ(frame(), shown) << "as freshly recorded";
            }
        }
        EXPECT_EQ(changed.size(), c.changing);
        c.undo();
        // Still drawn beside the list until the settle time has passed.
        take();
        frame();
        drawnBesideTheList("just changed");
        clock.Advance(kThingSettleMs - 1);
        take();
        frame();
        drawnBesideTheList("not yet settled");
        // Settled: recorded into the list once, then drawn through it.
        clock.Advance(1);
        frame();
        take();
        const std::vector<std::uint8_t> settled = frame();
        for (std::size_t i = 0; i < things.size(); ++i) EXPECT_EQ(things[i]->Renders, renders[i]) << "thing " << i;
        EXPECT_EQ(region->ThingsListValid, 1);
        region->ThingsListValid = 0;
        EXPECT_EQ(frame(), settled) << "as freshly recorded";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The display lists alive in the context (its names stay small here).
std::vector<GLuint> LiveLists() {
    std::vector<GLuint> names;
    for (GLuint name = 1; name < 4096; ++name)
        if (glIsList(name)) names.push_back(name);
    return names;
}

// The live display lists that no region of the grid holds (its cells, cell
// lines and things lists and the parts of its things).
std::vector<GLuint> ListsNoRegionHolds(const TMap& grid) {
    std::vector<GLuint> held;
    for (TBaseTerrainRegion* base : grid.Regions->Items) {
        auto* region = static_cast<TTerrainRegion*>(base);
        held.insert(held.end(), {region->CellsList, region->ThingsList, region->GridList});
        for (const TTerrainRegion::TRecordedThing& recorded : region->RecordedThings) held.push_back(recorded.Part);
    }
    std::vector<GLuint> orphans;
    for (GLuint name : LiveLists())
        if (std::find(held.begin(), held.end(), name) == held.end()) orphans.push_back(name);
    return orphans;
}

// Drops the display lists of every region, so the next frame records them
// all afresh.
void ReleaseRegionLists(const TMap& grid) {
    for (TBaseTerrainRegion* region : grid.Regions->Items) region->ReleaseGLResources();
}

// A thing drawn beside its region's list when the list was recorded, alone
// in its region (so the list's box held nothing), goes back into the list
// once it has settled: the box then holds it, the list is called and the
// thing is not drawn by itself any more.
TEST_F(TerrainGLTest, AThingAloneInItsRegionSettlesIntoTheListItWasBesideWhenRecorded) {
    platform::FakeSystemServices clock;
    platform::ScopedServices useClock(clock);
    MakeGround();
    auto frame = [&] {
        FrameWith(Projection, View, [&] { map->Render(); });
        return gl.ReadPixels();
    };
    struct Case {
        const char* name;
        // A cell of a region of its own.
        std::int32_t x, y;
        std::function<void(TCountedRock&, bool on)> live;
    };
    const std::vector<Case> cases = {
        {"selected", 10, 10, [](TCountedRock& t, bool on) { t.Select(on ? 1 : 2); }},
        {"lit by the pointer", -20, 10,
         [](TCountedRock& t, bool on) {
             t.HoverLight = 1;
             t.Hovered = on ? 1 : 0;
         }},
    };
    // Black ground around each, so the things show.
    for (const Case& c : cases) VoidCells(c.x - 3, c.x + 3, c.y - 3, c.y + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* thing = Add<TCountedRock>(map);
        thing->ReplaceModel(MakeModel(TModelShape{}).release(), true);
        thing->SetX(terrain->GridToWorldX(c.x));
        thing->SetZ(terrain->GridToWorldZ(c.y));
        // Placed (which puts the pointer's light out) and handed to the
        // terrain; then the list is recorded with the thing beside it.
        frame();
        auto* region = static_cast<TTerrainRegion*>(thing->Region);
        ASSERT_NE(region, nullptr);
        c.live(*thing, true);
        region->ThingsListValid = 0;
        frame();
        ASSERT_EQ(region->Things->Count(), 1);
        ASSERT_EQ(region->ThingsListValid, 1);
        ASSERT_EQ(region->RecordedThings.size(), 1u);
        ASSERT_TRUE(region->RecordedThings[0].Beside);
        ASSERT_TRUE(region->ThingsListBox.Empty);

        // The change is seen; once the settle time has passed the thing
        // is recorded into its part, which the box then holds.
        c.live(*thing, false);
        frame();
        EXPECT_TRUE(region->RecordedThings[0].Beside);
        clock.Advance(kThingSettleMs);
        frame();
        EXPECT_FALSE(region->RecordedThings[0].Beside);
        EXPECT_TRUE(region->RecordedThings[0].PartHolds);
        const TTerrainRegion::TBox& box = region->ThingsListBox;
        EXPECT_FALSE(box.Empty);
        EXPECT_LE(box.Min.x, thing->Position.x);
        EXPECT_GE(box.Max.x, thing->Position.x);
        EXPECT_LE(box.Min.z, thing->Position.z);
        EXPECT_GE(box.Max.z, thing->Position.z);
        // From then on drawn only through the list.
        for (int i = 0; i < 3; ++i) {
            const int renders = thing->Renders;
            const std::vector<std::uint8_t> shown = frame();
            EXPECT_EQ(thing->Renders, renders) << "frame " << i;
            EXPECT_TRUE(Drawn(c.x, c.y));
            if (i == 2) {
                ReleaseRegionLists(*grid);
                EXPECT_EQ(frame(), shown) << "as freshly recorded";
            }
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The last thing to leave a region (moved into another region, or freed)
// takes its part along: the region holds no parts and no display list is
// left that nothing holds. The picture is that of freshly recorded lists.
TEST_F(TerrainGLTest, TheLastThingToLeaveARegionTakesItsPartAlong) {
    MakeGround();
    auto frame = [&] {
        FrameWith(Projection, View, [&] { map->Render(); });
        return gl.ReadPixels();
    };
    struct Case {
        const char* name;
        std::function<void(TCountedRock*)> leave;
        // Where it shows afterwards, if anywhere.
        bool stays;
    };
    const std::vector<Case> cases = {
        {"moved into another region",
         [&](TCountedRock* t) {
             t->SetX(terrain->GridToWorldX(-20));
             terrain->AttachThing(t);
         },
         true},
        {"freed", [&](TCountedRock* t) { map->FreeThing(t); }, false},
    };
    VoidCells(-23, 13, 7, 13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* thing = Add<TCountedRock>(map);
        thing->ReplaceModel(MakeModel(TModelShape{}).release(), true);
        thing->SetX(terrain->GridToWorldX(10));
        thing->SetZ(terrain->GridToWorldZ(10));
        frame();
        frame();
        auto* region = static_cast<TTerrainRegion*>(thing->Region);
        ASSERT_NE(region, nullptr);
        ASSERT_EQ(region->Things->Count(), 1);
        ASSERT_EQ(region->RecordedThings.size(), 1u);
        ASSERT_TRUE(glIsList(region->RecordedThings[0].Part));
        ASSERT_TRUE(Drawn(10, 10));
        const std::vector<GLuint> orphans = ListsNoRegionHolds(*grid);

        c.leave(thing);
        const std::vector<std::uint8_t> shown = frame();
        EXPECT_EQ(region->Things->Count(), 0);
        EXPECT_TRUE(region->RecordedThings.empty());
        EXPECT_EQ(region->ThingsListValid, 0);
        EXPECT_EQ(ListsNoRegionHolds(*grid), orphans);
        EXPECT_FALSE(Drawn(10, 10));
        EXPECT_EQ(Drawn(-20, 10), c.stays);
        ReleaseRegionLists(*grid);
        EXPECT_EQ(frame(), shown) << "as freshly recorded";
        EXPECT_EQ(ListsNoRegionHolds(*grid), orphans);
        if (c.stays) {
            map->FreeThing(thing);
            frame();
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A selected thing dragged across cells clears its region's ThingsListValid
// at every crossing. The list is recorded again calling the parts of the
// other things as they were: they are not drawn again, and their parts are
// the same display lists; the dragged thing is drawn beside the list. The
// picture is that of freshly recorded lists, during the drag and once the
// dropped thing has settled.
TEST_F(TerrainGLTest, DraggingAThingAcrossCellsKeepsThePartsOfTheOtherThingsOfItsRegion) {
    platform::FakeSystemServices clock;
    platform::ScopedServices useClock(clock);
    MakeGround();
    std::vector<TCountedRock*> things;
    for (std::int32_t x : {2, 6, 10, 14, 18, 22}) {
        auto* thing = Add<TCountedRock>(map);
        thing->ReplaceModel(MakeModel(TModelShape{}).release(), true);
        thing->SetX(terrain->GridToWorldX(x));
        thing->SetZ(terrain->GridToWorldZ(4));
        things.push_back(thing);
    }
    auto frame = [&] {
        FrameWith(Projection, View, [&] { map->Render(); });
        return gl.ReadPixels();
    };
    frame();
    frame();
    auto* region = static_cast<TTerrainRegion*>(things[0]->Region);
    ASSERT_NE(region, nullptr);
    for (TCountedRock* thing : things) ASSERT_EQ(thing->Region, region);
    TCountedRock* dragged = things[2];
    dragged->Select(1);
    ASSERT_EQ(map->SelectedList.Count(), 1);
    frame();
    // The parts of the things that stay, by thing.
    auto partsOfTheOthers = [&] {
        std::vector<std::pair<std::uint32_t, bool>> parts;
        for (TCountedRock* thing : things) {
            if (thing == dragged) continue;
            for (const TTerrainRegion::TRecordedThing& recorded : region->RecordedThings)
                if (recorded.Item == thing) parts.emplace_back(recorded.Part, recorded.PartHolds);
        }
        return parts;
    };
    const std::vector<std::pair<std::uint32_t, bool>> parts = partsOfTheOthers();
    ASSERT_EQ(parts.size(), things.size() - 1);
    for (auto [part, holds] : parts) {
        ASSERT_TRUE(glIsList(part));
        ASSERT_TRUE(holds);
    }

    std::vector<int> renders(things.size());
    auto take = [&] {
        for (std::size_t i = 0; i < things.size(); ++i) renders[i] = things[i]->Renders;
    };
    // Eight frames, one cell further south before each.
    std::vector<std::uint8_t> shown;
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        take();
        const TGridCell before = dragged->GetGridCell();
        map->MoveSelectedBy(0, 0, 0.1f);
        ASSERT_EQ(dragged->GetGridCell().Row, before.Row + 1);
        ASSERT_EQ(region->ThingsListValid, 0) << "the move crossed a cell";
        clock.Advance(100);
        shown = frame();
        EXPECT_EQ(region->ThingsListValid, 1) << "recorded again";
        for (std::size_t i = 0; i < things.size(); ++i)
            EXPECT_EQ(things[i]->Renders - renders[i], things[i] == dragged ? 1 : 0) << "thing " << i;
        EXPECT_EQ(partsOfTheOthers(), parts);
    }
    ReleaseRegionLists(*grid);
    EXPECT_EQ(frame(), shown) << "as freshly recorded, dragging";

    // Dropped: once settled, the dragged thing goes back into the list and
    // nothing is drawn by itself.
    dragged->Select(2);
    frame();
    clock.Advance(kThingSettleMs);
    frame();
    take();
    shown = frame();
    for (std::size_t i = 0; i < things.size(); ++i) EXPECT_EQ(things[i]->Renders, renders[i]) << "thing " << i;
    ReleaseRegionLists(*grid);
    EXPECT_EQ(frame(), shown) << "as freshly recorded, dropped";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What the engine's GL state cache believes GL holds, GL holds: a state it
// knows (0 or 1, a texture name) is the state GL is in.
void ExpectTheCacheAgreesWithGL(const char* when) {
    for (auto [cached, capability] : {std::pair{vn3d::GLLightingEnabled, GL_LIGHTING},
                                      {vn3d::GLTexturingEnabled, GL_TEXTURE_2D},
                                      {vn3d::GLCullingEnabled, GL_CULL_FACE}})
        if (cached <= 1) {
            EXPECT_EQ(cached, glIsEnabled(capability) ? 1 : 0) << when << ", state " << capability;
        }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (vn3d::LastBoundTexture >= 0) {
        EXPECT_EQ(vn3d::LastBoundTexture, bound) << when;
    }
}

// A part records what the thing's drawing switches without GL doing it; the
// check records the part of a thing that settled even when the list is then
// left out (its box out of view). Whichever way the frame went, the cache
// believes nothing GL does not hold.
TEST_F(TerrainGLTest, TheGLStateCacheHoldsWhateverWayARegionsThingsWent) {
    platform::FakeSystemServices clock;
    platform::ScopedServices useClock(clock);
    MakeGround();
    // Drawn with back faces culled, which nothing else of the frame switches.
    std::vector<TCountedRock*> things;
    for (std::int32_t x : {20, 24}) {
        auto* thing = Add<TCountedRock>(map);
        vn3d::TModelPtr model = MakeModel(TModelShape{});
        model->Elements->Get(0)->Flags |= vn3d::kElementCullBack;
        thing->ReplaceModel(model.release(), true);
        thing->SetX(terrain->GridToWorldX(x));
        thing->SetZ(terrain->GridToWorldZ(10));
        things.push_back(thing);
    }
    // The whole map, or only x below 0.5: the things' region in part, its
    // list's box out of view. Drawing before the terrain switched culling
    // off, as the frame's other drawing does.
    auto frame = [&](bool whole) {
        FrameWith([&] { glOrtho(-3.2, whole ? 3.2 : 0.5, -3.2, 3.2, -100, 100); }, View, [&] {
            vn3d::SetGLCulling(false);
            terrain->Draw(false);
        });
    };
    FrameWith(Projection, View, [&] { map->Render(); });
    auto* region = static_cast<TTerrainRegion*>(things[0]->Region);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(things[1]->Region, region);
    struct Step {
        const char* name;
        std::function<void()> before;
        bool whole;
        // How often the things are drawn: recorded into a part or beside
        // the list.
        int renders;
    };
    const std::vector<Step> steps = {
        {"recorded afresh", [&] { ReleaseRegionLists(*grid); }, true, 2},
        {"called", [] {}, true, 0},
        {"a thing turned, in view", [&] { things[0]->SetHeading(45); }, true, 1},
        {"settled into its part, in view", [&] { clock.Advance(kThingSettleMs); }, true, 1},
        {"a thing turned, out of view", [&] { things[1]->SetHeading(45); }, false, 0},
        {"settled into its part, out of view", [&] { clock.Advance(kThingSettleMs); }, false, 1},
        {"recorded again, out of view", [&] { region->ThingsListValid = 0; }, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const int renders = things[0]->Renders + things[1]->Renders;
        frame(step.whole);
        EXPECT_EQ(things[0]->Renders + things[1]->Renders - renders, step.renders);
        ExpectTheCacheAgreesWithGL("after the terrain");
        EXPECT_EQ(region->ThingsListValid, 1);
    }
    for (const TTerrainRegion::TRecordedThing& recorded : region->RecordedThings) EXPECT_TRUE(recorded.PartHolds);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A square tile 0.3 wide lying at height 0.2 whose one face turns its back
// to the view from above; its texture coordinates run over the left half of
// the texture (u 0 .. 0.5).
vn3d::TModelPtr MakeTileModel() {
    vn3d::TModelPtr model(vn3d::NewModel());
    std::vector<vn3d::TVertexRecord> triangles;
    const vn3d::TVector3 corners[4] = {{-0.15f, 0.2f, -0.15f}, {0.15f, 0.2f, -0.15f}, {0.15f, 0.2f, 0.15f},
                                       {-0.15f, 0.2f, 0.15f}};
    for (int k : {0, 1, 2, 0, 2, 3}) {
        vn3d::TVertexRecord v;
        v.Position = v.BasePosition = corners[k];
        triangles.push_back(v);
    }
    vn3d::TElementRecord* tile = vn3d::NewElement(model.get(), triangles);
    for (std::vector<vn3d::TVertexRecord>& buffer : tile->Buffers)
        for (vn3d::TVertexRecord& v : buffer)
            v.TexCoord = {(v.Position.x + 0.15f) / 0.6f, (v.Position.z + 0.15f) / 0.3f, 0};
    vn3d::ComputeModelBounds(model.get());
    return model;
}

// Each part of a region's things list draws its thing the same whatever the
// parts before it drew. Two things of one region share a look that needs a
// GL state other than the usual one (back faces culled, a shifted texture
// matrix), which the first of the two parts switches on. After the first
// thing is selected or turned (its part emptied, the thing drawn beside the
// list) or removed, the second thing's part runs without the first one
// before it, and the picture is still that of a freshly recorded list. The
// list runs with the second thing's part as it was recorded: the second
// thing is not drawn again. A thing outside the regions, drawn after the
// terrain, leaves culling off for the next frame, and the terrain loads the
// identity texture matrix, as the frame's other drawing does.
TEST_F(TerrainGLTest, EachPartOfARegionsThingsListDrawsItsThingWhateverRanBeforeIt) {
    platform::FakeSystemServices clock;
    platform::ScopedServices useClock(clock);
    MakeGround();
    // Black ground around the things, so what they draw shows.
    VoidCells(14, 30, 4, 16);
    // Left half red, right half blue.
    vn3d::TBaseTextureClass* halves = vn3d::CurrentTextureTable->AddTexture(8, 8, "Halves");
    for (int i = 0; i < 8 * 8; ++i) {
        const std::uint8_t red = i % 8 < 4 ? 255 : 0;
        halves->Pixels.insert(halves->Pixels.end(), {red, 0, static_cast<std::uint8_t>(255 - red), 255});
    }
    auto blueAt = [&](std::int32_t x, std::int32_t y) {
        auto p = At(x, y);
        return p[2] > 200 && p[0] < 50;
    };
    struct Look {
        const char* name;
        std::function<void(vn3d::TElementRecord&)> give;
        // What shows at the second thing's cell.
        std::function<bool(std::int32_t x, std::int32_t y)> second;
    };
    const std::vector<Look> looks = {
        {"back faces culled", [](vn3d::TElementRecord& e) { e.Flags |= vn3d::kElementCullBack; },
         [&](std::int32_t x, std::int32_t y) { return !Drawn(x, y); }},
        {"texture shifted by half its width",
         [&](vn3d::TElementRecord& e) {
             e.Texture = halves;
             e.TextureOffset = {0.5f, 0, 0};
         },
         blueAt},
    };
    struct Change {
        const char* name;
        std::function<void(TCountedRock&)> make;
        // Whether the changed thing is still drawn, beside the list.
        bool beside;
    };
    const std::vector<Change> changes = {
        {"selected", [](TCountedRock& t) { t.Select(1); }, true},
        {"turned", [](TCountedRock& t) { t.SetHeading(45); }, true},
        {"removed", [&](TCountedRock& t) { map->FreeThing(&t); }, false},
    };
    auto* other = Add<Thing>(map);
    other->ReplaceModel(MakeModel(TModelShape{}).release(), true);
    other->SetX(terrain->GridToWorldX(-10));
    other->SetZ(terrain->GridToWorldZ(10));
    auto frame = [&] {
        FrameWith(Projection, View, [&] { map->Render(); });
        return gl.ReadPixels();
    };
    for (const Look& look : looks) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(look.name) + ", " + change.name);
            std::vector<TCountedRock*> things;
            for (std::int32_t x : {20, 24}) {
                auto* thing = Add<TCountedRock>(map);
                vn3d::TModelPtr model = MakeTileModel();
                look.give(*model->Elements->Get(0));
                thing->ReplaceModel(model.release(), true);
                thing->SetX(terrain->GridToWorldX(x));
                thing->SetZ(terrain->GridToWorldZ(10));
                things.push_back(thing);
            }
            frame();
            ReleaseRegionLists(*grid);
            frame();
            auto* region = static_cast<TTerrainRegion*>(things[0]->Region);
            ASSERT_NE(region, nullptr);
            ASSERT_EQ(things[1]->Region, region);
            ASSERT_EQ(region->RecordedThings.size(), 2u);
            // The thing whose part runs first, and the other.
            TCountedRock* first = static_cast<TCountedRock*>(region->RecordedThings[0].Item);
            TCountedRock* second = static_cast<TCountedRock*>(region->RecordedThings[1].Item);
            const std::int32_t secondX = second == things[0] ? 20 : 24;
            const TTerrainRegion::TRecordedThing recorded = region->RecordedThings[1];
            ASSERT_TRUE(recorded.PartHolds);
            ASSERT_TRUE(look.second(secondX, 10)) << "as recorded";
            const int secondRenders = second->Renders;
            const int firstRenders = first->Renders;

            change.make(*first);
            clock.Advance(100);
            const std::vector<std::uint8_t> shown = frame();
            // The list ran with the second thing's part as it was recorded.
            EXPECT_EQ(region->ThingsListValid, 1);
            EXPECT_EQ(second->Renders, secondRenders);
            ASSERT_EQ(region->RecordedThings.back().Item, second);
            EXPECT_EQ(region->RecordedThings.back().Part, recorded.Part);
            EXPECT_TRUE(region->RecordedThings.back().PartHolds);
            if (change.beside) {
                EXPECT_EQ(first->Renders, firstRenders + 1);
                EXPECT_FALSE(region->RecordedThings[0].PartHolds);
            } else {
                EXPECT_EQ(region->RecordedThings.size(), 1u);
            }
            EXPECT_TRUE(look.second(secondX, 10));
            ReleaseRegionLists(*grid);
            EXPECT_EQ(frame(), shown) << "as freshly recorded";
            EXPECT_EQ(second->Renders, secondRenders + 1) << "recorded afresh";

            for (TCountedRock* thing : things)
                if (thing != first || change.beside) map->FreeThing(thing);
            frame();
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A texture still waiting for its upload when a thing of a region is
// recorded into its part is uploaded before the part is recorded: the part
// binds it, and calling the list does not upload it again (an image given
// to the texture afterwards stays).
TEST_F(TerrainGLTest, ATextureWaitingForUploadIsUploadedBeforeAPartIsRecorded) {
    MakeGround();
    VoidCells(14, 26, 4, 16);
    vn3d::TBaseTextureClass* texture = vn3d::CurrentTextureTable->AddTexture(8, 8, "Red");
    for (int i = 0; i < 8 * 8; ++i) texture->Pixels.insert(texture->Pixels.end(), {255, 0, 0, 255});
    auto* thing = Add<TCountedRock>(map);
    vn3d::TModelPtr model = MakeTileModel();
    model->Elements->Get(0)->Texture = texture;
    thing->ReplaceModel(model.release(), true);
    thing->SetX(terrain->GridToWorldX(20));
    thing->SetZ(terrain->GridToWorldZ(10));
    auto frame = [&] { FrameWith(Projection, View, [&] { map->Render(); }); };
    // Placed, handed to the terrain and recorded into its part.
    ASSERT_EQ(texture->Uploaded, 0);
    frame();
    auto* region = static_cast<TTerrainRegion*>(thing->Region);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->ThingsListValid, 1);
    ASSERT_TRUE(region->RecordedThings[0].PartHolds);
    EXPECT_EQ(texture->Uploaded, 1);
    EXPECT_EQ(At(20, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

    // Every level of the texture made green outside the list.
    std::vector<std::uint8_t> green;
    for (int i = 0; i < 8 * 8; ++i) green.insert(green.end(), {0, 255, 0, 255});
    vn3d::BindGLTexture(texture->GLName);
    for (int level = 0; level < 4; ++level)
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, 8 >> level, 8 >> level, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
    const int renders = thing->Renders;
    frame();
    EXPECT_EQ(thing->Renders, renders) << "drawn through the list";
    EXPECT_EQ(At(20, 10), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A cell's quad, its water and the cursor marker run their corners
// clockwise as seen from above. They show, and cells are picked in both
// passes, even when the drawing before them left back faces culled: a model
// element that culls them, drawn last in the frame before, or a thing of
// the region drawn beside its list after the cells and before the water.
TEST_F(TerrainGLTest, TheGroundShowsAndIsPickedWhateverCullingWasLeftOn) {
    MakeGround();
    grid->CellAddress(5, 5)->WaterLevel = 0.5f;
    VoidCells(-10, -8, -10, -8);
    terrain->Highlight->ResultColumn = -9;
    terrain->Highlight->ResultRow = -9;
    terrain->MarkerMode = 1;
    terrain->MarkerRadius = 0;
    auto* rock = Add<TCountedRock>(map);
    vn3d::TModelPtr model = MakeModel(TModelShape{});
    model->Elements->Get(0)->Flags |= vn3d::kElementCullBack;
    rock->ReplaceModel(model.release(), true);
    rock->SetX(terrain->GridToWorldX(10));
    rock->SetZ(terrain->GridToWorldZ(10));
    rock->Select(1);
    for (int frame = 0; frame < 2; ++frame) {
        const int renders = rock->Renders;
        FrameWith(Projection, View, [&] {
            vn3d::SetGLCulling(true);
            map->Render();
        });
        ASSERT_EQ(rock->Renders, renders + 1) << "drawn beside its region's list";
        EXPECT_TRUE(Drawn(0, 0));
        EXPECT_TRUE(Water(5, 5));
        EXPECT_TRUE(Drawn(-9, -9)) << "the marker";
    }
    ASSERT_NE(rock->Region, nullptr);
    EXPECT_FALSE(static_cast<TTerrainRegion*>(rock->Region)->RecordedThings[0].PartHolds);

    const std::vector<std::uint32_t> regions = NamesAt(3, 3, [&] {
        vn3d::SetGLCulling(true);
        terrain->DrawPickRegions();
    });
    ASSERT_EQ(regions.size(), 1u);
    terrain->PickRegionList().Region(static_cast<int>(regions[0]))->PickHit = 1;
    const std::vector<std::uint32_t> cells = NamesAt(3, 3, [&] {
        vn3d::SetGLCulling(true);
        terrain->Draw(true);
    });
    EXPECT_EQ(cells.size(), 1u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zarvo::testing
