// The composite human models of the data set drawn in an offscreen GL
// context, built as the client builds a creature: the skinned body bends
// exactly as the element tree moves the head and hair while the creature
// walks and idles, a blink closes the eyes and changes nothing else, and
// from the play field's camera every figure shows its face. The frames are
// also written as pictures (screenshots/ in the build folder) to look at.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <QImage>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "assets/human_styles.h"
#include "assets/tests/human_fixture.h"
#include "client/world/camera.h"
#include "client/world/field_view.h"
#include "engine/animation.h"
#include "engine/gl_state.h"
#include "engine/model_drawing.h"
#include "engine/model_records.h"
#include "engine/modifier_skin.h"
#include "engine/textures.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

using assets::THumanBody;
using vn3d::TVector3;

// ============================================================================
// Frames
// ============================================================================

class HumanModelsGLTest : public DataSetHumanTest {
protected:
    void SetUp() override {
        DataSetHumanTest::SetUp();
        ASSERT_TRUE(gl.Create(kWidth, kHeight)) << gl.error();
        vn3d::ResetDrawCaches();
    }
    void TearDown() override {
        // The map's models and textures go while the context is current.
        DataSetHumanTest::TearDown();
        gl.Destroy();
    }

    static constexpr int kWidth = 960;
    static constexpr int kHeight = 540;

