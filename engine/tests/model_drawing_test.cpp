/*
 * Draws small models into a 64 x 64 offscreen view and checks the outcome by reading pixels back,
 * by picking at a point and by querying GL state such as matrices and bindings. The fixture gives
 * each test a fresh model and its own texture table, sets the engine's drawing globals to known
 * values first and puts the table pointer back afterwards. Tests build elements, often flat
 * squares, whose list index follows the order of creation, change their links, flags or vertices
 * directly, and then draw. The drawing code mirrors GL state in globals, so several tests compare
 * such a global with what GL itself reports.
 */
#include "engine/model_drawing.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/model_editing.h"
#include "engine/tests/cgm_fixtures.h"
#include "engine/textures.h"
#include "engine/vector_math.h"
#include "platform/testing/offscreen_gl.h"

namespace vn3d {
namespace {

using platform::testing::PickNames;

// A 64 x 64 view of the square -1..1 (x right, y up), black, lighting and
// texturing off, red as the current colour.
class ModelDrawingTest : public platform::testing::OffscreenGLTest {
protected:
    void SetUp() override {
        OffscreenGLTest::SetUp();
        testing::InitModelFileEngine();
        // The drawing code remembers GL state in globals that outlive a test; values left by an
        // earlier one could make it skip a call this test relies on.
        ResetDrawCaches();
        saved_ = CurrentTextureTable;
        CurrentTextureTable = &table;
        ShowAuxiliary = 0;
        AuxiliarySizeDivisor = 1.0f;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        Projection();
        // The modelview mode is left current on purpose: element transforms multiply onto this
        // matrix, and the tests that end in ExpectIdentity count on it starting as identity.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3ub(255, 0, 0);
    }
    void TearDown() override {
        // Elements hold plain pointers to textures of the table, so the model goes first. The
        // global table pointer must be put back because the table dies with the fixture.
        model.reset();
        table.Clear();
        CurrentTextureTable = saved_;
        ShowAuxiliary = 0;
        OffscreenGLTest::TearDown();
    }

    // Shared by SetUp and Pick, so that a point picks what is drawn at the same pixel.
    static void Projection() { glOrtho(-1, 1, -1, 1, -10, 10); }

    // The pixel of a point of the view.
    static int Px(float v) { return static_cast<int>((v + 1) * 32); }
    // Px maps -1 to 0, 0 to 32 and 0.5 to 48. The edge 1 would give 64, one past the last pixel,
    // so points have to stay below it.
    std::array<std::uint8_t, 4> At(float x, float y) const { return gl.ReadPixel(Px(x), Px(y)); }
    bool Red(float x, float y) const {
        auto p = At(x, y);
        return p[0] > 200 && p[1] < 50;
    }
    // The test gets a pointer to the red byte of a four-byte pixel, and its bool result adds 0 or
    // 1 to the count.
    int CountPixels(bool (*test)(const std::uint8_t*)) const {
        std::vector<std::uint8_t> pixels = gl.ReadPixels();
        int n = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) n += test(&pixels[i]);
        return n;
    }
    static bool IsGreen(const std::uint8_t* p) { return p[1] > 200 && p[0] < 50; }
    // Alpha is left out because the clear colour is opaque: a black background pixel must not
    // count as lit.
    static bool IsLit(const std::uint8_t* p) { return p[0] > 0 || p[1] > 0 || p[2] > 0; }

    // A square of half side h in the x-y plane around (x, y), placed there
    // by its element position.
    TElementRecord* Square(float x, float y, float h = 0.15f) {
        // Two triangles along the diagonal from lower left to upper right, both counterclockwise
        // and so front-facing under GL's default. The two shared corners are merged, which leaves
        // four vertices.
        const std::vector<TVertexRecord> tris = Tris({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, -h, 0}, {h, h, 0}, {-h, h, 0}});
        TElementRecord* e = NewElement(model.get(), tris);
        e->Position = {x, y, 0};
        return e;
    }
    // Three positions in a row make one face. Position and BasePosition start equal, as in an
    // element that nothing has deformed.
    static std::vector<TVertexRecord> Tris(std::initializer_list<TVector3> positions) {
        std::vector<TVertexRecord> out;
        for (const TVector3& p : positions) {
            TVertexRecord v;
            v.Position = v.BasePosition = v.TexCoord = p;
            out.push_back(v);
        }
        return out;
    }
    std::vector<std::vector<std::uint32_t>> Pick(float x, float y) {
        return PickNames(Px(x), Px(y), 3, Projection, [this] {
            // Gives the name stack one entry for DrawModel to overwrite, as glLoadName is an error
            // on an empty stack. The tests expect a single name per hit, so the index has to
            // replace this 0 and not be pushed on top of it.
            glPushName(0);
            DrawModel(model.get(), true);
        });
    }

