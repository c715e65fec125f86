// Lighting, weather and walls in an offscreen GL context: the light list's
// switches go through the drawing-state cache, the sun, flames and fog set
// the GL state of their hour, the sky draws its bands and stars, rain and
// snow fall and hide, flakes face the viewer where they fall, and walls and
// flames appear where they stand.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>

#include "client/world/tests/environment_fixture.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

class EnvironmentGLTest : public EnvironmentTest {
protected:
    void SetUp() override {
        EnvironmentTest::SetUp();
        ASSERT_TRUE(gl.Create(64, 64)) << gl.error();
        glViewport(0, 0, 64, 64);
        vn3d::ResetDrawCaches();
        vn3d::LastBoundTexture = -1;
    }
    void TearDown() override {
        // Textures and display lists go while the context is current.
        EnvironmentTest::TearDown();
        gl.Destroy();
    }

    // A view of x and y from -1 to 1 looking down -z, cleared to a colour.
    void BeginFrame(float r = 1, float g = 1, float b = 1) {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    std::array<std::uint8_t, 4> Pixel(int x, int y) {
        glFinish();
        return gl.ReadPixel(x, y);
    }
    bool IsColour(int x, int y, int r, int g, int b, int tolerance = 2) {
        auto p = Pixel(x, y);
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    void SnapAt(std::int32_t hour) {
        map->SetHourOfDay(hour);
        for (Thing* light : Lights().Items) light->HandleEvent(evSnapLights, 0, nullptr);
    }
    static std::array<float, 4> LightValue(GLenum light, GLenum name) {
        std::array<float, 4> v{};
        glGetLightfv(light, name, v.data());
        return v;
    }

    platform::testing::OffscreenGL gl;
};

// ============================================================================
// Light list and lights
// ============================================================================

TEST_F(EnvironmentGLTest, LightListSwitchesGoThroughTheDrawingStateCache) {
    TLightList& list = Lights();
    struct Switch {
        GLenum cap;
        void (TLightList::*on)();
        void (TLightList::*off)();
        const std::uint8_t* cached;
    };
    for (const Switch& s : {Switch{GL_LIGHTING, &TLightList::EnableLighting, &TLightList::DisableLighting,
                                   &vn3d::GLLightingEnabled},
                            Switch{GL_TEXTURE_2D, &TLightList::EnableTexturing, &TLightList::DisableTexturing,
                                   &vn3d::GLTexturingEnabled}}) {
        (list.*s.on)();
        EXPECT_TRUE(glIsEnabled(s.cap));
        EXPECT_EQ(*s.cached, 1);
        // The cache believes it is on, so switching on again calls no GL.
        glDisable(s.cap);
        (list.*s.on)();
        EXPECT_FALSE(glIsEnabled(s.cap));
        (list.*s.off)();
        EXPECT_EQ(*s.cached, 0);
        (list.*s.on)();
        EXPECT_TRUE(glIsEnabled(s.cap));
        (list.*s.off)();
        EXPECT_FALSE(glIsEnabled(s.cap));
    }
    list.EnableLight2();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    list.DisableLight2();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EnvironmentGLTest, SunLightsLightZeroWithItsColourUntilADarkNightHidesIt) {
    Sun().CurrentColour[0] = 0.5f;
    Sun().CurrentColour[1] = 0.25f;
    Sun().CurrentColour[2] = 0.75f;
    Sun().Apply();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    const auto diffuse = LightValue(GL_LIGHT0, GL_DIFFUSE);
    EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
    EXPECT_FLOAT_EQ(diffuse[1], 0.25f);
    EXPECT_FLOAT_EQ(diffuse[2], 0.75f);
    const auto position = LightValue(GL_LIGHT0, GL_POSITION);
    EXPECT_EQ(position, (std::array<float, 4>{50, 50, 0, 1}));
    // Applying fades: the colour moved toward the day's target.
    EXPECT_FLOAT_EQ(Sun().CurrentColour[0], 0.505f);

    map->Dark = 1;
    SnapAt(3);
    Sun().Apply();
    EXPECT_EQ(Sun().Visible, 0);
    Sun().Apply();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EnvironmentGLTest, SkyClearsToTheFadeColourAndTheFogTakesTheColourOfTheHour) {
    SnapAt(18);
    const float fogStart = Fade().FogStart;
    Sky().Apply();
    std::array<float, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_NEAR(clear[0], 0.4f, 1e-6);
    EXPECT_NEAR(clear[1], 0.6f, 1e-6);
    EXPECT_NEAR(clear[2], 0.2f, 1e-6);
    EXPECT_EQ(clear[3], 0.0f);
    std::array<float, 4> fog{};
    glGetFloatv(GL_FOG_COLOR, fog.data());
    EXPECT_NEAR(fog[0], 0.4f, 1e-6);
    EXPECT_NEAR(fog[1], 0.6f, 1e-6);
    EXPECT_NEAR(fog[2], 0.2f, 1e-6);
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_EXP2);
    float value = 0;
    glGetFloatv(GL_FOG_DENSITY, &value);
    EXPECT_FLOAT_EQ(value, 0.25f);
    glGetFloatv(GL_FOG_START, &value);
    EXPECT_FLOAT_EQ(value, fogStart);
    // The fog distances move on with each applied frame.
    EXPECT_FLOAT_EQ(Fade().FogStart, fogStart + 0.001f);

    // Far away, fogged geometry takes the fog colour of dusk.
    BeginFrame();
    glEnable(GL_FOG);
    glColor3ub(255, 255, 255);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, -9);
    glVertex3f(1, -1, -9);
    glVertex3f(1, 1, -9);
    glVertex3f(-1, 1, -9);
    glEnd();
    glDisable(GL_FOG);
    EXPECT_TRUE(IsColour(32, 32, 102, 153, 51)) << int(Pixel(32, 32)[0]) << "," << int(Pixel(32, 32)[1]);

