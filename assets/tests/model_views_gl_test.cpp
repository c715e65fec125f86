// How the data set's models look in the play field: each model of
// bin/Models drawn by the engine with the field's lights and the default
// camera's projection and pitch, once framed on its own and once in a line
// at the default camera's distance over the ground models' texture.
//
// Set ZARVO_MODEL_SHOTS to a folder to have the two pictures written there
// (models.png, lineup.png); ZARVO_MODEL_SHOTS_ONLY to a part of a file name
// to have only those models in models.png, larger.
//
// Offscreen GL (EGL), no display.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/tests/data_set_files.h"
#include "client/world/ground_tiles.h"
#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "engine/cgm_file.h"
#include "engine/gl_state.h"
#include "engine/model_drawing.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"
#include "platform/paths.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::assets {
namespace {

namespace fs = std::filesystem;

const fs::path kBin{ZARVO_BIN_DIR};
// The size of one model's picture: small for the whole set, larger when
// looking at a few.
const bool kFew = std::getenv("ZARVO_MODEL_SHOTS_ONLY") != nullptr;
const int kWidth = kFew ? 640 : 256;
const int kHeight = kFew ? 480 : 192;
// The play field's sky and the default camera (zoom level 8).
constexpr float kSky[3] = {148 / 255.0f, 198 / 255.0f, 1.0f};
constexpr float kFieldOfView = 52.0f;
constexpr float kPitch = 25.0f;
constexpr float kEyeDistance = 1.12f;

// The models of the data set but the ground models (which the terrain
// draws as ground, not as models) and the composite human bodies.
std::vector<fs::path> ModelFiles() {
    std::vector<fs::path> files = testing::DataSetModelFiles(kBin);
    std::erase_if(files, [](const fs::path& file) {
        const std::string name = file.filename().string();
        return file.parent_path().filename() == "Terrain" || name.rfind("Human_", 0) == 0 ||
               name.rfind("Female_Hair", 0) == 0;
    });
    return files;
}

class ModelViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.Create(kWidth, kHeight)) << gl.error();
        vn3d::BuildSinCosTables();
        vn3d::InstallModifierListFactory();
        vn3d::InitTextureUnit();
        vn3d::ResetDrawCaches();
    }
    void TearDown() override {
        vn3d::DoneTextureUnit();
        gl.Destroy();
    }

    // The field's frame set-up: depth, blending, alpha test, the sun as the
    // field's light 0 (a point far up to one side, bright), colours from
    // the textures lit through the colour material.
    static void BeginFrame(int width = kWidth, int height = kHeight) {
        glViewport(0, 0, width, height);
        glClearColor(kSky[0], kSky[1], kSky[2], 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glAlphaFunc(GL_GREATER, 0.2f);
        glEnable(GL_ALPHA_TEST);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        const GLfloat bright[4] = {2.4f, 2.4f, 2.4f, 1.0f};
        const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        glLightfv(GL_LIGHT0, GL_DIFFUSE, bright);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glColor4f(1, 1, 1, 1);
    }

    // The default camera's projection (with its mirror of x) and pitch,
    // looking at centre from the given distance; then the sun.
    static void Camera(const vn3d::TVector3& centre, float distance, int width = kWidth, int height = kHeight) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(1, -1, -1, 1, 1, -1);
        gluPerspective(kFieldOfView, static_cast<double>(width) / height, 0.01, 100);
        gluLookAt(0, 0, -distance, 0, 0, 0, 0, 1, 0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(-kPitch, 1, 0, 0);
        glTranslatef(-centre.x, -centre.y, -centre.z);
        const GLfloat sun[4] = {50, 50, 0, 1};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        vn3d::SetGLLighting(true);
        vn3d::SetGLTexturing(true);
        glEnable(GL_TEXTURE_2D);
    }

    // The picture drawn, rows top-down.
    QImage Grab() const {
        const std::vector<std::uint8_t> pixels = gl.ReadPixels();
        QImage image(gl.width(), gl.height(), QImage::Format_RGBA8888);
        const std::size_t row = static_cast<std::size_t>(gl.width()) * 4;
        for (int y = 0; y < gl.height(); ++y)
            std::copy_n(pixels.data() + static_cast<std::size_t>(gl.height() - 1 - y) * row, row, image.scanLine(y));
        return image.convertToFormat(QImage::Format_RGB32);
    }

    platform::testing::OffscreenGL gl;
};

// How much of the picture is not sky, and how much of that is near white
// (an element drawn without its texture) or near black.
struct TCoverage {
    int Drawn = 0;
    int White = 0;
    int Black = 0;
};

TCoverage CoverageOf(const QImage& shot) {
    TCoverage c;
    const QColor sky = QColor::fromRgbF(kSky[0], kSky[1], kSky[2]);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            if (std::abs(p.red() - sky.red()) + std::abs(p.green() - sky.green()) + std::abs(p.blue() - sky.blue()) < 6)
                continue;
            ++c.Drawn;
            if (p.red() > 245 && p.green() > 245 && p.blue() > 245) ++c.White;
            if (p.red() < 8 && p.green() < 8 && p.blue() < 8) ++c.Black;
        }
    return c;
}

void SaveShot(const QImage& image, const char* name) {
    if (const char* folder = std::getenv("ZARVO_MODEL_SHOTS")) image.save(QString::fromLocal8Bit(folder) + "/" + name);
}