    TBaseTextureTable table;
    TModelPtr model{NewModel()};

private:
    TBaseTextureTable* saved_ = nullptr;
};

// The result is column-major: the translation is at 12 to 14 and the scale of an unturned matrix
// at 0, 5 and 10. It reads the matrix named by the argument, whatever the current matrix mode is.
std::array<float, 16> CurrentMatrix(GLenum which) {
    std::array<float, 16> m{};
    glGetFloatv(which, m.data());
    return m;
}

void ExpectIdentity(const std::array<float, 16>& m) {
    // The multiples of 5 (0, 5, 10 and 15) are the diagonal. The tolerance is there because
    // undoing a transform by the opposite calls leaves rounding errors.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[static_cast<std::size_t>(i)], i % 5 == 0 ? 1 : 0, 1e-4f) << i;
}

TEST_F(ModelDrawingTest, PickNamesAreElementListIndices) {
    Square(-0.6f, 0);
    Square(0, 0);
    TElementRecord* right = Square(0.6f, 0);
    // A child picks with its own index.
    TElementRecord* child = Square(0.6f, 0.6f, 0.1f);
    // Linking makes the child's position relative, (0.6, 0.6) less (0.6, 0) giving (0, 0.6), so it
    // is still drawn and picked at (0.6, 0.6).
    LinkElement(right, child);
    struct Case {
        float x, y;
        std::uint32_t name;
    };
    for (auto [x, y, name] : {Case{-0.6f, 0, 0}, {0, 0, 1}, {0.6f, 0, 2}, {0.6f, 0.6f, 3}}) {
        const auto hits = Pick(x, y);
        ASSERT_EQ(hits.size(), 1u) << x << "," << y;
        EXPECT_EQ(hits[0], std::vector<std::uint32_t>{name});
    }
    // A miss gives no hit at all, which tells empty space from element 0 even though 0 is also the
    // name pushed beforehand.
    EXPECT_TRUE(Pick(-0.6f, 0.8f).empty());
}

