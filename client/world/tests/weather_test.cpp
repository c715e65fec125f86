// Weather without GL: the environment every map gets, how many particles
// the weather value makes active, the start and stop events, respawning
// with fixed dice, and the corners of a textured flake.
#include <gtest/gtest.h>

#include <cmath>

#include "client/world/tests/environment_fixture.h"

namespace zarvo::testing {
namespace {

using WeatherTest = EnvironmentTest;

TEST_F(WeatherTest, EveryMapGetsHiddenRainAndSnowOwnedByItsEnvironment) {
    ASSERT_TRUE(map->Environment);
    TBaseWorldEnvironment& environment = *map->Environment;
    EXPECT_EQ(environment.Map, map);
    ASSERT_EQ(environment.Effects.Count(), 2);
    EXPECT_EQ(environment.Effects.Get(0), environment.Rain);
    EXPECT_EQ(environment.Effects.Get(1), environment.Snow);
    EXPECT_STREQ(environment.Rain->ClassName(), "TRain");
    EXPECT_STREQ(environment.Snow->ClassName(), "TSnow");
    for (Thing* effect : environment.Effects.Items) {
        EXPECT_EQ(effect->Visible, 0);
        EXPECT_EQ(effect->OwnerMap, map);
        EXPECT_EQ(map->IndexOfThing(effect), -1);
    }
    EXPECT_TRUE(Root->DefaultWorld->Environment);
}

TEST(WeatherLimit, WeatherValueSetsTheLastActiveParticle) {
    struct Case {
        std::int32_t kind, value, limit;
    };
    for (auto [kind, value, limit] :
         {Case{kWeatherRain, 0, 50}, {kWeatherRain, 1, 99}, {kWeatherRain, 2, 199}, {kWeatherRain, 3, 199},
          {kWeatherRain, 4, 99}, {kWeatherRain, 7, 99}, {kWeatherRain, -1, 99}, {kWeatherSnow, 4, 50},
          {kWeatherSnow, 5, 99}, {kWeatherSnow, 6, 199}, {kWeatherSnow, 0, 99}, {kWeatherSnow, 3, 99},
          {kWeatherSnow, 7, 99}})
        EXPECT_EQ(WeatherParticleLimit(kind, value), limit) << "kind " << kind << " value " << value;
}

TEST_F(WeatherTest, StartingTheWeatherRespawnsTheChosenEffectAndShowsIt) {
    struct Case {
        std::int32_t kind, value, activeRain, activeSnow;
    };
    for (auto [kind, value, activeRain, activeSnow] :
         {Case{kWeatherRain, 0, 51, 0}, {kWeatherRain, 3, 200, 0}, {kWeatherRain, 7, 100, 0},
          {kWeatherSnow, 4, 0, 51}, {kWeatherSnow, 6, 0, 200}, {kWeatherSnow, 0, 0, 100}}) {
        for (Thing* effect : map->Environment->Effects.Items) {
            auto* weather = static_cast<TWeatherEffect*>(effect);
            weather->Particles = {};
            weather->SetVisible(0);
        }
        map->WeatherValue = value;
        map->SetWeather(kind);
        EXPECT_EQ(Rain().ActiveCount(), activeRain) << "kind " << kind << " value " << value;
        EXPECT_EQ(Snow().ActiveCount(), activeSnow) << "kind " << kind << " value " << value;
        // Only the started effect shows; the stop event changes nothing.
        EXPECT_EQ(Rain().Visible, kind == kWeatherRain ? 1 : 0);
        EXPECT_EQ(Snow().Visible, kind == kWeatherSnow ? 1 : 0);
    }
}

TEST_F(WeatherTest, RespawnedParticlesStartAboveTheCameraArea) {
    map->WeatherValue = 3;
    map->SetWeather(kWeatherRain);
    for (const TWeatherParticle& drop : Rain().Particles) {
        EXPECT_GE(drop.X, -1.0f);
        EXPECT_LT(drop.X, 1.0f);
        EXPECT_GE(drop.Z, -1.0f);
        EXPECT_LT(drop.Z, 1.0f);
        EXPECT_GE(drop.Y, 0.0f);
        EXPECT_LT(drop.Y, 4.0f);
        EXPECT_FLOAT_EQ(drop.Speed, 0.02f);
    }
}

TEST_F(WeatherTest, StartWhileTheMapHasAnotherWeatherActivatesNothing) {
    map->WeatherKind = kWeatherSnow;
    Rain().HandleEvent(evEffectStart, 0, nullptr);
    EXPECT_EQ(Rain().ActiveCount(), 0);
    // It shows anyway; its first draw hides it again (drawing tests).
    EXPECT_EQ(Rain().Visible, 1);
}

TEST_F(WeatherTest, StopLeavesTheParticlesFalling) {
    map->WeatherValue = 2;
    map->SetWeather(kWeatherRain);
    map->SetWeather(kWeatherNone);
    EXPECT_EQ(Rain().ActiveCount(), 200);
    EXPECT_EQ(Rain().Visible, 1);
    // A respawn under another weather leaves the particle as it is.
    const TWeatherParticle before = Rain().Particles[5];
    Rain().Respawn(5);
    EXPECT_EQ(Rain().Particles[5].Y, before.Y);
    EXPECT_EQ(Rain().Particles[5].Active, 1);
}

TEST_F(WeatherTest, SnowFlakesTakeSizeAndPictureFromTheDice) {
    map->WeatherKind = kWeatherSnow;
    map->WeatherValue = 6;
    struct Case {
        int sizeRoll, columnRoll;
        float size;
        std::int32_t column;
    };
    for (auto [sizeRoll, columnRoll, size, column] :
         {Case{10, 8, 3, 9}, {11, 0, 4, 1}, {12, 4, 5, 5}, {0, -1, 1, 0}, {9, -1, 1, 0}}) {
        TWeatherParticle& flake = Snow().Particles[7];
        flake = {};
        dice.QueueRandom(sizeRoll);
        if (columnRoll >= 0) dice.QueueRandom(columnRoll);
        Snow().Respawn(7);
        EXPECT_EQ(flake.Size, size) << "roll " << sizeRoll;
        EXPECT_EQ(flake.Column, column) << "roll " << sizeRoll;
        EXPECT_FLOAT_EQ(flake.Speed, 0.005f);
        if (size > 1) {
            // Column 0 of the flake picture is never used.
            EXPECT_FLOAT_EQ(flake.U0, column * 0.1f);
            EXPECT_FLOAT_EQ(flake.U1, column * 0.1f + 0.1f);
        }
    }
}

TEST(SnowFlake, SquareOfItsSizeTurnedAboutItsOwnCentre) {
    const vn3d::TVector3 c{12.0f, 0.5f, -7.0f};
    auto corners = SnowFlakeCorners(c, 3, 0);
    // Half side 0.06 for size 3, in the order of the texture corners.
    EXPECT_FLOAT_EQ(corners[0].x, c.x - 0.06f);
    EXPECT_FLOAT_EQ(corners[0].y, c.y + 0.06f);
    EXPECT_FLOAT_EQ(corners[1].x, c.x + 0.06f);
    EXPECT_FLOAT_EQ(corners[2].y, c.y - 0.06f);
    EXPECT_FLOAT_EQ(corners[3].x, c.x - 0.06f);
    for (const auto& p : corners) EXPECT_FLOAT_EQ(p.z, c.z);

    // Turned a quarter, the square stands across z, still around c: a flake
    // far from the world's origin stays where it falls.
    corners = SnowFlakeCorners(c, 5, 90);
    for (const auto& p : corners) {
        EXPECT_NEAR(p.x, c.x, 1e-5);
        EXPECT_NEAR(std::fabs(p.z - c.z), 0.1f, 1e-5);
    }
    EXPECT_NEAR(corners[0].z, c.z + 0.1f, 1e-5);
    EXPECT_NEAR(corners[1].z, c.z - 0.1f, 1e-5);
}

}  // namespace
}  // namespace zarvo::testing