    // At night the fog is black.
    SnapAt(1);
    Sky().Apply();
    glGetFloatv(GL_FOG_COLOR, fog.data());
    EXPECT_EQ(fog[0] + fog[1] + fog[2], 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EnvironmentGLTest, FlameLightsOnlyWhenChosenLitAndInADarkMap) {
    auto* fire = Add<TCampFire>(map);
    fire->SetX(0.25f);
    fire->SetY(0.1f);
    fire->SetZ(-0.5f);
    TFlame* flame = fire->EnsureFlame();
    ASSERT_NE(flame, nullptr);
    struct Case {
        std::int32_t glLight, level;
        std::uint8_t dark;
        bool light3, light4;
    };
    for (auto [glLight, level, dark, light3, light4] :
         {Case{3, 4, 1, true, false}, {4, 4, 1, false, true}, {7, 4, 1, true, false}, {0, 4, 1, false, false},
          {3, 0, 1, false, false}, {3, 4, 0, false, false}}) {
        glDisable(GL_LIGHT3);
        glDisable(GL_LIGHT4);
        flame->GLLight = glLight;
        flame->SetLevel(level);
        map->Dark = dark;
        flame->Apply();
        EXPECT_EQ(glIsEnabled(GL_LIGHT3) != 0, light3) << glLight << " " << level << " " << int(dark);
        EXPECT_EQ(glIsEnabled(GL_LIGHT4) != 0, light4) << glLight << " " << level << " " << int(dark);
    }
    flame->GLLight = 3;
    flame->SetLevel(2);
    map->Dark = 1;
    flame->Apply();
    const auto position = LightValue(GL_LIGHT3, GL_POSITION);
    EXPECT_FLOAT_EQ(position[0], 0.25f);
    EXPECT_FLOAT_EQ(position[1], 0.6f);
    EXPECT_FLOAT_EQ(position[2], -0.5f);
    EXPECT_EQ(LightValue(GL_LIGHT3, GL_DIFFUSE), (std::array<float, 4>{4, 4, 4, 1}));
    float attenuation = 0;
    glGetLightfv(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, &attenuation);
    EXPECT_FLOAT_EQ(attenuation, 12.0f);
    glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, &attenuation);
    EXPECT_FLOAT_EQ(attenuation, 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ============================================================================
// Sky
// ============================================================================

TEST_F(EnvironmentGLTest, SkyDrawsTwoBandsAboveTheHorizonAndTheStarsOfTheNight) {
    // Zoom 17 looking 15 degrees down: the horizon at y = 0.25.
    camera->ZoomLevel = 17;
    camera->Pitch = -15;
    SnapAt(22);
    Sky().StarCount = 1;
    Sky().Stars[0] = {0.0f, 0.75f, 0.0f};
    BeginFrame();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    Sky().Render(passNormal);
    // Near the top the upper band's colour, just above the horizon the
    // lower band's, below the lower band's fade the cleared background.
    EXPECT_TRUE(IsColour(10, 63, 11, 14, 21, 3));
    EXPECT_TRUE(IsColour(10, 40, 20, 35, 72, 3));
    EXPECT_TRUE(IsColour(10, 30, 255, 255, 255, 0));
    // The star stands at y + H - 0.5 = 0.5.
    EXPECT_TRUE(IsColour(32, 48, 255, 255, 255, 0));
    EXPECT_TRUE(IsColour(36, 48, 20, 35, 72, 25));

    Sky().StarCount = 0;
    BeginFrame();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    Sky().Render(passNormal);
    EXPECT_FALSE(IsColour(32, 48, 255, 255, 255, 0));
    // The sky switched lighting and texturing off through the cache.
    EXPECT_EQ(vn3d::GLLightingEnabled, 0);
    EXPECT_EQ(vn3d::GLTexturingEnabled, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ============================================================================
// Flames
// ============================================================================

TEST_F(EnvironmentGLTest, BurningItemDrawsItsFlameAndAsksTheCameraOnce) {
    auto* fire = Add<TCampFire>(map);
    fire->AfterPlacement();
    const int before = camera->FrustumUpdates;
    BeginFrame();
    fire->Render(passEffects);
    ASSERT_NE(fire->Flame, nullptr);
    EXPECT_TRUE(Lights().Contains(fire->Flame));
    EXPECT_EQ(fire->Flame->Level, 4);
    EXPECT_EQ(fire->RefreshLights, 0);
    EXPECT_EQ(camera->FrustumUpdates, before + 1);
    // The glow stands over the item.
    EXPECT_FALSE(IsColour(32, 38, 255, 255, 255, 0));
    EXPECT_TRUE(IsColour(10, 10, 255, 255, 255, 0));
    // The sprite's texture entered the map's table.
    EXPECT_NE(map->TextureTable->FindByWideName(u"zv_Flame"), nullptr);
    // Drawing leaves the matrix, emission and fog as it found them.
    std::array<float, 16> matrix{};
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix.data());
    EXPECT_EQ(matrix[12], 0.0f);
    EXPECT_EQ(matrix[0], 1.0f);
    std::array<float, 4> emission{};
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission.data());
    EXPECT_EQ(emission, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    glDisable(GL_FOG);

    fire->Render(passEffects);
    EXPECT_EQ(camera->FrustumUpdates, before + 1);
    EXPECT_EQ(Lights().Count(), 5);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EnvironmentGLTest, ALevelZeroFlameGivesNoLightButIsStillDrawn) {
    auto* torch = Add<TTorch>(map);
    torch->Wisdom = 0;
    map->Dark = 1;
    BeginFrame();
    torch->Render(passEffects);
    ASSERT_NE(torch->Flame, nullptr);
    EXPECT_EQ(torch->Flame->Level, 0);
    EXPECT_FALSE(IsColour(32, 38, 255, 255, 255, 0));
    torch->Flame->GLLight = 3;
    glDisable(GL_LIGHT3);
    torch->Flame->Apply();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    glDisable(GL_FOG);
}

// ============================================================================
// Weather
// ============================================================================

TEST_F(EnvironmentGLTest, RainFallsFasterEveryFrameAndRespawnsBelowTheGround) {
    map->WeatherValue = 0;
    map->SetWeather(kWeatherRain);
    ASSERT_EQ(Rain().ActiveCount(), 51);
    Rain().Particles[0].Y = 100;
    BeginFrame();
    for (int frame = 0; frame < 10; ++frame) Rain().Render(passNormal);
    EXPECT_FLOAT_EQ(Rain().Particles[0].Speed, 0.02f + 0.0025f * 10);
    EXPECT_NEAR(Rain().Particles[0].Y, 100 - (10 * 0.02 + 0.0025 * 45), 1e-4);
    // A drop that falls below -1 starts again above.
    Rain().Particles[1].Y = -0.99f;
    Rain().Render(passNormal);
    EXPECT_GE(Rain().Particles[1].Y, 0.0f);
    EXPECT_FLOAT_EQ(Rain().Particles[1].Speed, 0.02f);
    // The pick pass draws and moves nothing.
    const float y = Rain().Particles[0].Y;
    Rain().Render(passPick);
    EXPECT_EQ(Rain().Particles[0].Y, y);
    EXPECT_EQ(Rain().Visible, 1);
}

TEST_F(EnvironmentGLTest, AfterTheWeatherChangesDropsFallOnWithoutRespawning) {
    map->WeatherValue = 1;
    map->SetWeather(kWeatherRain);
    map->SetWeather(kWeatherNone);
    BeginFrame();
    for (int frame = 0; frame < 200; ++frame) Rain().Render(passNormal);
    EXPECT_EQ(Rain().ActiveCount(), 100);
    for (int i = 0; i < 100; ++i) EXPECT_LT(Rain().Particles[static_cast<std::size_t>(i)].Y, -1.0f);
    EXPECT_EQ(Rain().Visible, 1);
}

TEST_F(EnvironmentGLTest, StartUnderAnotherWeatherIsHiddenAgainByTheFirstDraw) {
    map->WeatherKind = kWeatherRain;
    for (Thing* effect : map->Environment->Effects.Items) effect->HandleEvent(evEffectStart, 0, nullptr);
    EXPECT_EQ(Snow().Visible, 1);
    BeginFrame();
    Snow().Render(passNormal);
    Rain().Render(passNormal);
    EXPECT_EQ(Snow().Visible, 0);
    EXPECT_EQ(Rain().Visible, 1);
}

TEST_F(EnvironmentGLTest, SnowDrawsPointsAndFlakesThatFaceTheViewerWhereTheyFall) {
    map->WeatherKind = kWeatherSnow;
    Snow().SetVisible(1);
    for (TWeatherParticle& flake : Snow().Particles) flake.Active = 0;
    // A point flake at (-0.5, -0.5) and a large flake at x 0.5: the camera
    // stands at x 0.5 and looks along 150 degrees, so the flake is turned
    // 30 degrees about its own centre.
    camera->SetX(0.5f);
    camera->Heading = 150;
    TWeatherParticle& point = Snow().Particles[0];
    point = {1, -1.0f, -0.5f, 0.0f, 1, 0.005f, 0, 0, 0};
    TWeatherParticle& flake = Snow().Particles[1];
    flake = {1, 0.0f, 0.0f, 0.0f, 5, 0.005f, 3, 0.3f, 0.4f};
    BeginFrame(0, 0, 0);
    Snow().Render(passNormal);
    EXPECT_TRUE(IsColour(16, 16, 255, 255, 255, 0));
    // Half side 0.1, turned: x from 0.413 to 0.587 around 0.5.
    EXPECT_TRUE(IsColour(48, 32, 255, 255, 255, 0));
    EXPECT_TRUE(IsColour(50, 32, 255, 255, 255, 0));
    EXPECT_TRUE(IsColour(43, 32, 0, 0, 0, 0));
    EXPECT_TRUE(IsColour(54, 32, 0, 0, 0, 0));
    // Both fell at the snow's steady speed.
    EXPECT_FLOAT_EQ(point.Y, -0.505f);
    EXPECT_FLOAT_EQ(flake.Y, -0.005f);
    const auto* texture = Snow().Texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Name.rfind(u"zv_SnowFlake", 0), 0u);
    EXPECT_EQ(texture->AlphaFromBrightness, 1);
    EXPECT_EQ(Snow().Visible, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ============================================================================
// Walls
// ============================================================================

TEST_F(EnvironmentGLTest, WallsDrawTheirSegmentsWhereTheyStand) {
    for (bool frame : {false, true}) {
        TWall* wall = frame ? static_cast<TWall*>(Add<TWallFrame>(map)) : Add<TWallWithRoof>(map);
        wall->SetX(-0.25f);
        wall->Height = 0.5f;
        wall->FrameThickness = 0.02f;
        TWallSegment segment;
        segment.Point1 = {0, 0, 0};
        segment.Point2 = {0.5f, 0, 0};
        segment.Normal = {0, 0, 1};
        segment.TextureRepeat = 3;
        wall->Segments.push_back(segment);
        BeginFrame();
        glColor3ub(0, 0, 0);
        wall->Render(passNormal);
        // From x -0.25 to 0.25 and y 0 to 0.5.
        EXPECT_FALSE(IsColour(32, 40, 255, 255, 255, 0)) << frame;
        EXPECT_TRUE(IsColour(32, 24, 255, 255, 255, 0)) << frame;
        EXPECT_TRUE(IsColour(4, 40, 255, 255, 255, 0)) << frame;
        // The texture matrix is back to identity for the next drawing.
        std::array<float, 16> matrix{};
        glGetFloatv(GL_TEXTURE_MATRIX, matrix.data());
        EXPECT_EQ(matrix[0], 1.0f) << frame;
        EXPECT_TRUE(wall->Placed);
        EXPECT_EQ(wall->Texture, map->TextureTable->FindByWideName(u"zv_Wall01"));
        map->FreeThing(wall);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zarvo::testing