TEST_F(ModelDrawingTest, TransformTranslatesThenTurnsAboutZYX) {
    TElementRecord* e = Square(0.3f, -0.2f);
    e->Position.z = 0.1f;
    e->Rotation = {30, 45, 60};
    std::array<float, 16> seen{};
    // This callback runs once the element's transform is in place, and the modelview matrix was
    // identity before, so the matrix seen is the element's own.
    DrawModel(model.get(), false, [&](TElementRecord*, bool) { seen = CurrentMatrix(GL_MODELVIEW_MATRIX); });
    // Expected: T x Rz x Ry x Rx, in OpenGL's column-major layout.
    constexpr float kRad = 3.14159265358979f / 180;
    // Element rotations are in degrees while these functions take radians. Their result is stored
    // by rows, hence row * 3 + col below against col * 4 + row for GL.
    const TMatrix3 r =
        MultiplyMatrix3(MultiplyMatrix3(RotationZ(60 * kRad), RotationY(45 * kRad)), RotationX(30 * kRad));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(seen[static_cast<std::size_t>(col * 4 + row)], r.m[static_cast<std::size_t>(row * 3 + col)],
                        1e-5f)
                << row << "," << col;
    EXPECT_NEAR(seen[12], 0.3f, 1e-6f);
    EXPECT_NEAR(seen[13], -0.2f, 1e-6f);
    EXPECT_NEAR(seen[14], 0.1f, 1e-6f);
    // The transform is undone without the matrix stack.
    ExpectIdentity(CurrentMatrix(GL_MODELVIEW_MATRIX));
    GLint depth = 0;
    // GL starts with a depth of 1, so this value means that no pushed matrix was left behind.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

TEST_F(ModelDrawingTest, VertexTurnsAboutXFirst) {
    // A square in the x-z plane around (0, 0.5, 0): turned 90 degrees about
    // x it faces the viewer at (0, 0, 0.5); then 90 about z keeps it there;
    // then it moves to x = 0.5. Turned about z first it would stand edge-on.
    const std::vector<TVertexRecord> tris = Tris(
        {{-0.1f, 0.5f, -0.1f}, {0.1f, 0.5f, -0.1f}, {0.1f, 0.5f, 0.1f}, {-0.1f, 0.5f, -0.1f}, {0.1f, 0.5f, 0.1f},
         {-0.1f, 0.5f, 0.1f}});
    TElementRecord* e = NewElement(model.get(), tris);
    e->Rotation = {90, 0, 90};
    e->Position = {0.5f, 0, 0};
    DrawModelDefault(model.get());
    EXPECT_TRUE(Red(0.5f, 0));
    // Turned about z first, the centre (0, 0.5, 0) would go to (-0.5, 0, 0), stay there under the
    // turn about x and end up here at (0, 0). The next point, (0.5, 0.5), is where a square that
    // was moved but not turned would be.
    EXPECT_FALSE(Red(0, 0));
    EXPECT_FALSE(Red(0.5f, 0.5f));
}

TEST_F(ModelDrawingTest, ElementWithHasParentFlagAloneDrawsNothing) {
    TElementRecord* e = Square(0, 0, 0.5f);
    // The flag leaves the element to its parent's child chain, but it was never linked into one,
    // so neither the top level nor a chain reaches it.
    e->HasParent = 1;
    DrawModelDefault(model.get());
    EXPECT_EQ(CountPixels(IsLit), 0);
    EXPECT_TRUE(Pick(0, 0).empty());
}

TEST_F(ModelDrawingTest, HiddenAuxiliaryElementsStillMoveTheirChildren) {
    TElementRecord* dummy = InsertDummy(model.get(), 0.5f, 0);
    TElementRecord* child = Square(0.8f, 0, 0.08f);
    LinkElement(dummy, child);
    // The turn comes after the link, so it acts on the relative position: (0.3, 0) becomes (0,
    // 0.3), and with the dummy at (0.5, 0) the child lands at (0.5, 0.3).
    dummy->Rotation.z = 90;
    // The child sits 0.3 to the right of the dummy, turned with it to 0.3
    // above it.
    DrawModelDefault(model.get());
    EXPECT_TRUE(Red(0.5f, 0.3f));
    EXPECT_FALSE(Red(0.8f, 0));
    EXPECT_EQ(CountPixels(IsGreen), 0);
    EXPECT_TRUE(Pick(0.5f, 0.0f).empty());

    ShowAuxiliary = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    DrawModelDefault(model.get());
    EXPECT_GT(CountPixels(IsGreen), 0);
    const auto hits = Pick(0.5f, 0.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], std::vector<std::uint32_t>{0});
}

TEST_F(ModelDrawingTest, BonesDrawAndPickOnlyWhenShown) {
    TElementRecord* bone = InsertBone(model.get(), nullptr, 0.5f, 0.5f);
    // The size is divided by this, so 0.25 draws the bone four times as large as a divisor of 1
    // does.
    AuxiliarySizeDivisor = 0.25f;
    EXPECT_TRUE(Pick(0.5f, 0.5f).empty());
    ShowAuxiliary = 1;
    const auto hits = Pick(0.5f, 0.5f);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0], std::vector<std::uint32_t>{static_cast<std::uint32_t>(bone->ListIndex)});
    // Lines in green, the selected bone in yellow.
    DrawModelDefault(model.get());
    EXPECT_GT(CountPixels(IsGreen), 0);
    bone->Selected = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    DrawModelDefault(model.get());
    // IsGreen would miss this colour because it wants red below 50, so the selected bone needs a
    // test of its own.
    EXPECT_GT(CountPixels([](const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 60 && p[2] < 110; }),
              0);
    // A divisor of 0 is taken as 1 rather than giving an endless radius.
    AuxiliarySizeDivisor = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    DrawModelDefault(model.get());
    const std::vector<std::uint8_t> withOne = gl.ReadPixels();
    AuxiliarySizeDivisor = 0;
    glClear(GL_COLOR_BUFFER_BIT);
    DrawModelDefault(model.get());
    EXPECT_EQ(gl.ReadPixels(), withOne);
}