    // Clears the viewport to a sky colour and lights as the play field
    // does (a bright sun on white material colour), the sun above and in
    // front of the viewer.
    void BeginFrame(int x, int y, int width, int height, bool clear = true) {
        glViewport(x, y, width, height);
        glScissor(x, y, width, height);
        glEnable(GL_SCISSOR_TEST);
        if (clear) {
            glClearColor(0.55f, 0.7f, 0.85f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const GLfloat position[4] = {-30.0f, 50.0f, 50.0f, 1.0f};
        const GLfloat bright[4] = {2.4f, 2.4f, 2.4f, 1.0f};
        const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, bright);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glColor3f(1, 1, 1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }

    // The field's sun, in world space.
    void Daylight() {
        const GLfloat position[4] = {50.0f, 50.0f, 0.0f, 1.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
    }

    // An orthographic view of the box around (cx, cy) of the given height,
    // seen from the front (-z) or from behind, mirrored in x as the play
    // field draws the world.
    void OrthoView(float cx, float cy, float height, float aspect, bool front) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const float half = height * 0.5f;
        glOrtho(cx - half * aspect, cx + half * aspect, cy - half, cy + half, -1, 1);
        glScalef(-1, 1, 1);
        glMatrixMode(GL_MODELVIEW);
        if (front) glRotatef(180, 0, 1, 0);
    }

    // The play field's projection and view from its default camera looking
    // at the point (x, 0, z).
    void FieldView(float x, float z, float aspect) {
        camera.reset(NewThing<TCamera>());
        camera->SetX(x);
        camera->SetZ(z);
        camera->SetY(-0.09f);
        ViewAspect = aspect;
        camera->ApplyProjection(true);
        glRotatef(-camera->Pitch, 1.0f, 0.0f, 0.0f);
        glRotatef(camera->Heading, 0.0f, 1.0f, 0.0f);
        camera->ApplyViewTranslation();
    }

    QImage Picture() const {
        std::vector<std::uint8_t> pixels = gl.ReadPixels();
        QImage image(pixels.data(), kWidth, kHeight, QImage::Format_RGBA8888);
        return image.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
    }

    void Save(const QImage& image, const std::string& name) const {
        std::filesystem::create_directories(ZARVO_SCREENSHOT_DIR);
        image.save(QString::fromStdString((std::filesystem::path(ZARVO_SCREENSHOT_DIR) / name).string()));
    }

    platform::testing::OffscreenGL gl;
    std::unique_ptr<TCamera> camera;
};

// The model-view matrix of every element, as drawing applies it (the
// frame of an element, into which its vertices are drawn).
std::map<int, std::array<float, 16>> ElementFrames(vn3d::TModelRecord* model) {
    std::map<int, std::array<float, 16>> frames;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Nothing of this pass reaches the picture.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    vn3d::DrawModel(model, false, [&](vn3d::TElementRecord* e, bool) {
        std::array<float, 16> m{};
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        frames[e->ListIndex] = m;
    });
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glPopMatrix();
    return frames;
}

TVector3 Apply(const std::array<float, 16>& m, const TVector3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

float Distance(const TVector3& a, const TVector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

vn3d::TSkinModifierObject* SkinOf(vn3d::TElementRecord* element) {
    for (int i = 0; element && i < element->Modifiers->Count(); ++i)
        if (auto* skin = dynamic_cast<vn3d::TSkinModifierObject*>(element->Modifiers->Get(i))) return skin;
    return nullptr;
}

// One pass of the animation thread over the creature.
void AnimationPass(Thing* thing) {
    vn3d::TModelRecord* model = thing->CurrentModel();
    if (thing->CurrentAnimation < 0) return;
    if (vn3d::StepAnimation(model, thing->CurrentAnimation) == vn3d::kStepPastLastKey) {
        if (thing->AnimateNow)
            vn3d::StartAnimation(model, thing->CurrentAnimation);
        else
            thing->CurrentAnimation = -1;
    }
}

// ============================================================================
// Skin
// ============================================================================

TEST_F(HumanModelsGLTest, TheSkinnedBodyBendsAsTheElementTreeMovesItsBones) {
    struct Case {
        const char* gender;
        std::int32_t body;
        const char* animation;
    };
    for (auto [gender, body, animation] :
         {Case{"Female", 2, "walk"}, {"Male", 9, "walk"}, {"Male", 4, "idle3"}, {"Female", 6, "idle2"}}) {
        SCOPED_TRACE(std::string(gender) + " " + std::to_string(body) + " " + animation);
        TPlayer* creature = Human({gender, body});
        vn3d::TModelRecord* model = creature->CurrentModel();
        ASSERT_NE(model, nullptr);
        vn3d::TElementRecord* mesh = vn3d::FindElementByName(model, u"Body");
        vn3d::TSkinModifierObject* skin = SkinOf(mesh);
        ASSERT_NE(skin, nullptr);
        const std::vector<vn3d::TVertexRecord> rest = mesh->Front();
        // A vertex of the left foot (the bone below the ankle carries it).
        const auto toe = static_cast<std::size_t>(
            skin->Bones.FindByElement(vn3d::FindElementByName(model, u"Toes_L"))->Influences.front().VertexIndex);

        creature->PlayAnimationNamed(animation);
        creature->AnimateNow = 1;
        float furthest = 0;
        // The frames seen from the side, to look at.
        constexpr int kShown = 16;
        const int cell = kWidth / (kShown / 2);
        BeginFrame(0, 0, kWidth, kHeight);
        for (int frame = 0; frame < 24; ++frame) {
            AnimationPass(creature);
            if (frame < kShown) {
                BeginFrame((frame % (kShown / 2)) * cell, frame < kShown / 2 ? kHeight / 2 : 0, cell, kHeight / 2, false);
                OrthoView(0.0f, 0.063f, 0.13f, static_cast<float>(cell) / (kHeight / 2), true);
                glRotatef(70, 0, 1, 0);
                creature->Render(0);
            }
            const auto frames = ElementFrames(model);
            // Every vertex of a bone's influences moves with the bone's
            // parent joint, as a child element of that joint would be drawn.
            int checked = 0;
            for (int b = 0; b < skin->BoneCount(); ++b) {
                vn3d::TVN3D_Bone* bone = skin->Bones.Get(b);
                vn3d::TElementRecord* joint = bone->Element->Parent;
                if (bone->Influences.empty()) continue;
                ASSERT_NE(joint, nullptr) << "influences on the root bone";
                const TVector3 origin = vn3d::GetElementModelPosition(joint);
                for (const vn3d::TBoneInfluence& inf : bone->Influences) {
                    const TVector3 base = rest[static_cast<std::size_t>(inf.VertexIndex)].BasePosition;
                    const TVector3 expected = Apply(frames.at(joint->ListIndex),
                                                    {base.x - origin.x, base.y - origin.y, base.z - origin.z});
                    const TVector3 drawn = mesh->Front()[static_cast<std::size_t>(inf.VertexIndex)].Position;
                    ASSERT_LT(Distance(drawn, expected), 2e-5f) << "vertex " << inf.VertexIndex << " frame " << frame;
                    ++checked;
                }
            }
            // Every vertex belongs to one bone.
            EXPECT_EQ(checked, mesh->VertexCount());
            furthest = std::max(furthest, Distance(mesh->Front()[toe].Position, rest[toe].Position));
        }
        Save(Picture(), std::string("human_") + gender + std::to_string(body) + "_" + animation + ".png");
        // Walking moves the feet; idling keeps them where they stand.
        if (std::string(animation) == "walk")
            EXPECT_GT(furthest, 0.01f);
        else
            EXPECT_LT(furthest, 1e-6f);
    }
}

// ============================================================================
// Blinking
// ============================================================================

TEST_F(HumanModelsGLTest, ABlinkClosesTheEyesAndChangesNothingElse) {
    TPlayer* creature = Human({"Female", 2, 3, 2, 4, 3});
    vn3d::TBaseTextureClass** slot = creature->HeadTextureSlot();
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(creature->BlinkTexture, nullptr);
    ASSERT_TRUE(creature->FaceTexture->HasPixels());
    ASSERT_TRUE(creature->BlinkTexture->HasPixels());

    // The face, close up: 0.024 high around the eyes.
    auto face = [&] {
        BeginFrame(0, 0, kHeight, kHeight);
        OrthoView(0.0f, 0.110f, 0.024f, 1.0f, true);
        creature->Render(0);
        glFinish();
        return Picture().copy(0, 0, kHeight, kHeight);
    };
    const QImage open = face();
    // A tick first asks whether to idle (999: no), then whether to blink.
    services->QueueRandom(999);
    services->QueueRandom(0);
    creature->Tick();
    ASSERT_EQ(*slot, creature->BlinkTexture);
    const QImage closed = face();

    // Rows of the picture from its top: the eyes lie at 0.1102.
    auto rowOf = [](float y) { return static_cast<int>((0.122f - y) / 0.024f * kHeight); };
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kHeight; ++x) {
            if (open.pixel(x, y) == closed.pixel(x, y)) continue;
            ++changed;
            ASSERT_GE(y, rowOf(0.1118f)) << x << "," << y;
            ASSERT_LE(y, rowOf(0.1088f)) << x << "," << y;
        }
    EXPECT_GT(changed, 400);

    // Ten frames later the eyes open again.
    for (int frame = 0; frame < 10; ++frame) {
        services->QueueRandom(999);
        creature->Tick();
    }
    EXPECT_EQ(*slot, creature->FaceTexture);

    QImage pair(2 * kHeight, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kHeight; ++x) {
            pair.setPixel(x, y, open.pixel(x, y));
            pair.setPixel(kHeight + x, y, closed.pixel(x, y));
        }
    Save(pair, "human_blink.png");
}

// ============================================================================
// Hair
// ============================================================================

TEST_F(HumanModelsGLTest, EveryHairCoversTheHeadAndLeavesTheFaceFree) {
    // Black hair on a pale face: each body's own hair (style 1) and every
    // hair model, seen from the front, from the side and from behind.
    struct Case {
        const char* gender;
        std::int32_t hair;
    };
    std::vector<Case> cases = {{"Male", 1}, {"Female", 1}};
    for (const assets::THumanHairModel& model : assets::HumanHairModels()) cases.push_back({"Female", model.Style});
    const int cell = kWidth / static_cast<int>(cases.size());
    const int rowHeight = kHeight / 3;
    std::vector<TPlayer*> heads;
    for (const Case& c : cases) heads.push_back(Human({c.gender, 1, 1, 2, c.hair, 2}));
    BeginFrame(0, 0, kWidth, kHeight);
    for (std::size_t i = 0; i < heads.size(); ++i)
        for (int view = 0; view < 3; ++view) {
            BeginFrame(static_cast<int>(i) * cell, kHeight - (view + 1) * rowHeight, cell, rowHeight, false);
            OrthoView(0.0f, 0.104f, 0.036f, static_cast<float>(cell) / rowHeight, view == 0);
            if (view == 1) glRotatef(90, 0, 1, 0);
            heads[i]->Render(0);
        }
    glFinish();
    const QImage picture = Picture();
    Save(picture, "human_hair.png");

    auto at = [&](std::size_t i, int view, float x, float y) {
        const int px = static_cast<int>(i) * cell + cell / 2 + static_cast<int>(x / 0.036f * rowHeight);
        const int py = view * rowHeight + static_cast<int>((0.122f - y) / 0.036f * rowHeight);
        return picture.pixelColor(px, py);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].gender) + " hair " + std::to_string(cases[i].hair));
        // The nose and the cheeks are skin; the back of the head at the
        // height of the eyes and the crown are hair.
        auto skin = [](const QColor& c) { return c.red() > 120 && c.red() > c.blue() + 25; };
        auto hair = [](const QColor& c) { return c.red() < 50; };
        for (float x : {0.0f, 0.003f, -0.003f}) EXPECT_TRUE(skin(at(i, 0, x, 0.1085f))) << x << " " << at(i, 0, x, 0.1085f).name().toStdString();
        for (float x : {0.0f, 0.003f, -0.003f}) EXPECT_TRUE(hair(at(i, 2, x, 0.1102f))) << x;
        EXPECT_TRUE(hair(at(i, 2, 0.0f, 0.1185f)));
    }
}

