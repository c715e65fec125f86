// The render frame's parts in an offscreen GL context: the GL state, the
// scene's lights and sky, the two picking passes with hovered things, the
// terrain highlight and the walking distance, the GL error log and the
// overlays.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/render_frame.h"
#include "client/field/tests/field_test_support.h"
#include "client/field/tests/panels_gl_frame.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/field_view.h"
#include "client/world/startup_services.h"
#include "client/world/tests/font_sheet_fixture.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

// Runs the field renderer in a real 64 by 64 pixel GL context, with small test doubles for the
// camera, terrain, lights and strings that draw, name or record what the renderer asks of them.
// The fixture joins a map, its camera and the renderer. PickAt then draws a scene, places the
// mouse and picks, and the outcome is read from HoverThingIndex, the hover flags, the highlight's
// records and the renderer's Distance. View coordinates from -1 to +1 cover the 64 pixels, so x
// lies at pixel (x + 1) * 32. The distance tests add a selected walker and a target.
constexpr int kSize = 64;

// ============================================================================
// Collaborators that draw and pick for real
// ============================================================================

// A camera looking straight at the view plane: x and y from -1 to +1, and
// the selection set-up the render frame relies on.
class TOrthoCamera : public TTestCamera {
    ZARVO_THING_CLASS(TOrthoCamera)
public:
    // With reset false the projection is multiplied onto what is already there, which
    // SetPickMatrix needs: loading the identity would throw its pick matrix away. Only calls with
    // reset are counted, so Projections tells the frames' projections apart from the picks'. The
    // modelview matrix is current and cleared on return.
    void ApplyProjection(bool reset) override {
        glMatrixMode(GL_PROJECTION);
        if (reset) glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (reset) ++Projections;
    }
    void ApplyViewTranslation() override {}
    void BeginSelection(std::int32_t size, std::uint32_t* buffer) override {
        // GL wants the selection buffer before the switch to GL_SELECT and reports an error
        // otherwise.
        glSelectBuffer(size, buffer);
        glRenderMode(GL_SELECT);
        glInitNames();
        // glLoadName replaces the top of the name stack and is an error on an empty one, so one
        // name has to be pushed before anything is drawn.
        glPushName(0);
        glMatrixMode(GL_PROJECTION);
        // gluPickMatrix multiplies the current matrix, so the projection has to start from the
        // identity.
        glLoadIdentity();
    }
    void SetPickMatrix() override {
        GLint viewport[4] = {ViewportRect[0], ViewportRect[1], ViewportRect[2], ViewportRect[3]};
        // The mouse counts its rows from the top and GL from the bottom. In a view 64 high,
        // FieldMouse.Y 29 becomes row 64 - 29 = 35. The picked area is a single pixel.
        gluPickMatrix(FieldMouse.X, viewport[3] - FieldMouse.Y, 1.0, 1.0, viewport);
        ApplyProjection(false);
    }
    void EaseToTarget() override { ++Eases; }

    int Projections = 0;
    int Eases = 0;
};

// A region list that does not own its regions (the pick list).
class TPickRegionList : public TBaseRegionList {
public:
    TBaseTerrainRegion* Get(int index) const override {
        return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
    }
    // A place outside the list is ignored; the list does not grow to take it.
    void Put(int index, TBaseTerrainRegion* region) override {
        if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = region;
    }
    // Only the pointers are dropped. The regions belong to the terrain's map, and deleting them
    // here would leave that map with dangling ones.
    void FreeAll() override { Items.clear(); }
};

class TRecordingHighlight : public TBaseTerrainHighlight {
public:
    void Reset() override {
        Calls.push_back("reset");
        HasTop = 0;
    }
    // The cell is 7, 9 whatever the name, so the distance tests know which cell the ground hit
    // leads to. The name is kept to show what the renderer passed on.
    void TakeHit(std::int32_t name) override {
        Names.push_back(name);
        HasTop = 1;
        ResultColumn = 7;
        ResultRow = 9;
    }
    void Choose() override { Calls.push_back("choose"); }
    std::vector<std::string> Calls;
    std::vector<std::int32_t> Names;
};