TEST_F(ModelDrawingTest, DummyWithoutEightCornersDrawsNoEdges) {
    TElementRecord* dummy = Square(0, 0, 0.5f);
    // The edges of a dummy join eight corner vertices. The square has four, so drawing them would
    // index past the end of its vertices.
    dummy->Kind = ekDummy;
    ASSERT_LT(dummy->VertexCount(), 8);
    ShowAuxiliary = 1;
    DrawModelDefault(model.get());
    EXPECT_EQ(CountPixels(IsGreen), 0);
    // Picking draws it as a strip through the vertices it has.
    EXPECT_EQ(Pick(0, 0).size(), 1u);
}

TEST_F(ModelDrawingTest, FacesWithUnusableIndicesAreSkippedWhole) {
    const std::vector<TVertexRecord> tris = Tris({{-0.8f, -0.5f, 0}, {-0.2f, -0.5f, 0}, {-0.5f, 0.5f, 0},
                                                  {0.2f, -0.5f, 0}, {0.8f, -0.5f, 0}, {0.5f, 0.5f, 0}});
    TElementRecord* e = NewElement(model.get(), tris);
    ASSERT_EQ(e->VertexCount(), 6);
    // With six vertices the usable indices are 0 to 5, so 99 and -1 each spoil their whole face.
    // The last face is a good one, to show that skipping a face does not end the loop.
    e->Faces = {{{0, 1, 2}, -1}, {{0, 1, 99}, -1}, {{0, -1, 2}, -1}, {{-1, -1, -1}, -1}, {{3, 4, 5}, -1}};
    DrawModelDefault(model.get());
    EXPECT_TRUE(Red(-0.5f, -0.2f));
    EXPECT_TRUE(Red(0.5f, -0.2f));
}

TEST_F(ModelDrawingTest, ChainEndsAtAChildNoLongerInTheModel) {
    TElementRecord* root = Square(-0.6f, 0);
    TElementRecord* first = Square(0, 0);
    TElementRecord* second = Square(0.6f, 0);
    LinkElement(root, first);
    LinkElement(root, second);
    DrawModelDefault(model.get());
    EXPECT_TRUE(Red(0, 0));
    EXPECT_TRUE(Red(0.6f, 0));

    // The chain runs root, first, second. An id of 0 marks the first child as gone and the walk
    // stops there, so the second child is not drawn either although it is intact: its parent flag
    // keeps it from being drawn as a top element.
    first->ElementId = 0;
    glClear(GL_COLOR_BUFFER_BIT);
    DrawModelDefault(model.get());
    EXPECT_TRUE(Red(-0.6f, 0));
    EXPECT_FALSE(Red(0, 0));
    EXPECT_FALSE(Red(0.6f, 0));
}

TEST_F(ModelDrawingTest, CallbacksRunInTreeOrder) {
    TElementRecord* root = Square(0, 0);
    TElementRecord* child = Square(0.5f, 0);
    LinkElement(root, child);
    std::vector<std::string> calls;
    struct Data {
        std::vector<std::string>* calls;
    } data{&calls};
    // A lambda without captures converts to a plain function pointer, so the list of calls has to
    // travel through the data pointer. The struct is a local and must outlive the DrawModel call.
    auto own = [](void* d, TElementRecord* e) {
        static_cast<Data*>(d)->calls->push_back("own" + std::to_string(e->ListIndex));
    };
    root->AfterDraw = own;
    root->AfterDrawData = &data;
    child->AfterDraw = own;
    child->AfterDrawData = &data;
    DrawModel(
        model.get(), true,
        [&](TElementRecord* e, bool pick) { calls.push_back("before" + std::to_string(e->ListIndex) + (pick ? "p" : "")); },
        [&](TElementRecord* e, bool) { calls.push_back("after" + std::to_string(e->ListIndex)); });
    // The two callbacks passed to DrawModel surround an element's own mesh, before its children
    // are visited. AfterDraw waits until the whole subtree is done, which is why the child's own1
    // comes before the root's own0.
    EXPECT_EQ(calls, (std::vector<std::string>{"before0p", "after0", "before1p", "after1", "own1", "own0"}));
}