// ============================================================================
// The play field's view
// ============================================================================

TEST_F(HumanModelsGLTest, FromTheFieldsCameraEveryFigureShowsItsFace) {
    // Every body in a row one cell apart, women in front; pale faces under
    // black hair, so a face stands out from the back of a head.
    std::vector<TPlayer*> row;
    const std::vector<THumanBody> bodies = assets::HumanBodies();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const bool front = i < bodies.size() / 2;
        THumanLook look{bodies[i].Gender, bodies[i].Style, 1, static_cast<std::int32_t>(i % 4) + 1,
                        static_cast<std::int32_t>(i % 6) + 1, 2};
        TPlayer* creature = Human(look);
        const float column = static_cast<float>(i % (bodies.size() / 2)) - 4.0f;
        creature->SetX(column * 0.1f + 0.05f);
        creature->SetZ(front ? -0.05f : 0.05f);
        row.push_back(creature);
    }
    BeginFrame(0, 0, kWidth, kHeight);
    FieldView(0.05f, 0.0f, static_cast<float>(kWidth) / kHeight);
    Daylight();
    for (TPlayer* creature : row) creature->Render(0);
    glFinish();
    const QImage field = Picture();
    Save(field, "human_field_view.png");

    // Each front figure's head: bright skin pixels where a face is drawn.
    for (std::size_t i = 0; i < row.size() / 2; ++i) {
        double view[16], projection[16];
        int viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, view);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        double sx, sy, sz;
        gluProject(row[i]->Position.x, 0.108, row[i]->Position.z, view, projection, viewport, &sx, &sy, &sz);
        int skin = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const QColor c = field.pixelColor(static_cast<int>(sx) + dx, kHeight - 1 - static_cast<int>(sy) + dy);
                if (c.red() > 120 && c.red() > c.blue() + 25) ++skin;
            }
        EXPECT_GT(skin, 6) << "figure " << i;
    }
}

