// The render thread's frame of a play-field scene (ground with hills and
// water, walls, creatures with composite humans, scenery, items, lights by
// the hour, the control panel and the portrait list), built by the
// client's own start-up from the data set in the build's bin/ folder, in an
// offscreen context: the camera at its default place and zoomed out to its
// limit, side by side, compared pixel by pixel with the reference picture
// client/field/tests/data/render_frame_reference.png; and picks through the
// frame at the places where a creature and a ground cell are seen.
//
// The reference was drawn by the frame as it was before its drawing was
// made cheaper, so the comparison shows that the cheaper frame draws the
// same picture. With ZARVO_WRITE_REFERENCE=1 in the environment the test
// writes the reference instead of comparing (only after a change of the
// data set or of what a frame is meant to show). The frame drawn is always
// written to <build>/test-output/render_frame_picture.png.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/client_init.h"
#include "client/field/testing/play_field_scene.h"
#include "client/world/field_view.h"
#include "client/world/root.h"
#include "client/world/terrain.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/paths.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 256;
constexpr int kHeight = 192;
// Frames before the one compared: display lists and textures are made in
// the first ones.
constexpr int kWarmUpFrames = 2;
// A pixel differs when one of its channels is this far from the reference.
constexpr int kChannelTolerance = 16;
// Share of the pixels that may differ (edges rasterised a hair apart).
constexpr double kDifferingShare = 0.002;

const fs::path kReference = fs::path(ZARVO_SOURCE_FOLDER) / "client/field/tests/data/render_frame_reference.png";

// A window position (origin top left) in the frame last drawn, or nothing
// when the point lies behind the camera or off the view.
struct TScreenPoint {
    bool Seen = false;
    int X = 0;
    int Y = 0;
};

class RenderFramePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramFolderForTests(ZARVO_PROGRAM_FOLDER);
        ASSERT_TRUE(gl.Create(kWidth, kHeight)) << gl.error();
        InitClientUnits();
        started = true;
        TPlayFieldSceneOptions options;
        options.MapSize = 64;
        options.ThingCount = 80;
        options.Seed = 5;
        options.Portraits = 4;
        scene = std::make_unique<TPlayFieldScene>(options);
        view = std::make_unique<TPlayFieldView>(scene->Map);
        view->SetUpContext();
        view->Resize(kWidth, kHeight);
    }

    void TearDown() override {
        view.reset();
        scene.reset();
        if (started) FinalizeClientUnits();
        platform::SetProgramFolderForTests({});
        gl.Destroy();
    }

    void Zoom(std::int32_t level) {
        TWorldLockGuard lock(WorldLock());
        scene->Map->Camera->SetZoomLevel(level);
    }

    // The render thread's frame with the mouse at the view's centre, after
    // the warm-up frames; answers its pixels, top row first.
    std::vector<std::uint8_t> Frame() {
        for (int i = 0; i <= kWarmUpFrames; ++i) {
            view->MoveMouse(kWidth / 2, kHeight / 2);
            view->RenderFrame();
        }
        glFinish();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<std::uint8_t> pixels = gl.ReadPixels();
        std::vector<std::uint8_t> rows(pixels.size());
        const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)), row,
                        rows.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(kHeight - 1 - y)));
        return rows;
    }

    // Where a world point shows in the camera's view.
    TScreenPoint Project(float x, float y, float z) {
        view->renderer.ApplyCameraView(scene->Map->Camera);
        GLdouble model[16];
        GLdouble projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble wx = 0, wy = 0, wz = 0;
        if (!gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz)) return {};
        const int px = static_cast<int>(wx);
        const int py = kHeight - 1 - static_cast<int>(wy);
        if (px < 0 || px >= kWidth || py < 0 || py >= kHeight) return {};
        return {true, px, py};
    }

    // A cell in front of the camera's default place with no thing within
    // two cells of it.
    TGridCell BareCell() const {
        for (std::int32_t row : {-2, -1, 0, 1})
            for (std::int32_t column : {-3, 3, -4, 4, -2, 2, -5, 5}) {
                bool bare = true;
                for (Thing* thing : scene->Map->ActiveSlots()) {
                    if (!thing || !thing->IsActive() || !thing->OnGround || thing->LocalOnly) continue;
                    const TGridCell at = thing->GetGridCell();
                    if (std::abs(at.Column - column) <= 2 && std::abs(at.Row - row) <= 2) bare = false;
                }
                if (bare) return {column, row};
            }
        ADD_FAILURE() << "no bare cell";
        return {};
    }

    void PickAt(const TScreenPoint& point) {
        view->MoveMouse(point.X, point.Y);
        view->RenderFrame();
    }

    platform::testing::OffscreenGL gl;
    bool started = false;
    std::unique_ptr<TPlayFieldScene> scene;
    std::unique_ptr<TPlayFieldView> view;
};