TEST_F(ModelDrawingTest, TextureMatrixLoadsOnceForEqualOffsets) {
    TBaseTextureClass* texture = table.AddTexture(2, 2, "Tex");
    auto textured = [&](float u) {
        TElementRecord* e = Square(0, 0);
        e->Texture = texture;
        e->TextureOffset = {u, 0.5f, 0};
        e->TextureScale = {2, 3, 1};
        return e;
    };
    TElementRecord* a = textured(0.25f);
    TElementRecord* b = textured(0.25f);
    TElementRecord* c = textured(0.75f);

    DrawElement(a, false, false);
    std::array<float, 16> m = CurrentMatrix(GL_TEXTURE_MATRIX);
    EXPECT_FLOAT_EQ(m[0], 2);
    EXPECT_FLOAT_EQ(m[5], 3);
    // The offset arrives unscaled: a translation of 0.25 under a scale of 2, not 0.5. The matrix
    // is therefore the translation times the scale, in that order.
    EXPECT_FLOAT_EQ(m[12], 0.25f);
    EXPECT_FLOAT_EQ(m[13], 0.5f);

    // Reset behind the cache: an element with the same offset and scale
    // does not load the matrix again.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    DrawElement(b, false, false);
    ExpectIdentity(CurrentMatrix(GL_TEXTURE_MATRIX));
    DrawElement(c, false, false);
    EXPECT_FLOAT_EQ(CurrentMatrix(GL_TEXTURE_MATRIX)[12], 0.75f);
    GLint mode = 0;
    // Loading the texture matrix switches the mode. It has to be switched back, or the next
    // element's transform would go to the texture matrix.
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(ModelDrawingTest, OutlineKeepsTheTextureMatrixCacheInStep) {
    TBaseTextureClass* texture = table.AddTexture(2, 2, "Tex");
    TElementRecord* y = Square(0, 0);
    y->Texture = texture;
    y->TextureOffset = {0.1f, 0.2f, 0};
    y->TextureScale = {1, 1, 1};
    TElementRecord* x = Square(0.5f, 0);
    x->Texture = texture;
    x->TextureOffset = {0.7f, 0.2f, 0};
    x->TextureScale = {1, 1, 1};

    DrawElement(y, false, false);
    DrawElementOutline(x);
    EXPECT_FLOAT_EQ(CurrentMatrix(GL_TEXTURE_MATRIX)[12], 0.7f);
    // If the outline loaded its matrix without recording it, the cache would still hold 0.1, the
    // next drawing of y would see no change, and y would be drawn with the offset 0.7.
    EXPECT_FLOAT_EQ(TextureMatrixCache.OffsetU, 0.7f);
    // Back to y's offset: the cache knows the matrix changed.
    DrawElement(y, false, false);
    EXPECT_FLOAT_EQ(CurrentMatrix(GL_TEXTURE_MATRIX)[12], 0.1f);
    ExpectIdentity(CurrentMatrix(GL_MODELVIEW_MATRIX));
}

TEST_F(ModelDrawingTest, OutlineDrawsLineLoopsOfEveryTopElement) {
    TElementRecord* hidden = Square(-0.5f, 0, 0.3f);
    hidden->Visible = 0;
    TElementRecord* child = Square(0.5f, 0, 0.3f);
    LinkElement(hidden, child);
    // The outline passes over the Visible flag: the hidden square is expected in the left half and
    // its child in the right.
    DrawModelOutline(model.get());
    // Lines along the squares' lower edges, none inside them.
    EXPECT_GT(CountPixels(IsLit), 0);
    // The loops follow each triangle, so a line also runs along the diagonal through the square's
    // centre. A point 0.1 above the centre, about three pixels, keeps clear of it.
    EXPECT_FALSE(Red(-0.5f, 0.1f));
    EXPECT_FALSE(Red(0.5f, 0.1f));
    int left = 0, right = 0;
    std::vector<std::uint8_t> pixels = gl.ReadPixels();
    for (int px = 0; px < 64; ++px)
        for (int py = 0; py < 64; ++py) {
            // This is the red byte of the pixel. The squares cover columns 6 to 25 and 38 to 57,
            // so a split at 32 tells them apart.
            if (pixels[static_cast<std::size_t>((py * 64 + px) * 4)] < 200) continue;
            (px < 32 ? left : right)++;
        }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    ExpectIdentity(CurrentMatrix(GL_MODELVIEW_MATRIX));
}

TEST_F(ModelDrawingTest, DrawModelUploadsAndBindsPendingTextures) {
    TBaseTextureClass* blue = table.AddTexture(2, 2, "Blue");
    // Four opaque RGBA texels in blue; with red and blue swapped the square would come out red and
    // fail below.
    blue->Pixels = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    TElementRecord* e = Square(0, 0, 0.5f);
    e->Texture = blue;
    SetGLTexturing(true);
    // GL's default texture mode multiplies the texel by the current colour, and the fixture's red
    // times blue would give black.
    glColor3ub(255, 255, 255);
    DrawModelDefault(model.get());
    EXPECT_EQ(blue->Uploaded, 1);
    EXPECT_NE(blue->GLName, 0);
    EXPECT_EQ(LastBoundTexture, blue->GLName);
    const auto p = At(0, 0);
    EXPECT_LT(p[0], 30);
    EXPECT_GT(p[2], 200);
    SetGLTexturing(false);

    // An untextured element binds 0.
    e->Texture = nullptr;
    DrawModelDefault(model.get());
    // Both the remembered name and GL's own binding are checked, since a disagreement would make a
    // later bind be skipped wrongly.
    EXPECT_EQ(LastBoundTexture, 0);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(ModelDrawingTest, CullingFollowsTheElementFlag) {
    TElementRecord* culled = Square(-0.5f, 0);
    culled->Flags = kElementCullBack;
    Square(0.5f, 0);
    DrawElement(culled, false, false);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GLCullingEnabled, 1);
    // The square without the flag comes after the culled one in the list, so drawing it has to
    // turn culling off and not leave it as found.
    DrawModelDefault(model.get());
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GLCullingEnabled, 0);
}