TEST_F(HumanModelsGLTest, EveryBodyStandsOnTheGroundAboutOneAndAFifthCellsTall) {
    const std::vector<THumanBody> bodies = assets::HumanBodies();
    const int count = static_cast<int>(bodies.size());
    const int cell = kWidth / (count / 2);
    const int cellHeight = kHeight / 2;
    // Each picture cell shows y from 0.0615 - 0.065 to 0.0615 + 0.065.
    const float bottom = 0.0615f - 0.065f, height = 0.13f;
    std::vector<TPlayer*> figures;
    for (int i = 0; i < count; ++i) {
        const THumanBody& body = bodies[static_cast<std::size_t>(i)];
        figures.push_back(Human({body.Gender, body.Style, i % 5 + 1, i % 4 + 1, (i / 2) % 6 + 1, i % 6 + 1}));
    }
    for (bool front : {true, false}) {
        BeginFrame(0, 0, kWidth, kHeight);
        for (int i = 0; i < count; ++i) {
            BeginFrame((i % (count / 2)) * cell, i < count / 2 ? cellHeight : 0, cell, cellHeight, false);
            OrthoView(0.0f, bottom + height * 0.5f, height, static_cast<float>(cell) / cellHeight, front);
            figures[static_cast<std::size_t>(i)]->Render(0);
        }
        glFinish();
        const QImage picture = Picture();
        Save(picture, front ? "human_bodies_front.png" : "human_bodies_back.png");

        const QRgb sky = picture.pixel(0, 0);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(bodies[static_cast<std::size_t>(i)].File + (front ? " front" : " back"));
            const int left = (i % (count / 2)) * cell;
            const int top = i < count / 2 ? 0 : cellHeight;
            int highest = cellHeight, lowest = -1;
            for (int y = 0; y < cellHeight; ++y)
                for (int x = left; x < left + cell; ++x)
                    if (picture.pixel(x, top + y) != sky) {
                        highest = std::min(highest, y);
                        lowest = std::max(lowest, y);
                    }
            auto heightAt = [&](int row) { return bottom + height * (1.0f - (static_cast<float>(row) + 0.5f) / cellHeight); };
            EXPECT_NEAR(heightAt(highest), 0.120f, 0.003f);
            EXPECT_NEAR(heightAt(lowest), 0.0f, 0.0015f);
        }
    }
}

}  // namespace
}  // namespace zarvo::testing