TEST_F(RenderFramePictureTest, DrawsTheReferencePictureAtBothCameraPlaces) {
    std::vector<std::uint8_t> near = Frame();
    Zoom(17);
    std::vector<std::uint8_t> far = Frame();

    QImage picture(kWidth * 2, kHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < kHeight; ++y) {
        const std::size_t from = static_cast<std::size_t>(y) * kWidth * 4;
        std::copy_n(near.data() + from, kWidth * 4, picture.scanLine(y));
        std::copy_n(far.data() + from, kWidth * 4, picture.scanLine(y) + kWidth * 4);
    }
    // Alpha is whatever blending left; the picture is its colours.
    picture = picture.convertToFormat(QImage::Format_RGB888);
    const fs::path output = fs::path(ZARVO_TEST_OUTPUT_FOLDER) / "render_frame_picture.png";
    fs::create_directories(output.parent_path());
    ASSERT_TRUE(picture.save(QString::fromStdString(output.string())));

    if (std::getenv("ZARVO_WRITE_REFERENCE")) {
        ASSERT_TRUE(picture.save(QString::fromStdString(kReference.string())));
        GTEST_SKIP() << "wrote " << kReference;
    }
    QImage reference(QString::fromStdString(kReference.string()));
    ASSERT_FALSE(reference.isNull()) << kReference;
    reference = reference.convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(reference.size(), picture.size());

    int differing = 0;
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* a = picture.constScanLine(y);
        const std::uint8_t* b = reference.constScanLine(y);
        for (int x = 0; x < picture.width() * 3; x += 3) {
            int d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[x + k] - b[x + k]));
            worst = std::max(worst, d);
            if (d > kChannelTolerance) ++differing;
        }
    }
    EXPECT_LE(differing, static_cast<int>(kDifferingShare * picture.width() * picture.height()))
        << "largest channel difference " << worst << "; the frame is in " << output;
}

TEST_F(RenderFramePictureTest, PicksTheCreatureAndTheGroundCellUnderTheMouse) {
    for (std::int32_t zoom : {8, 17}) {
        Zoom(zoom);
        (void)Frame();
        Thing* creature = scene->Selected;
        ASSERT_NE(creature, nullptr);
        // The middle of the creature's body.
        const float middle = creature->Position.y + creature->LabelHeight * 0.5f;
        const TScreenPoint body = Project(creature->Position.x, middle, creature->Position.z);
        ASSERT_TRUE(body.Seen) << "zoom " << zoom;
        PickAt(body);
        EXPECT_EQ(HoverThingIndex.load(), creature->MapIndex) << "zoom " << zoom;

        // A cell of bare ground near the camera.
        auto* terrain = static_cast<TTerrain*>(scene->Map->Terrain.get());
        const TGridCell cell = BareCell();
        const TScreenPoint ground = Project(terrain->GridToWorldX(cell.Column),
                                            terrain->FloorHeightAt(cell.Column, cell.Row),
                                            terrain->GridToWorldZ(cell.Row));
        ASSERT_TRUE(ground.Seen) << "zoom " << zoom;
        PickAt(ground);
        EXPECT_EQ(HoverThingIndex.load(), -1) << "zoom " << zoom;
        const TTerrainHighlight& highlight = terrain->TerrainHighlight();
        EXPECT_TRUE(highlight.HasTop) << "zoom " << zoom;
        EXPECT_EQ((TGridCell{highlight.ResultColumn, highlight.ResultRow}), cell) << "zoom " << zoom;
    }
}

}  // namespace
}  // namespace zarvo::testing