TEST_F(ModelDrawingTest, WireBindsTheThirdTextureWhenThereIsOne) {
    TElementRecord* e = Square(0, 0, 0.5f);
    table.AddTexture(2, 2, "One");
    DrawElementWire(e);
    // With fewer than three textures no bind is on record at all, unlike the 0 of an untextured
    // element in DrawModel.
    EXPECT_EQ(LastBoundTexture, -1);
    EXPECT_GT(CountPixels(IsLit), 0);

    table.AddTexture(2, 2, "Two");
    TBaseTextureClass* wire = table.AddTexture(2, 2, "Wire");
    wire->Pixels.assign(16, 255);
    glClear(GL_COLOR_BUFFER_BIT);
    e->Visible = 0;
    DrawElementWire(e);
    EXPECT_EQ(CountPixels(IsLit), 0);
    EXPECT_EQ(LastBoundTexture, -1);
    e->Visible = 1;
    DrawElementWire(e);
    // No DrawModel call ran before this, so the wire drawing must itself have uploaded the texture
    // to give it a name.
    EXPECT_EQ(LastBoundTexture, wire->GLName);
    EXPECT_NE(wire->GLName, 0);
}

TEST_F(ModelDrawingTest, DrawActiveModifierDrawsTheActiveOneOnly) {
    struct TCounting : TVN_ModifierObject {
        using TVN_ModifierObject::TVN_ModifierObject;
        void Draw() override { ++draws; }
        int draws = 0;
    };
    TElementRecord* e = Square(0, 0);
    // The two plain modifiers just provide slots 0 and 1, whose contents Put replaces below.
    e->Modifiers->Add(e, kModifierPlain);
    e->Modifiers->Add(e, kModifierPlain);
    auto first = std::make_unique<TCounting>(e);
    auto second = std::make_unique<TCounting>(e);
    // Taken before the move: the modifier list owns the objects afterwards, and these pointers
    // just read the counters.
    TCounting* a = first.get();
    TCounting* b = second.get();
    e->Modifiers->Put(0, std::move(first));
    e->Modifiers->Put(1, std::move(second));
    DrawActiveModifier(e);
    // Adding or replacing a modifier does not activate it, so nothing is drawn until Activate is
    // called.
    EXPECT_EQ(a->draws + b->draws, 0);
    b->Activate();
    DrawActiveModifier(e);
    EXPECT_EQ(a->draws, 0);
    EXPECT_EQ(b->draws, 1);
}