// The ground as one region covering the view: the first pass names the
// region 0, the second names one "cell" whose name follows the things'.
class TPickTerrain : public TTestTerrain {
public:
    TPickTerrain() : TTestTerrain(-32, -32, 64, 64) {
        Highlight = std::make_unique<TRecordingHighlight>();
        PickRegions = std::make_unique<TPickRegionList>();
    }
    // The region is the sole entry of PickRegions and is drawn under the name 0, so name and list
    // index agree. PickHit is cleared first, so that a hit from an earlier pick cannot let the
    // second pass draw.
    void DrawPickRegions() override {
        PickRegions->FreeAll();
        TBaseTerrainRegion* region = Maps->Get(0)->Regions->Get(0);
        region->PickHit = 0;
        PickRegions->Items.push_back(region);
        glLoadName(0);
        glRectf(-1, -1, 1, 1);
    }
    void Draw(bool pick) override {
        // Outside a pick the ground draws nothing, so it does not cover the things in the scene.
        if (!pick) return;
        TBaseTerrainRegion* region = Maps->Get(0)->Regions->Get(0);
        // The second pass names the cell only if the first pass marked the region as hit.
        if (!region->PickHit) return;
        // Names below ThingCount are map slots. The 5 added lets a test see that the highlight
        // gets the whole name, not the name less the count.
        glLoadName(static_cast<GLuint>(World->ThingCount() + 5));
        glRectf(-1, -1, 1, 1);
        for (Thing* thing : RegionThings) {
            glLoadName(static_cast<GLuint>(World->IndexOfThing(thing)));
            // The same 0.1 by 0.2 outline as the fixture's Box, so a thing drawn by the terrain is
            // hit at the same pixels.
            glRectf(thing->Position.x - 0.05f, thing->Position.y, thing->Position.x + 0.05f, thing->Position.y + 0.2f);
        }
    }
    // Things the terrain draws (and names) itself.
    std::vector<Thing*> RegionThings;
    // The cast holds because the constructor installs a TRecordingHighlight; a test that replaces
    // the highlight may not call this.
    TRecordingHighlight& Recorded() { return static_cast<TRecordingHighlight&>(*Highlight); }
};

// Points to the calls of the test that is recording and is null otherwise, in which case the
// lights record nothing.
std::vector<std::string>* applied = nullptr;

class TRecordingLight : public TBaseLight {
    ZARVO_THING_CLASS(TRecordingLight)
public:
    void SetLevel(std::int32_t level) override { Level = level; }
    void Apply() override {
        if (applied) applied->push_back("apply " + Name);
    }
    void Render(std::int32_t pass) override {
        if (applied) applied->push_back("render " + Name + " " + std::to_string(pass));
    }
};

class TStateLightList : public TBaseLightList {
public:
    void DisableLight2() override { glDisable(GL_LIGHT2); }
    // Lighting and texturing go through the engine's functions and not straight to GL, so that the
    // engine's cached switches keep matching the context.
    void DisableLighting() override { vn3d::SetGLLighting(false); }
    void DisableTexturing() override { vn3d::SetGLTexturing(false); }
    void EnableLight2() override { glEnable(GL_LIGHT2); }
    void EnableLighting() override { vn3d::SetGLLighting(true); }
    void EnableTexturing() override { vn3d::SetGLTexturing(true); }
};

class TCountingStrings : public TBaseFieldStrings {
public:
    std::int32_t GetIndex() override { return Index; }
    // The call is recorded even when a negative index makes it do nothing, so Sets shows whether
    // the renderer tried to count.
    void SetIndexIfSet(std::int32_t value) override {
        Sets.push_back(value);
        if (Index >= 0) Index = value;
    }
    std::int32_t Index = 0;
    std::vector<std::int32_t> Sets;
};

