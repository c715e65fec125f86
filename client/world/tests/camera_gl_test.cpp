// The camera in an offscreen GL context: the projection and view matrices
// read back, picking at the field's mouse position, and frames culled by
// the camera's frustum.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <vector>

#include "client/world/field_view.h"
#include "client/world/tests/scene_test_support.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

// Column-major 4 x 4 matrices, as GL keeps them.
using Matrix = std::array<double, 16>;

Matrix Identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// Returns a * b, which applies b to a point first, the way glMultMatrix combines the current
// matrix a with a new b. The entry at (row, column) has the index column * 4 + row.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return r;
}

// The matrix that gluPerspective multiplies on. fovy is the full vertical angle in degrees, so its
// half in radians is fovy * pi / 360; for 52 degrees f is 1 / tan(26 degrees), about 2.05.
Matrix Perspective(double fovy, double aspect, double zNear, double zFar) {
    const double f = 1.0 / std::tan(fovy * 3.141592653589793 / 360.0);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
    return m;
}

// The eye at (0, 0, -d) looking at the origin with y up: x and z turn
// round, then the eye moves d back.
Matrix EyeBehindCentre(double d) {
    Matrix m = Identity();
    m[0] = -1;
    m[10] = -1;
    // The centre (0, 0, 0) lands at z = -d, in front of an eye that looks along -z, and the eye's
    // own place (0, 0, -d) lands at d - d = 0.
    m[14] = -d;
    return m;
}

Matrix MirrorX() {
    Matrix m = Identity();
    // As the leftmost factor of a projection this flips left and right after everything else has
    // been applied.
    m[0] = -1;
    return m;
}

Matrix Read(GLenum which) {
    GLdouble values[16];
    glGetDoublev(which, values);
    Matrix m;
    for (int i = 0; i < 16; ++i) m[static_cast<std::size_t>(i)] = values[i];
    return m;
}

// The tolerance is absolute up to 1 and relative above it, since larger entries carry larger
// rounding errors from single precision.
void ExpectMatrix(const Matrix& got, const Matrix& want, const char* what) {
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4 * std::max(1.0, std::fabs(want[i]))) << what << " entry " << i;
}

// Scene tests with a 64 x 64 GL buffer. The GL viewport and the global ViewportRect are set to the
// same rectangle, so that picking and drawing refer to the same window.
class CameraGLTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(gl.Create(64, 64)) << gl.error();
        glViewport(0, 0, 64, 64);
        // The caches remember GL state, and what they hold from an earlier context says nothing
        // about this new one.
        vn3d::ResetDrawCaches();
        ViewAspect = 1.0f;
        ViewportRect[0] = 0;
        ViewportRect[1] = 0;
        ViewportRect[2] = 64;
        ViewportRect[3] = 64;
    }
    void TearDown() override {
        // The scene goes first, while there is still a context for GL objects that may be released
        // with it.
        SceneTest::TearDown();
        gl.Destroy();
        ViewAspect = 1.0f;
    }

    // The transforms of a frame: projection, pitch, heading, translation.
    void ApplyFrame() {
        // Has to come first: it leaves the modelview matrix current and as the identity, so the
        // rotations neither go into the projection nor add to those of an earlier frame. A point
        // is then moved by the translation, turned by the heading and last by the pitch.
        camera->ApplyProjection(true);
        glRotatef(-camera->Pitch, 1.0f, 0.0f, 0.0f);
        glRotatef(camera->Heading, 0.0f, 1.0f, 0.0f);
        camera->ApplyViewTranslation();
    }

    // Window coordinates (origin bottom left) of a world point in a frame.
    std::array<double, 3> Project(const vn3d::TVector3& p) {
        ApplyFrame();
        GLdouble model[16];
        GLdouble projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        std::array<double, 3> w{};
        gluProject(p.x, p.y, p.z, model, projection, viewport, &w[0], &w[1], &w[2]);
        return w;
    }

    platform::testing::OffscreenGL gl;
};