TEST_F(ModelDrawingTest, DeepTreesDrawWithoutRecursionOrMatrixStack) {
    TElementRecord* parent = Square(0, 0, 0.01f);
    for (int i = 0; i < 3000; ++i) {
        TElementRecord* e = NewElement(model.get(), {});
        // LinkElement subtracts the parent's place in the model, so the new element has to start
        // from that place. Its relative position is then about 0.0001, and 3000 levels reach about
        // 0.3.
        e->Position = GetElementModelPosition(parent);
        e->Position.x += 0.0001f;
        LinkElement(parent, e);
        parent = e;
    }
    DrawModelDefault(model.get());
    ExpectIdentity(CurrentMatrix(GL_MODELVIEW_MATRIX));
    // A matrix pushed for each of the 3000 levels would overflow GL's modelview stack, whose
    // guaranteed depth is just 32, and show up here as an error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelDrawingTest, TranslateToElementMovesByItsPosition) {
    Square(0.25f, -0.5f);
    TranslateToElement(model.get(), 0);
    EXPECT_FLOAT_EQ(CurrentMatrix(GL_MODELVIEW_MATRIX)[12], 0.25f);
    TranslateToElementNegative(model.get(), 0);
    // Index 7 lies past the one-element list and must move nothing; the identity below covers this
    // as well as the undone first move.
    TranslateToElement(model.get(), 7);
    ExpectIdentity(CurrentMatrix(GL_MODELVIEW_MATRIX));
}

TEST_F(ModelDrawingTest, AfterAMeshTheLastVertexNormalAndTextureCoordinateAreCurrent) {
    std::vector<TVertexRecord> tris = Tris({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}});
    for (std::size_t i = 0; i < tris.size(); ++i) {
        tris[i].Normal = {0.1f * static_cast<float>(i), 0.2f, 0.3f};
        tris[i].TexCoord = {0.25f * static_cast<float>(i), 0.5f, 0.75f};
    }
    NewElement(model.get(), tris);
    // Values unlike the mesh's own, so that a drawing that left the current normal and texture
    // coordinate alone would be noticed.
    glNormal3f(0, 0, 1);
    glTexCoord3f(9, 9, 9);
    DrawModelDefault(model.get());
    // Later drawing that sets no normal or texture coordinate of its own
    // goes on with these, as after the face's block of calls.
    const TVertexRecord& last = model->Elements->Get(0)->Front()[static_cast<std::size_t>(model->Elements->Get(0)->Faces[0].Index[2])];
    std::array<float, 4> normal{};
    std::array<float, 4> texCoord{};
    // GL leaves these values undefined after drawing from enabled arrays, so a mesh drawn that way
    // has to set them explicitly from its last vertex.
    glGetFloatv(GL_CURRENT_NORMAL, normal.data());
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord.data());
    EXPECT_FLOAT_EQ(normal[0], last.Normal.x);
    EXPECT_FLOAT_EQ(normal[1], last.Normal.y);
    EXPECT_FLOAT_EQ(normal[2], last.Normal.z);
    EXPECT_FLOAT_EQ(texCoord[0], last.TexCoord.x);
    EXPECT_FLOAT_EQ(texCoord[1], last.TexCoord.y);
    EXPECT_FLOAT_EQ(texCoord[2], last.TexCoord.z);
    EXPECT_TRUE(Red(0, -0.2f));
}

TEST_F(ModelDrawingTest, AMeshRecordedIntoADisplayListKeepsTheShapeItHadThen) {
    TElementRecord* e = Square(-0.5f, 0);
    const GLuint list = glGenLists(1);
    // GL_COMPILE records without drawing, so the square first reaches the view at glCallList. GL
    // copies the vertex data of a draw call into the list while recording.
    glNewList(list, GL_COMPILE);
    DrawModelDefault(model.get());
    glEndList();
    // The element moves its vertices afterwards; the list does not follow.
    for (auto& buffer : e->Buffers)
        for (TVertexRecord& v : buffer) v.Position.x += 1.0f;
    glCallList(list);
    glDeleteLists(list, 1);
    EXPECT_TRUE(Red(-0.5f, 0));
    // The shift of 1 moved the vertices from around -0.5 to around 0.5, so red here would mean
    // that the list read them when it was called.
    EXPECT_FALSE(Red(0.5f, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vn3d