// Columns plus rows, without regard to the waypoint and the map: from 2, 3 to 7, 9 it is 5 + 6 =
// 11. The tests can work out the same sum without a path search.
std::int32_t ManhattanDistance(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TWaypoint*,
                               std::int32_t, TWorld*) {
    return std::abs(x2 - x1) + std::abs(y2 - y1);
}

// ============================================================================
// Fixture
// ============================================================================

class RenderFrameGLTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        ASSERT_TRUE(gl.Create(kSize, kSize)) << gl.error();
        glViewport(0, 0, kSize, kSize);
        // Each test has a new context with GL's default state. What the engine remembers from the
        // last context would no longer be true, and state changes could be left out wrongly.
        vn3d::ResetDrawCaches();
        map = NewMap();
        camera = Add<TOrthoCamera>(map);
        map->Camera = camera;
        renderer.Map = map;
    }
    void TearDown() override {
        // The fonts and the map go while the context still exists, because GL objects can only be
        // deleted with a context current.
        FreeBitmapFonts();
        FieldTest::TearDown();
        gl.Destroy();
    }

    // A box 0.1 wide and 0.2 high standing at (x, y) of the view.
    template <class T = Thing>
    T* Box(float x, float y) {
        T* thing = Add<T>(map);
        thing->ReplaceModel(MakeModel(TModelShape{}).release(), true);
        thing->AutoPlace = 0;
        thing->SetX(x);
        thing->SetY(y);
        return thing;
    }

    // A frame's scene, then its pick at a pixel (origin bottom left, as GL
    // counts). Drawing places new things first, as every frame does.
    void PickAt(int x, int y) {
        renderer.DrawScene();
        FieldMouse.X = x;
        FieldMouse.Y = kSize - y;
        // A pick clears this flag, so it is raised again for each one.
        field.MouseMoved = 1;
        renderer.Pick();
    }

    TPickTerrain* InstallPickTerrain() {
        auto terrain = std::make_unique<TPickTerrain>();
        // The terrain takes its names from the map's thing count and indices, so it needs the map
        // before the first pick.
        terrain->World = map;
        TPickTerrain* raw = terrain.get();
        map->Terrain = std::move(terrain);
        return raw;
    }

    void WriteFontSheets() { WriteWhiteFontSheets(ProgramFolder); }

    // The bounds are inclusive and the rows count from the bottom. A pixel is lit only if its
    // three channels are all bright, which suits white text on black.
    bool AnyLitPixel(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                auto p = gl.ReadPixel(x, y);
                if (p[0] > 128 && p[1] > 128 && p[2] > 128) return true;
            }
        return false;
    }

    platform::testing::OffscreenGL gl;
    TWorld* map = nullptr;
    TOrthoCamera* camera = nullptr;
    TField field;
    // The renderer holds a reference to the field, so the field has to be declared before it:
    // members are built in this order and destroyed in the reverse.
    TFieldRenderer renderer{field};
};

// ============================================================================
// GL state and scene
// ============================================================================