TEST_F(CameraGLTest, ProjectionIsAMirroredPerspectiveFromBehindTheCentre) {
    struct Case {
        std::int32_t zoom;
        float aspect;
    };
    for (auto c : {Case{8, 1.0f}, {1, 1.5f}, {17, 0.75f}}) {
        camera->SetZoomLevel(c.zoom);
        ViewAspect = c.aspect;
        // Spoils both matrices on purpose; with true passed, ApplyProjection has to replace them
        // and not multiply onto them.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glScalef(3, 3, 3);
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(1, 2, 3);
        camera->ApplyProjection(true);

        // The zoom level enters twice, through the field of view and through the eye distance;
        // level 8 gives 52 degrees and 1.12.
        const Matrix want = Multiply(Multiply(MirrorX(), Perspective(camera->FieldOfView, c.aspect, 0.01, 100)),
                                     EyeBehindCentre(camera->GetEffectiveEyeDistance()));
        ExpectMatrix(Read(GL_PROJECTION_MATRIX), want, "projection");
        ExpectMatrix(Read(GL_MODELVIEW_MATRIX), Identity(), "modelview");
        // Callers such as ApplyFrame rotate right after the projection, so the modelview matrix
        // must be the current one by then.
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLint hint = 0;
        glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
        EXPECT_EQ(hint, GL_NICEST);
    }
}

TEST_F(CameraGLTest, WithoutResetTheProjectionIsMultipliedOnto) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Any matrix other than the identity will do here; it shows that the old content stays as the
    // left factor of the product.
    glTranslatef(0.5f, -0.25f, 0);
    const Matrix before = Read(GL_PROJECTION_MATRIX);
    camera->ApplyProjection(false);
    const Matrix want = Multiply(before, Multiply(Multiply(MirrorX(), Perspective(52, 1.0, 0.01, 100)),
                                                  EyeBehindCentre(1.12)));
    ExpectMatrix(Read(GL_PROJECTION_MATRIX), want, "projection");
}

TEST_F(CameraGLTest, TheClippedEyeDistanceIsTheOneProjected) {
    TTestTerrain* terrain = InstallTerrain(map);
    for (int column = -8; column <= 8; ++column)
        for (int row = -16; row <= 0; ++row) terrain->SetFloor(column, row, 10.0f);
    // The eye is clipped against the terrain in this call. ApplyProjection must then use the
    // shortened 0.01 and not the 1.12 that EyeDistance still holds.
    camera->UpdateFrustum();
    ASSERT_FLOAT_EQ(camera->GetEffectiveEyeDistance(), 0.01f);
    camera->ApplyProjection(true);
    const Matrix want =
        Multiply(Multiply(MirrorX(), Perspective(52, 1.0, 0.01, 100)), EyeBehindCentre(0.01));
    ExpectMatrix(Read(GL_PROJECTION_MATRIX), want, "projection");
}