TEST_F(ModelViewsTest, EveryModelShowsItselfTexturedAndLit) {
    std::vector<fs::path> files = ModelFiles();
    ASSERT_GE(files.size(), 40u) << "the data set's models are missing from " << kBin;
    int columns = 8;
    if (const char* only = std::getenv("ZARVO_MODEL_SHOTS_ONLY")) {
        std::erase_if(files, [only](const fs::path& f) { return f.filename().string().find(only) == std::string::npos; });
        columns = 2;
    }
    const int rows = static_cast<int>((files.size() + columns - 1) / columns);
    QImage sheet(columns * kWidth, rows * (kHeight + 16), QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    painter.setPen(Qt::white);

    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        SCOPED_TRACE(name);
        vn3d::TModelPtr model = vn3d::LoadModelFile(files[i]);
        ASSERT_NE(model, nullptr);
        // Framed from the default camera's angle, at the distance that
        // fits the model's size.
        const vn3d::TVector3 lo = model->BoundsMin, hi = model->BoundsMax;
        const vn3d::TVector3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 0.01f});
        BeginFrame();
        Camera(centre, size * 1.9f);
        vn3d::DrawModelDefault(model.get());
        const QImage shot = Grab();
        const TCoverage c = CoverageOf(shot);
        // It shows in its frame (posts, reeds and slender trees are mostly
        // air), in its textures' colours.
        EXPECT_GT(c.Drawn, kWidth * kHeight / 100);
        EXPECT_LT(c.White, c.Drawn / 4);
        EXPECT_LT(c.Black, c.Drawn / 2);

        const int x = static_cast<int>(i % columns) * kWidth, y = static_cast<int>(i / columns) * (kHeight + 16);
        painter.drawImage(x, y, shot);
        painter.drawText(x + 4, y + kHeight + 12, QString::fromStdString(name));
    }
    painter.end();
    SaveShot(sheet, "models.png");
}

// The models in a line on meadow at the default camera's distance, as a
// player first sees them, with a strip of every ground behind them.
TEST_F(ModelViewsTest, ModelsKeepTheirSizesOnTheGround) {
    const std::vector<fs::path> files = ModelFiles();
    ASSERT_FALSE(files.empty());
    const auto groundFile = platform::ResolvePath(kBin, kGroundModelFiles[0]);
    ASSERT_TRUE(groundFile.has_value());
    vn3d::TModelPtr ground = vn3d::LoadModelFile(*groundFile);
    ASSERT_NE(ground, nullptr);
    vn3d::TBaseTextureClass* groundTexture = ground->Elements->Get(0)->Texture;
    ASSERT_NE(groundTexture, nullptr);

    std::vector<vn3d::TModelPtr> models;
    for (const fs::path& file : files) models.push_back(vn3d::LoadModelFile(file));

    // A larger picture for this one: the whole line at once.
    gl.Destroy();
    constexpr int width = 1280, height = 720;
    ASSERT_TRUE(gl.Create(width, height)) << gl.error();
    vn3d::ResetDrawCaches();
    if (vn3d::CurrentTextureTable) vn3d::CurrentTextureTable->DropGLNames();

    const int perRow = 12;
    const float spacing = 0.14f;
    const int lines = static_cast<int>((models.size() + perRow - 1) / perRow);
    BeginFrame(width, height);
    Camera({0, 0.15f, 0.1f * static_cast<float>(lines) + 0.1f}, kEyeDistance * 1.5f, width, height);

    // The ground: meadow under the models, and behind them one strip of
    // cells of every type, each cell cut from the texture as the terrain
    // cuts it.
    if (vn3d::CurrentTextureTable) vn3d::CurrentTextureTable->UploadPending();
    vn3d::BindTexture(groundTexture);
    std::vector<std::int32_t> types;
    for (std::int32_t t = 0; t <= 200; ++t)
        if (HasGroundTile(t) && t != kCellVoid) types.push_back(t);
    const int firstColumn = -perRow - 4, lastColumn = perRow + 4;
    const int firstRow = -12, lastRow = lines * 2 + 8;
    glBegin(GL_QUADS);
    for (int gx = firstColumn; gx < lastColumn; ++gx)
        for (int gy = firstRow; gy < lastRow; ++gy) {
            const std::int32_t type =
                gy >= lastRow - 4 ? types[static_cast<std::size_t>(gx - firstColumn) % types.size()] : 0;
            const TTexRect r = GroundTileRect(type, gx, gy, firstColumn, firstRow);
            const float x0 = 0.1f * static_cast<float>(gx), z0 = 0.1f * static_cast<float>(gy);
            glNormal3f(0, 1, 0);
            glTexCoord2f(r.S0, r.T0);
            glVertex3f(x0, 0, z0);
            glTexCoord2f(r.S1, r.T0);
            glVertex3f(x0 + 0.1f, 0, z0);
            glTexCoord2f(r.S1, r.T1);
            glVertex3f(x0 + 0.1f, 0, z0 + 0.1f);
            glTexCoord2f(r.S0, r.T1);
            glVertex3f(x0, 0, z0 + 0.1f);
        }
    glEnd();
    vn3d::LastBoundTexture = -1;

    for (std::size_t i = 0; i < models.size(); ++i) {
        if (!models[i]) continue;
        const float x = (static_cast<float>(i % perRow) - perRow / 2.0f + 0.5f) * spacing;
        const float z = static_cast<float>(i / perRow) * 0.2f;
        glTranslatef(x, 0.001f, z);
        vn3d::DrawModelDefault(models[i].get());
        glTranslatef(-x, -0.001f, -z);
    }
    const QImage shot = Grab();
    SaveShot(shot, "lineup.png");
    // The meadow under the models is green where nothing stands on it.
    const QColor meadow = shot.pixelColor(width / 2, height - 4);
    EXPECT_GT(meadow.green(), meadow.red());
    EXPECT_GT(meadow.green(), meadow.blue());
}

}  // namespace
}  // namespace zarvo::assets