TEST_F(RenderFrameGLTest, TheGLStateIsSetUpOnce) {
    renderer.SetUpGLState();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_EXP2);
    GLfloat density = 0, alphaRef = 0;
    glGetFloatv(GL_FOG_DENSITY, &density);
    glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
    EXPECT_FLOAT_EQ(density, 0.25f);
    EXPECT_NEAR(alphaRef, 0.2f, 1e-6);
    GLint alphaFunc = 0, blendSrc = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
    glGetIntegerv(GL_BLEND_SRC, &blendSrc);
    EXPECT_EQ(alphaFunc, GL_GREATER);
    EXPECT_EQ(blendSrc, GL_SRC_ALPHA);
    GLfloat ambient2[4] = {};
    glGetLightfv(GL_LIGHT2, GL_AMBIENT, ambient2);
    // GL stores light colours without clamping them, so the 2 comes back as it was set.
    EXPECT_FLOAT_EQ(ambient2[3], 2.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderFrameGLTest, TheSceneAppliesTheSkyTheCurrentLightAndTheFlamesInListOrder) {
    std::vector<std::string> calls;
    applied = &calls;
    auto lights = std::make_unique<TStateLightList>();
    auto light = [&](const char* name, std::int32_t flags) {
        auto* l = NewThing<TRecordingLight>();
        l->Name = name;
        l->LightFlags = flags;
        map->AddThing(l);
        return l;
    };
    lights->Sky = light("sky", 0);
    // The sun is set as the current light but not put in the list, so its place before the flames
    // does not come from the list order.
    lights->CurrentLight = light("sun", kLightSun);
    lights->Append(light("torch", kLightFlame));
    // A listed light without the flame flag must not be applied; it is absent from the expected
    // calls.
    lights->Append(light("lamp", 0));
    TRecordingLight* gone = light("gone", kLightFlame);
    gone->Removed = 1;
    lights->Append(gone);
    // This flame follows the removed one, so the walk has to pass over a removed light and go on,
    // not stop there.
    lights->Append(light("brazier", kLightFlame | 1));
    map->LightList = std::move(lights);

    renderer.DrawScene();
    // The vector is local to this test while the lights stay in the map until TearDown, so the
    // pointer must not outlive the test.
    applied = nullptr;
    const std::vector<std::string> expected = {"apply sky", "render sky 0", "apply sun", "apply torch",
                                               "apply brazier"};
    // The map's own drawing applies the current light again afterwards.
    ASSERT_GE(calls.size(), expected.size());
    // The sky is applied and also rendered, in pass 0, while the sun and the flames are only
    // applied.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5), expected);
    EXPECT_EQ(camera->Eases, 1);
    EXPECT_EQ(camera->Projections, 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT4));
}

TEST_F(RenderFrameGLTest, TheSceneDrawsTheMapsThings) {
    renderer.SetUpGLState();
    glClearColor(1, 1, 1, 1);
    // The set-up turned fog on. Without it the pixels depend only on the box and the white
    // background.
    glDisable(GL_FOG);
    Box(0.0f, 0.0f);
    renderer.DrawScene();
    glFinish();
    // Row 35 lies in the box, which covers rows 32 to 38; the pixel at 8, 8 is well away from it
    // and must keep the clear colour.
    auto inside = gl.ReadPixel(32, 35);
    auto outside = gl.ReadPixel(8, 8);
    EXPECT_FALSE(inside[0] == 255 && inside[1] == 255 && inside[2] == 255);
    EXPECT_EQ(outside[0], 255);
}