TEST_F(CameraGLTest, ViewTranslationPutsTheCentreAbovePosition) {
    camera->SetX(1.5f);
    camera->SetY(0.25f);
    camera->SetZ(-2.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera->ApplyViewTranslation();
    Matrix want = Identity();
    want[12] = -1.5;
    // The view centre is 0.15 above Position, so a height of 0.25 gives 0.4, negated because the
    // world moves against the camera.
    want[13] = -0.4;
    want[14] = 2.0;
    ExpectMatrix(Read(GL_MODELVIEW_MATRIX), want, "modelview");
}

TEST_F(CameraGLTest, TheViewCentreIsInTheMiddleOfTheFrame) {
    camera->SetX(0.3f);
    camera->SetZ(-0.2f);
    camera->SetHeading(30);
    for (float pitch : {25.0f, -40.0f, 80.0f}) {
        camera->SetPitch(pitch);
        // The point is the camera's position raised by 0.15. The pitch turns the view about it, so
        // it stays at pixel 32 of 64 in both directions whatever the pitch.
        const auto w = Project({0.3f, 0.15f, -0.2f});
        EXPECT_NEAR(w[0], 32.0, 1e-3) << pitch;
        EXPECT_NEAR(w[1], 32.0, 1e-3) << pitch;
    }
    // Ahead of the camera (heading 0 looks along +z) is above the centre
    // on the screen when looking down.
    camera->SetHeading(0);
    camera->SetPitch(25);
    const auto ahead = Project({0.3f, 0.15f, 0.3f});
    EXPECT_GT(ahead[1], 32.0);
}

// The names of the hits of a selection buffer.
std::vector<GLuint> HitNames(const std::vector<GLuint>& buffer, GLint hits) {
    // A hit record holds the number of names, the least and the greatest depth, and then the
    // names. If the buffer overflowed, hits is negative and the result is empty.
    std::vector<GLuint> names;
    std::size_t at = 0;
    for (GLint h = 0; h < hits && at < buffer.size(); ++h) {
        const GLuint count = buffer[at];
        // Steps over the count and the two depths.
        at += 3;
        for (GLuint k = 0; k < count && at < buffer.size(); ++k) names.push_back(buffer[at++]);
    }
    return names;
}

// A small square around a point, standing and lying.
void Marker(const vn3d::TVector3& p, GLuint name) {
    // The standing square is seen edge-on from straight above and the lying one from the side, so
    // with both the marker can be hit from either direction.
    const float h = 0.02f;
    // A name can't be changed between glBegin and glEnd, so it is loaded before the squares.
    glLoadName(name);
    glBegin(GL_QUADS);
    glVertex3f(p.x - h, p.y - h, p.z);
    glVertex3f(p.x + h, p.y - h, p.z);
    glVertex3f(p.x + h, p.y + h, p.z);
    glVertex3f(p.x - h, p.y + h, p.z);
    glVertex3f(p.x - h, p.y, p.z - h);
    glVertex3f(p.x + h, p.y, p.z - h);
    glVertex3f(p.x + h, p.y, p.z + h);
    glVertex3f(p.x - h, p.y, p.z + h);
    glEnd();
}

TEST_F(CameraGLTest, PickingFindsWhatTheFrameShowsUnderTheMouse) {
    camera->SetX(0.3f);
    camera->SetY(0.1f);
    camera->SetZ(-0.2f);
    camera->SetHeading(30);
    const vn3d::TVector3 centre{0.3f, 0.25f, -0.2f};
    const vn3d::TVector3 aside{0.5f, 0.25f, -0.1f};
    // Asks the frame itself where the second marker shows, so that picking is compared with
    // drawing and not with numbers worked out by hand.
    const auto w = Project(aside);
    ASSERT_GT(std::fabs(w[0] - 32.0) + std::fabs(w[1] - 32.0), 6.0) << "the two markers must be apart";

    struct Case {
        int mouseX, mouseY;
        std::vector<GLuint> names;
    };
    // The field's mouse counts rows from the top.
    const Case cases[] = {
        {static_cast<int>(std::lround(w[0])), 64 - static_cast<int>(std::lround(w[1])), {9}},
        {32, 32, {4}},
        {2, 2, {}},
    };
    for (const Case& c : cases) {
        FieldMouse.X = c.mouseX;
        FieldMouse.Y = c.mouseY;
        // GL writes the hits into this buffer until selection mode ends, so it must live past
        // glRenderMode. Its size is counted in GLuints, not in bytes.
        std::vector<GLuint> buffer(512);
        camera->BeginSelection(static_cast<std::int32_t>(buffer.size()), buffer.data());
        camera->SetPickMatrix();
        Marker(centre, 4);
        Marker(aside, 9);
        // Leaving selection mode is what completes the records and returns their number.
        const GLint hits = glRenderMode(GL_RENDER);
        EXPECT_EQ(HitNames(buffer, hits), c.names) << "mouse " << c.mouseX << ", " << c.mouseY;
    }
}

TEST_F(CameraGLTest, FramesDrawOnlyWhatTheFrustumLetsThrough) {
    auto model = [] { return MakeModel(TModelShape{}).release(); };
    auto* inView = Add<TMobile>(map);
    inView->ReplaceModel(model(), true);
    inView->AutoPlace = 0;
    inView->SetZ(-0.6f);
    auto* behind = Add<TMobile>(map);
    behind->ReplaceModel(model(), true);
    behind->AutoPlace = 0;
    // The camera stands at z = -0.6 and looks toward +z, so this creature is 3.4 behind it.
    behind->SetZ(-4.0f);

    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    ApplyFrame();
    map->Render();
    glFinish();

    EXPECT_TRUE(inView->IsInView());
    EXPECT_FALSE(behind->IsInView());
    // The creature at the camera's place covers the middle of the frame.
    const auto pixel = gl.ReadPixel(32, 32);
    // The frame was cleared to white, so a pixel of another colour proves that something was drawn
    // there.
    EXPECT_FALSE(pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255);
}

}  // namespace
}  // namespace zarvo::testing