TEST_F(RenderFrameGLTest, WithoutAMapOrServicesTheFrameStillRuns) {
    renderer.Map = nullptr;
    renderer.DrawScene();
    // Lighting and texturing are left on, in GL and in the engine's cache.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(vn3d::GLLightingEnabled, 1);
    EXPECT_EQ(vn3d::GLTexturingEnabled, 1);
    renderer.Pick();
    renderer.DrawOverlays();
    // Second half: there is a map again but no camera, so neither the drawing nor the pick may
    // rely on having one.
    map->Camera = nullptr;
    renderer.Map = map;
    renderer.DrawScene();
    PickAt(32, 35);
    EXPECT_EQ(HoverThingIndex, -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderFrameGLTest, OnlyTheFirstTenGLErrorsAreLogged) {
    TCapturedLog log;
    for (int i = 0; i < 12; ++i) {
        // No GL capability has this number, so each round raises GL_INVALID_ENUM, which is 1280.
        // CheckGLError has to fetch the error each time, since GL holds on to an error until it is
        // read.
        glEnable(0xFFFF);
        renderer.CheckGLError();
    }
    EXPECT_EQ(log.Count("Draw", "glErrorX: invalid enumerant [#1280]"), 10);
    // The counter stops at ten with the log and does not go on to twelve.
    EXPECT_EQ(renderer.GLErrorsLogged, 10);
}

// ============================================================================
// Picking
// ============================================================================

TEST_F(RenderFrameGLTest, PickingHoversTheThingUnderTheMouse) {
    Thing* left = Box(-0.5f, 0.0f);
    Thing* middle = Box(0.0f, 0.0f);
    PickAt(32, 35);
    EXPECT_EQ(HoverThingIndex, map->IndexOfThing(middle));
    EXPECT_TRUE(middle->Hovered);
    EXPECT_FALSE(left->Hovered);
    EXPECT_FALSE(field.MouseMoved);
    EXPECT_GE(field.HitCount, 1);
    EXPECT_EQ(ViewportRect[2], kSize);
    // The camera's SetPickMatrix turns the mouse row over with this height; a wrong value would
    // pick in another row.
    EXPECT_EQ(ViewportRect[3], kSize);

    PickAt(16, 35);
    EXPECT_EQ(HoverThingIndex, map->IndexOfThing(left));
    // Moving from one thing to the next has to take the flag from the old one, not only set it on
    // the new one.
    EXPECT_FALSE(middle->Hovered);
    PickAt(50, 10);
    EXPECT_EQ(HoverThingIndex, -1);
    EXPECT_FALSE(left->Hovered);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The boxes coincide, so both leave a hit. Hovered is set on each, but HoverThingIndex has room
// for one and keeps the last, which is the thing added later.
TEST_F(RenderFrameGLTest, OfTwoThingsUnderTheMouseBothAreHoveredAndTheLastHitNamesTheIndex) {
    Thing* first = Box(0.0f, 0.0f);
    Thing* second = Box(0.0f, 0.0f);
    PickAt(32, 35);
    EXPECT_TRUE(first->Hovered);
    EXPECT_TRUE(second->Hovered);
    EXPECT_EQ(HoverThingIndex, map->IndexOfThing(second));
}

TEST_F(RenderFrameGLTest, NamesFromTheThingCountOnAreTheTerrainHighlights) {
    TPickTerrain* terrain = InstallPickTerrain();
    Thing* box = Box(0.0f, 0.0f);
    // On empty ground only the highlight hears of the hit.
    PickAt(10, 10);
    TRecordingHighlight& h = terrain->Recorded();
    EXPECT_EQ(HoverThingIndex, -1);
    EXPECT_FALSE(box->Hovered);
    EXPECT_TRUE(terrain->Maps->Get(0)->Regions->Get(0)->PickHit);
    EXPECT_EQ(h.Names, std::vector<std::int32_t>{map->ThingCount() + 5});
    // One reset comes before the hits and one choice after them, so the highlight starts each pick
    // without the last one's result.
    EXPECT_EQ(h.Calls, (std::vector<std::string>{"reset", "choose"}));

    // Over the box: the thing is hovered and the ground is hit too.
    h.Names.clear();
    PickAt(32, 35);
    EXPECT_EQ(HoverThingIndex, map->IndexOfThing(box));
    EXPECT_EQ(h.Names.size(), 1u);
}

TEST_F(RenderFrameGLTest, AHoveredThingInARegionHighlightsTheRegion) {
    TPickTerrain* terrain = InstallPickTerrain();
    TBaseTerrainRegion* region = terrain->Maps->Get(0)->Regions->Get(0);
    Thing* box = Box(0.0f, 0.0f);
    // A thing in a region is picked through the terrain.
    box->InRegion = 1;
    box->Region = region;
    // The test terrain draws only the things in this list, so it has to be told of the box apart
    // from the region fields set above.
    terrain->RegionThings.push_back(box);
    PickAt(32, 35);
    EXPECT_EQ(HoverThingIndex, map->IndexOfThing(box));
    EXPECT_EQ(region->Highlight, 1);
    // Off the thing the highlight goes with the next pick.
    PickAt(10, 10);
    EXPECT_EQ(region->Highlight, 0);
    EXPECT_FALSE(box->Hovered);
}

// ============================================================================
// Distance
// ============================================================================

class DistanceTest : public RenderFrameGLTest {
protected:
    void SetUp() override {
        RenderFrameGLTest::SetUp();
        // The plain grid sum takes the place of a path search, so Expected can give the exact
        // text.
        Root->GridDistanceProc = ManhattanDistance;
        walker = Box<TMobile>(-0.5f, 0.0f);
        target = Box(0.5f, 0.0f);
        // The distance is measured from the one selected thing, so the walker has to be the whole
        // selection before a test begins.
        walker->SelectExclusive(1);
        ASSERT_EQ(map->SelectedCount, 1);
    }
    // Repeats the sum of ManhattanDistance from the thing's present cell and formats it with
    // DistanceText, so call it after the things have been moved.
    std::string Expected(Thing* a, TGridCell b) {
        TGridCell c = a->GetGridCell();
        return DistanceText(std::abs(b.Column - c.Column) + std::abs(b.Row - c.Row));
    }

    Thing* walker = nullptr;
    Thing* target = nullptr;
};

TEST_F(DistanceTest, HoveringAThingTwiceShowsTheWalkToIt) {
    PickAt(48, 35);
    // The first hover has no previous one.
    EXPECT_EQ(renderer.Distance, "");
    // Still the same box, one row higher, so this pick finds the target as the previous hover and
    // works out the distance.
    PickAt(48, 36);
    EXPECT_EQ(renderer.Distance, Expected(walker, target->GetGridCell()));
    // Without this check two empty texts would count as equal and the test would prove nothing.
    EXPECT_NE(renderer.Distance, "");
}

TEST_F(DistanceTest, NoDistanceToAServiceThing) {
    PickAt(48, 35);
    target->LocalOnly = 1;
    // Set after the first pick, so that an empty text at the end can only come from the second
    // one.
    renderer.Distance = "old";
    PickAt(48, 36);
    EXPECT_EQ(renderer.Distance, "");
}

TEST_F(DistanceTest, NoDistanceWithinTheSameCell) {
    // Walker and target now share x as well as y, so both are hit in column 16 and the walk would
    // be 0 cells.
    target->SetX(walker->Position.x);
    renderer.Distance = "old";
    PickAt(16, 35);
    PickAt(16, 36);
    // The target was added last and so gives the index. If the walker did, the distance would be
    // left alone, as the next test shows, and this test would be about another case.
    ASSERT_EQ(HoverThingIndex, map->IndexOfThing(target));
    EXPECT_EQ(renderer.Distance, "");
}

TEST_F(DistanceTest, HoveringTheSelectedThingItselfKeepsTheDistance) {
    renderer.Distance = "old";
    PickAt(16, 35);
    PickAt(16, 36);
    ASSERT_EQ(HoverThingIndex, map->IndexOfThing(walker));
    // Hovering the selected thing is the one case here that leaves the old text standing; the
    // others work out a new one or clear it.
    EXPECT_EQ(renderer.Distance, "old");
}

TEST_F(DistanceTest, NothingSelectedClearsTheDistance) {
    walker->Select(2);
    // Select(2) has to have taken the walker out of the selection, or the cleared text would have
    // another cause.
    ASSERT_EQ(map->SelectedCount, 0);
    renderer.Distance = "old";
    PickAt(48, 35);
    EXPECT_EQ(renderer.Distance, "");
}

TEST_F(DistanceTest, TwoSelectedThingsShowNoDistance) {
    // Adds to the selection and does not replace it, so no single starting point is left.
    target->Select(1);
    ASSERT_EQ(map->SelectedCount, 2);
    renderer.Distance = "old";
    PickAt(48, 35);
    EXPECT_EQ(renderer.Distance, "");
}

TEST_F(DistanceTest, OverTheGroundTheWalkGoesToTheHighlightedCell) {
    InstallPickTerrain();
    // Column 32, row 10 lies between and below the two boxes, so only the ground is hit. One pick
    // is enough here, unlike over a thing.
    PickAt(32, 10);
    // The cell 7, 9 is the one TRecordingHighlight reports for a hit.
    EXPECT_EQ(renderer.Distance, Expected(walker, {7, 9}));
    // A service thing selected walks nowhere.
    walker->LocalOnly = 1;
    PickAt(32, 10);
    EXPECT_EQ(renderer.Distance, "");
}

TEST_F(DistanceTest, WithoutAPathResolverThereIsNoDistance) {
    Root->GridDistanceProc = nullptr;
    // Two picks on the target, as in the case that gives a distance, so the missing resolver is
    // what keeps the text empty.
    PickAt(48, 35);
    PickAt(48, 36);
    EXPECT_EQ(renderer.Distance, "");
}

// ============================================================================
// Overlays
// ============================================================================

TEST_F(RenderFrameGLTest, TheHoverLabelAndTheStatusTextAreDrawnAtTheBottom) {
    WriteFontSheets();
    Thing* orc = Box(0.0f, 0.0f);
    orc->Name = "Orc";
    // Draws the overlays alone on black, without the scene, so a lit pixel can only be text. The
    // box itself is not drawn.
    auto frame = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer.DrawOverlays();
        glFinish();
    };
    frame();
    // Nothing is hovered and there is no status text yet; this is the dark frame the later ones
    // are compared with.
    EXPECT_FALSE(AnyLitPixel(0, 0, kSize - 1, 20));

    // The label starts at x -0.5 (column 16), y -0.98 (row 0).
    HoverThingIndex = map->IndexOfThing(orc);
    frame();
    EXPECT_TRUE(AnyLitPixel(16, 0, 30, 2));
    EXPECT_FALSE(AnyLitPixel(0, 0, 14, 20));

    // A nameless hovered thing shows only a distance, and here none.
    orc->Name.clear();
    frame();
    EXPECT_FALSE(AnyLitPixel(0, 0, kSize - 1, 2));
    renderer.Distance = "5 feet";
    frame();
    EXPECT_TRUE(AnyLitPixel(16, 0, 30, 2));

    // The status text at y -0.9 (row 3).
    renderer.Distance.clear();
    map->StatusText = "Hint";
    frame();
    EXPECT_FALSE(AnyLitPixel(0, 0, kSize - 1, 2));
    // y -0.9 falls at (1 - 0.9) * 32 = 3.2, so rows 4 to 6 cross the letters, and the rows checked
    // above stay below them.
    EXPECT_TRUE(AnyLitPixel(16, 4, 30, 6));
}

TEST_F(RenderFrameGLTest, TheStatusLinesCountTheirFramesUntilAThousand) {
    auto strings = std::make_unique<TCountingStrings>();
    TCountingStrings* lines = strings.get();
    lines->Strings = {"joined", "welcome"};
    map->FieldStrings = std::move(strings);
    // A frame adds one to the index: 5 becomes 6 here, and 999 becomes 1000 further down, where
    // the counting ends.
    lines->Index = 5;
    renderer.DrawOverlays();
    EXPECT_EQ(lines->Index, 6);
    lines->Index = 999;
    renderer.DrawOverlays();
    EXPECT_EQ(lines->Index, 1000);
    // Drops the calls of the frames so far, so that an empty Sets speaks for the next frame only.
    lines->Sets.clear();
    // Hidden now: no longer counted.
    renderer.DrawOverlays();
    EXPECT_TRUE(lines->Sets.empty());
    // -1 keeps them shown without counting.
    lines->Index = -1;
    renderer.DrawOverlays();
    // SetIndexIfSet would leave -1 unchanged in any case, so the index alone could not show that
    // the renderer made no call.
    EXPECT_TRUE(lines->Sets.empty());
    EXPECT_EQ(lines->Index, -1);
}

}  // namespace
}  // namespace zarvo::testing
