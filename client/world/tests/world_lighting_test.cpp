// World lighting without GL: the lights every map gets, the targets each
// hour of day sets, fading and snapping, the sun hiding at dark nights, the
// stars, flames and their levels, and the burning items that carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "client/world/tests/environment_fixture.h"

namespace zarvo::testing {
namespace {

// Turns a 0..255 colour channel into the 0..1 scale of the lights: 148 becomes about 0.58, and 255
// exactly 1.
constexpr float Byte(int value) { return static_cast<float>(value) / 255.0f; }

// Compares three channels and leaves alpha out; tests that care about alpha check index 3
// themselves. The text in what tells apart the calls of one test when a check fails.
void ExpectRgb(const float* colour, float r, float g, float b, const char* what) {
    EXPECT_NEAR(colour[0], r, 1e-6) << what;
    EXPECT_NEAR(colour[1], g, 1e-6) << what;
    EXPECT_NEAR(colour[2], b, 1e-6) << what;
}

using LightingTest = EnvironmentTest;

// A camera that notes the things it is told to forget.
class TForgetfulCamera : public TTestCamera {
    ZARVO_THING_CLASS(TForgetfulCamera)
public:
    void ForgetThing(Thing* gone) override {
        // Only the address is kept. The thing may be freed after this call, so tests may compare
        // these pointers but not follow them.
        Forgotten.push_back(gone);
        TTestCamera::ForgetThing(gone);
    }
    std::vector<Thing*> Forgotten;
};

// ============================================================================
// The lights of a map
// ============================================================================

TEST_F(LightingTest, EveryMapGetsTheFourLightsOwnedByItsListWithTheSunCurrent) {
    TLightList& list = Lights();
    // The count and the order are both fixed here: other tests count flames on top of these four
    // lights.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Get(0), list.Sun);
    EXPECT_EQ(list.Get(1), list.Ambient);
    EXPECT_EQ(list.Get(2), list.Sky);
    EXPECT_EQ(list.Get(3), list.Fade);
    EXPECT_EQ(list.CurrentLight, list.Sun);
    EXPECT_STREQ(list.Sun->ClassName(), "TSun");
    EXPECT_STREQ(list.Ambient->ClassName(), "TLight");
    EXPECT_STREQ(list.Sky->ClassName(), "TSky");
    EXPECT_STREQ(list.Fade->ClassName(), "TAtmosphericFade");
    for (Thing* light : list.Items) {
        // Attached to the map, never announced, and not among its things.
        EXPECT_EQ(light->OwnerMap, map);
        EXPECT_EQ(light->LocalOnly, 1);
        EXPECT_EQ(map->IndexOfThing(light), -1);
        EXPECT_EQ(static_cast<TBaseLight*>(light)->GLLight, 0);
    }
    EXPECT_EQ(list.Sun->LightFlags, kLightSun);
    EXPECT_EQ(list.Ambient->LightFlags, 0);
    EXPECT_EQ(map->UnitName, "uWorldLighting");
    ASSERT_TRUE(Root->DefaultWorld->LightList);
    EXPECT_EQ(Root->DefaultWorld->LightList->Count(), 4);
}

// The colours begin at the day's targets, but the fog distances begin at 1 and 2, while the day
// aims at 9 and 10. After a daytime hour is set the fog therefore still moves outward frame by
// frame.
TEST_F(LightingTest, StartingColoursAreThoseOfTheDay) {
    ExpectRgb(Sun().CurrentColour, 2.4f, 2.4f, 2.4f, "sun");
    ExpectRgb(Sun().TargetColour, 2.4f, 2.4f, 2.4f, "sun target");
    ExpectRgb(Sky().CurrentColour, Byte(148), Byte(198), Byte(255), "upper band");
    EXPECT_EQ(Sky().CurrentColour[3], 0.0f);
    ExpectRgb(Sky().LowerColour, 1, 1, 1, "lower band");
    EXPECT_EQ(Sky().StarCount, 0);
    ExpectRgb(Fade().CurrentColour, Byte(148), Byte(198), Byte(255), "fog");
    EXPECT_EQ(Fade().FogStart, 1.0f);
    EXPECT_EQ(Fade().FogEnd, 2.0f);
    // The stars have their places from the start, although StarCount is still 0. Their y stays in
    // the range from 0.5 up to, but not including, 1.
    for (const TStar& star : Sky().Stars) {
        EXPECT_GE(star.X, -1.0f);
        EXPECT_LT(star.X, 1.0f);
        EXPECT_GE(star.Y, 0.5f);
        EXPECT_LT(star.Y, 1.0f);
        EXPECT_EQ(star.Z, 0.0f);
    }
}

// ============================================================================
// Hours of the day
// ============================================================================

TEST(DayPeriod, FollowsTheHour) {
    struct Case {
        std::int32_t hour;
        TDayPeriod period;
    };
    // The rows sit on both sides of each border: night ends after 4, dawn is 5 and 6, day runs
    // from 7 to 17, dusk is 18 and 19, and night returns at 20. Hour 24 still counts as night,
    // while -1 and 25 belong to no period.
    for (auto [hour, period] : {Case{-1, TDayPeriod::None}, {0, TDayPeriod::Night}, {4, TDayPeriod::Night},
                                {5, TDayPeriod::Dawn}, {6, TDayPeriod::Dawn}, {7, TDayPeriod::Day},
                                {17, TDayPeriod::Day}, {18, TDayPeriod::Dusk}, {19, TDayPeriod::Dusk},
                                {20, TDayPeriod::Night}, {24, TDayPeriod::Night}, {25, TDayPeriod::None}})
        EXPECT_EQ(DayPeriodOf(hour), period) << "hour " << hour;
}

TEST_F(LightingTest, HourOfDaySetsTheTargetsOfSunSkyStarsAndFog) {
    // The sky bands are written as 0..255 channels and pass through Byte in the checks; sun and
    // fog are floats already. One number is enough for the sun because its three channels are
    // equal, and it may exceed 1.
    struct Case {
        std::int32_t hour;
        std::uint8_t dark;
        float sun;
        int upper[3];
        int lower[3];
        std::int32_t stars;
        float fog[3];
        float fogStart, fogEnd;
    };
    // By day the fog takes the same colour as the upper sky band.
    const float dayFog[3] = {Byte(148), Byte(198), Byte(255)};
    // All rows run on one map, so a target that an hour did not set would still show the row
    // before. The two night rows differ in the sun alone: 1.0 at hour 23 without the dark flag, 0
    // at hour 0 with it.
    const Case cases[] = {
        {12, 0, 2.4f, {148, 198, 255}, {255, 255, 255}, 0, {dayFog[0], dayFog[1], dayFog[2]}, 9, 10},
        {5, 0, 2.0f, {83, 100, 121}, {152, 88, 47}, 3, {0.4f, 0.6f, 0.2f}, 2.5f, 4},
        {19, 0, 1.0f, {22, 28, 42}, {41, 78, 149}, 7, {0.4f, 0.6f, 0.2f}, 2.5f, 4},
        {23, 0, 1.0f, {11, 14, 21}, {20, 35, 72}, 15, {0, 0, 0}, 1, 2},
        {0, 1, 0.0f, {11, 14, 21}, {20, 35, 72}, 15, {0, 0, 0}, 1, 2},
        // A dark map changes only the night.
        {7, 1, 2.4f, {148, 198, 255}, {255, 255, 255}, 0, {dayFog[0], dayFog[1], dayFog[2]}, 9, 10},
    };
    for (const Case& c : cases) {
        // The flag is set before the hour, so that the hour call finds it when it sets the
        // targets.
        map->Dark = c.dark;
        map->SetHourOfDay(c.hour);
        const std::string at = "hour " + std::to_string(c.hour) + " dark " + std::to_string(c.dark);
        ExpectRgb(Sun().TargetColour, c.sun, c.sun, c.sun, at.c_str());
        ExpectRgb(Sky().TargetColour, Byte(c.upper[0]), Byte(c.upper[1]), Byte(c.upper[2]), at.c_str());
        ExpectRgb(Sky().LowerTarget, Byte(c.lower[0]), Byte(c.lower[1]), Byte(c.lower[2]), at.c_str());
        EXPECT_EQ(Sky().StarTarget, c.stars) << at;
        ExpectRgb(Fade().TargetColour, c.fog[0], c.fog[1], c.fog[2], at.c_str());
        EXPECT_EQ(Fade().TargetStart, c.fogStart) << at;
        EXPECT_EQ(Fade().TargetEnd, c.fogEnd) << at;
    }
}

TEST_F(LightingTest, HoursOutsideTheDayLeaveEveryTargetAsItWas) {
    // Dusk comes first because its targets differ from the starting ones: a sun of 1.0 against
    // 2.4. An invalid hour that reset the targets to those of the day would be noticed as well as
    // one that set new ones.
    map->SetHourOfDay(18);
    for (std::int32_t hour : {25, -1, 100}) {
        map->SetHourOfDay(hour);
        ExpectRgb(Sun().TargetColour, 1, 1, 1, "sun");
        ExpectRgb(Sky().TargetColour, Byte(22), Byte(28), Byte(42), "upper band");
        ExpectRgb(Sky().LowerTarget, Byte(41), Byte(78), Byte(149), "lower band");
        EXPECT_EQ(Sky().StarTarget, 7);
        ExpectRgb(Fade().TargetColour, 0.4f, 0.6f, 0.2f, "fog");
        EXPECT_EQ(Fade().TargetStart, 2.5f);
        // The current colours did not move either.
        ExpectRgb(Sun().CurrentColour, 2.4f, 2.4f, 2.4f, "sun now");
    }
}

TEST_F(LightingTest, HourChangeAsksTheCameraToChooseItsFlamesAgain) {
    // The difference is what counts, since set-up may have caused updates of its own.
    const int before = camera->FrustumUpdates;
    map->SetHourOfDay(21);
    EXPECT_EQ(camera->FrustumUpdates, before + 1);
}

// ============================================================================
// Fading and snapping
// ============================================================================

TEST(ColourFading, StepsTowardTheTargetWithoutPassingIt) {
    struct Case {
        float current, target, step, expected;
    };
    // The second and fourth rows are closer to the target than one step. 0.598 + 0.005 would be
    // 0.603 and is held at 0.6; 0.502 - 0.005 would be 0.497 and is held at 0.5. The last row
    // shows that a distant target does not lengthen the step.
    for (auto [current, target, step, expected] :
         {Case{0.5f, 0.6f, 0.005f, 0.505f}, {0.598f, 0.6f, 0.005f, 0.6f}, {0.6f, 0.5f, 0.005f, 0.595f},
          {0.502f, 0.5f, 0.005f, 0.5f}, {0.5f, 0.5f, 0.005f, 0.5f}, {1.0f, 9.0f, 0.001f, 1.001f}})
        EXPECT_FLOAT_EQ(FadeToward(current, target, step), expected) << current << " -> " << target;

    // One channel rises, one falls and one is already at its target, so each direction is covered
    // in a single call. Alpha has a different target on purpose, to show that it is left alone.
    float colour[4] = {0, 1, 0.5f, 0.25f};
    const float target[4] = {1, 0, 0.5f, 1};
    FadeColour(colour, target, 0.005f);
    EXPECT_FLOAT_EQ(colour[0], 0.005f);
    EXPECT_FLOAT_EQ(colour[1], 0.995f);
    EXPECT_FLOAT_EQ(colour[2], 0.5f);
    // Alpha does not fade.
    EXPECT_FLOAT_EQ(colour[3], 0.25f);
}

TEST_F(LightingTest, WithoutASnapAUnitOfColourTakesTwoHundredFrames) {
    // Dawn aims the sun at 2.0 and the snap takes it there at once. Dusk then aims at 1.0 with no
    // snap, which leaves exactly one unit to fade.
    map->SetHourOfDay(5);
    for (Thing* light : Lights().Items) light->HandleEvent(evSnapLights, 0, nullptr);
    map->SetHourOfDay(18);
    // A hundred steps of 0.005 take off 0.5, half of the way from 2.0 to 1.0.
    for (int frame = 0; frame < 100; ++frame) Sun().FadeStep();
    EXPECT_NEAR(Sun().CurrentColour[0], 1.5f, 1e-4);
    // After 199 steps about 0.005 is left, so the sun must still be above its target.
    for (int frame = 0; frame < 99; ++frame) Sun().FadeStep();
    EXPECT_GT(Sun().CurrentColour[0], 1.0f);
    // One step would do on paper; the second absorbs the rounding of 200 float subtractions. Since
    // a fade stops on its target, the result can be compared exactly.
    for (int frame = 0; frame < 2; ++frame) Sun().FadeStep();
    EXPECT_EQ(Sun().CurrentColour[0], 1.0f);
}

TEST_F(LightingTest, SnapRightAfterAnHourChangeMakesTheColoursJump) {
    map->Dark = 1;
    map->SetHourOfDay(2);
    // Each light gets the event directly and jumps to its own targets. The sky does so for both of
    // its bands.
    for (Thing* light : Lights().Items) light->HandleEvent(evSnapLights, 0, nullptr);
    ExpectRgb(Sun().CurrentColour, 0, 0, 0, "sun");
    EXPECT_EQ(Sun().CurrentColour[3], 1.0f);
    ExpectRgb(Sky().CurrentColour, Byte(11), Byte(14), Byte(21), "upper band");
    ExpectRgb(Sky().LowerColour, Byte(20), Byte(35), Byte(72), "lower band");
    ExpectRgb(Fade().CurrentColour, 0, 0, 0, "fog");
    // Fog distances and stars are not snapped; they keep moving by frames.
    EXPECT_EQ(Fade().FogStart, 1.0f);
    // The night aims at 15 stars, so a count of 0 shows that the snap did not touch them.
    EXPECT_EQ(Sky().StarCount, 0);
}

// Noon aims the fog at 9 and 10. At a thousandth per frame the start needs about 8000 frames to
// get from 1 to 9, so the test moves it close to the end by hand.
TEST_F(LightingTest, FogDistancesMoveAThousandthPerFrame) {
    map->SetHourOfDay(12);
    Fade().FadeStep();
    EXPECT_FLOAT_EQ(Fade().FogStart, 1.001f);
    EXPECT_FLOAT_EQ(Fade().FogEnd, 2.001f);
    // A full step from here would give 9.0005; the distance must stop at exactly 9.
    Fade().FogStart = 8.9995f;
    Fade().FadeStep();
    EXPECT_EQ(Fade().FogStart, 9.0f);
}

TEST_F(LightingTest, AtADarkNightTheSunTurnsBlackHidesAndComesBackByDay) {
    map->Dark = 1;
    map->SetHourOfDay(1);
    // Drops the calls noted so far, so that the count of SendVisibility below covers the fading
    // alone.
    gateway.Clear();
    int frames = 0;
    // The limit ends the loop if the sun never hides, and the check after it then fails instead of
    // the test hanging.
    while (Sun().Visible && frames < 1000) {
        Sun().FadeStep();
        ++frames;
    }
    EXPECT_EQ(Sun().Visible, 0);
    // 2.4 / 0.005 frames, give or take the rounding of the steps.
    EXPECT_NEAR(frames, 480, 1);
    ExpectRgb(Sun().CurrentColour, 0, 0, 0, "sun");
    // It reported the change once, not every frame.
    Sun().FadeStep();
    EXPECT_EQ(gateway.CountOf("SendVisibility"), 1);

    // One frame toward the day's 2.4 is enough to bring the sun back; it need not reach its full
    // colour first.
    map->SetHourOfDay(8);
    Sun().FadeStep();
    EXPECT_EQ(Sun().Visible, 1);

    // Without the dark flag the night sun stays lit.
    map->Dark = 0;
    // Without the flag the night aims at 1.0 instead of 0. The snap puts the sun there at once, so
    // the single step that follows tests a sun that has finished fading.
    map->SetHourOfDay(1);
    for (Thing* light : Lights().Items) light->HandleEvent(evSnapLights, 0, nullptr);
    Sun().FadeStep();
    EXPECT_EQ(Sun().Visible, 1);
}

// ============================================================================
// Sky
// ============================================================================

TEST_F(LightingTest, StarsComeOutOneAtATimeInOneFrameOfForty) {
    map->SetHourOfDay(22);
    // The roll has to be below 25 for the count to change: 25 leaves it at 0, and 24 below adds
    // one star.
    dice.QueueRandom(25);
    Sky().FadeStep();
    EXPECT_EQ(Sky().StarCount, 0);
    dice.QueueRandom(24);
    Sky().FadeStep();
    EXPECT_EQ(Sky().StarCount, 1);
    // The count is now at the night's target, so even a winning roll of 0 adds nothing.
    Sky().StarCount = 15;
    dice.QueueRandom(0);
    Sky().FadeStep();
    EXPECT_EQ(Sky().StarCount, 15);

    // The day aims at no stars. The same kind of roll now takes one away, so they vanish one by
    // one as they came.
    map->SetHourOfDay(12);
    dice.QueueRandom(3);
    Sky().FadeStep();
    EXPECT_EQ(Sky().StarCount, 14);
}

TEST(SkyHorizon, FollowsZoomLevelAndPitch) {
    // The tangent of the pitch plus 15 degrees, which makes the term 0 at a pitch of -15 and about
    // 0.84 at 25.
    auto tilt = [](double pitch) { return std::tan((pitch + 15.0) * std::numbers::pi / 180.0); };
    struct Case {
        std::int32_t zoom;
        float pitch;
        double expected;
    };
    // Zooms 0 to 7 give 1 whatever the pitch, and 18 and above give 0.5. Between them the height
    // is a base that shrinks with zoom, plus the tilt, minus 0.05 for each level above 8. Zoom 9
    // at pitch 25 gives 0.95 + 0.84 - 0.05, about 1.74; zoom 17 at pitch -15 has no tilt and gives
    // 0.25.
    for (auto [zoom, pitch, expected] :
         {Case{1, 25, 1.0}, {7, 60, 1.0}, {0, 0, 1.0}, {8, 0, 0.98 + tilt(0)}, {9, 25, 0.95 + tilt(25) - 0.05},
          {10, 10, 0.9 + tilt(10) - 0.1}, {11, 25, 0.8 + tilt(25) - 0.15}, {13, 25, 0.8 + tilt(25) - 0.25},
          {14, 25, 0.7 + tilt(25) - 0.3}, {17, -15, 0.7 - 0.45}, {18, 25, 0.5}, {40, 25, 0.5}})
        EXPECT_NEAR(TSky::HorizonHeight(zoom, pitch), expected, 1e-5) << "zoom " << zoom << " pitch " << pitch;
}

// ============================================================================
// Flames
// ============================================================================

TEST_F(LightingTest, FlameLevelSetsTheQuadraticAttenuation) {
    TFlame* flame = NewThing<TFlame>();
    EXPECT_EQ(flame->LightFlags, kLightFlame);
    EXPECT_EQ(flame->LocalOnly, 1);
    EXPECT_EQ(flame->LinearAttenuation, 1.0f);
    // A new flame has the attenuation of level 4. A smaller value means that the light fades less
    // with distance, so higher levels reach farther.
    EXPECT_EQ(flame->QuadraticAttenuation, 4.0f);
    struct Case {
        std::int32_t level;
        float attenuation;
    };
    // Levels outside 1..6 keep the previous value.
    for (auto [level, attenuation] : {Case{1, 16}, {2, 12}, {0, 12}, {3, 8}, {4, 4}, {7, 4}, {5, 2}, {6, 1},
                                      {-1, 1}}) {
        // The rows share one flame, so their order matters: 0 keeps the 12 of level 2, 7 keeps the
        // 4 of level 4, and -1 keeps the 1 of level 6. The level itself is stored even when it
        // lies outside the range.
        flame->SetLevel(level);
        EXPECT_EQ(flame->Level, level);
        EXPECT_EQ(flame->QuadraticAttenuation, attenuation) << "level " << level;
    }
    // This flame was never given to a map or a light list, so the test has to free it.
    delete flame;
}

TEST_F(LightingTest, FlameOutlineStartsOnAHalfCircleOfItsRadii) {
    TFlame* flame = NewThing<TFlame>();
    // The outline runs from angle 0 at the right to pi at point 8 on the left, in steps of pi / 8.
    // Both ends have the radius 0.1, which puts them at x 0.1 and -0.1.
    EXPECT_FLOAT_EQ(flame->Points[0].X, 0.1f);
    EXPECT_FLOAT_EQ(flame->Points[0].Y, 0.0f);
    EXPECT_FLOAT_EQ(flame->Points[8].X, -0.1f);
    EXPECT_FLOAT_EQ(flame->Points[8].Radius, 0.1f);
    for (int i = 0; i < TFlame::kPointCount; ++i) {
        const TFlamePoint& p = flame->Points[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(p.Angle, static_cast<float>(i * std::numbers::pi / 8)) << i;
        // A fresh outline has radii from 0.1 up to 0.2, wider than the 0.08 to 0.1 it has once the
        // flame wobbles.
        EXPECT_GE(p.Radius, 0.1f) << i;
        EXPECT_LT(p.Radius, 0.2f) << i;
    }
    delete flame;
}

TEST_F(LightingTest, FlameChangesItsPictureAndWobblesEveryThirdTick) {
    TFlame* flame = NewThing<TFlame>();
    const auto before = flame->Points;
    // This roll must wait in the queue through the first two ticks. The third uses it as the
    // picture column, a tenth of the texture wide: 7 gives U from 0.7 to 0.8.
    dice.QueueRandom(7);
    flame->Tick();
    flame->Tick();
    EXPECT_EQ(flame->U0, 0.0f);
    EXPECT_EQ(flame->Points[3].Radius, before[3].Radius);
    flame->Tick();
    EXPECT_FLOAT_EQ(flame->U0, 0.7f);
    EXPECT_FLOAT_EQ(flame->U1, 0.8f);
    for (int round = 0; round < 20; ++round) {
        // Points 0 and 8 are left out because they stay fixed. The others get a new radius while
        // keeping their angle, and x and y must be worked out again from both. The height is
        // stretched three times: point 4, at a right angle, stands at y 0.3 when its radius is
        // 0.1.
        for (int i = 1; i <= 7; ++i) {
            const TFlamePoint& p = flame->Points[static_cast<std::size_t>(i)];
            EXPECT_GE(p.Radius, 0.08f);
            EXPECT_LE(p.Radius, 0.1f);
            EXPECT_FLOAT_EQ(p.X, std::cos(p.Angle) * p.Radius);
            EXPECT_FLOAT_EQ(p.Y, 3 * p.Radius * std::sin(p.Angle));
        }
        for (int t = 0; t < 3; ++t) flame->Tick();
    }
    // The ends of the outline never move.
    EXPECT_FLOAT_EQ(flame->Points[0].X, 0.1f);
    EXPECT_FLOAT_EQ(flame->Points[8].X, -0.1f);
    delete flame;
}

TEST(FlameAlpha, DarkPixelsAreClearAndDimOnesPartlyTransparent) {
    struct Case {
        std::uint8_t r, g, b;
        std::uint8_t alpha;
    };
    // The rows fit a rule on the rounded average of the three channels. 5, 5, 6 averages 5.33,
    // rounds to 5 and is clear; 5, 6, 6 averages 5.67, rounds to 6 and gets 144. The next steps
    // come at 41 and at 100, so 255, 0, 45 with its average of 100 is opaque although one channel
    // is empty.
    const Case cases[] = {
        {0, 0, 0, 0},     {5, 5, 6, 0},       {5, 6, 6, 144},     {6, 6, 6, 144},   {40, 40, 40, 144},
        {40, 40, 42, 192}, {41, 41, 41, 192}, {99, 99, 99, 192}, {99, 100, 100, 255}, {255, 0, 45, 255},
    };
    std::vector<std::uint8_t> pixels;
    // Alpha starts at 255, so a pixel that the rule skipped would fail in each row that expects
    // less.
    for (const Case& c : cases) pixels.insert(pixels.end(), {c.r, c.g, c.b, 255});
    // The rule changes the pixels in place, and its count is in pixels of four bytes, not in
    // bytes.
    FlameAlphaRule(pixels.data(), static_cast<std::int32_t>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(pixels[i * 4 + 3], cases[i].alpha)
            << int(cases[i].r) << "," << int(cases[i].g) << "," << int(cases[i].b);
}

// ============================================================================
// Burning light sources
// ============================================================================

TEST(BurningLightSource, FlameLevelFollowsTheBurnTime) {
    struct Case {
        std::int32_t burnTime, level;
    };
    // The bands are uneven: levels 1 to 4 end at burn times 3, 8, 12 and 16, while 17 and 18 have
    // a level each. Zero is a level of its own, but -1 says that the burn time is off the scale,
    // and callers then keep the level they have.
    for (auto [burnTime, level] : {Case{0, 0}, {1, 1}, {3, 1}, {4, 2}, {8, 2}, {9, 3}, {12, 3}, {13, 4}, {16, 4},
                                   {17, 5}, {18, 6}, {19, -1}, {-1, -1}})
        EXPECT_EQ(TBurningLightSource::FlameLevelOfBurnTime(burnTime), level) << "burn time " << burnTime;
}

TEST_F(LightingTest, BurningItemDefaultsAndDrawLists) {
    auto* fire = Add<TCampFire>(map);
    EXPECT_EQ(fire->BurnTime(), 16);
    EXPECT_EQ(fire->ShowLabel, 0);
    EXPECT_EQ(fire->RefreshLights, 1);
    // The flame is not made together with the item; EnsureFlame makes it on demand.
    EXPECT_EQ(fire->Flame, nullptr);
    fire->AttachToMap();
    EXPECT_TRUE(map->ObjectList.Contains(fire));
    EXPECT_TRUE(map->EffectList.Contains(fire));
}

TEST_F(LightingTest, FlameJoinsTheLightListWithTheItemsStrengthThenItsBurnTime) {
    auto* torch = Add<TTorch>(map);
    torch->Strength = 6;
    // The torch's burn time is read from Wisdom. 19 is off the scale, so at first only the
    // strength decides the level.
    torch->Wisdom = 19;
    torch->SetX(0.35f);
    TFlame* flame = torch->EnsureFlame();
    ASSERT_NE(flame, nullptr);
    // A second call returns the same flame, so it may be called as often as needed without adding
    // lights.
    EXPECT_EQ(torch->EnsureFlame(), flame);
    EXPECT_TRUE(Lights().Contains(flame));
    EXPECT_EQ(flame->OwnerMap, map);
    EXPECT_EQ(flame->Source, torch);
    // Burn time 19 leaves the level the strength gave.
    EXPECT_EQ(flame->Level, 6);
    EXPECT_EQ(flame->QuadraticAttenuation, 1.0f);
    EXPECT_FLOAT_EQ(flame->Position.x, 0.35f);

    torch->Wisdom = 2;
    torch->HandleEvent(evFuelChanged, 0, nullptr);
    EXPECT_EQ(flame->Level, 1);
    // Off the scale again, but the level stays at the 1 set just before; it does not return to the
    // strength of 6.
    torch->Wisdom = 19;
    torch->HandleEvent(evFuelChanged, 0, nullptr);
    EXPECT_EQ(flame->Level, 1);
    torch->Wisdom = 0;
    torch->HandleEvent(evFuelChanged, 0, nullptr);
    EXPECT_EQ(flame->Level, 0);
}

TEST_F(LightingTest, ABurningItemIsNeverSkippedBeforeItsFlameExistsAndTheLightsWereChosen) {
    auto* fire = Add<TCampFire>(map);
    fire->Placed = 1;
    vn3d::TVector3 centre;
    float radius = 0;
    // Its first drawing makes the flame and its light, which may show where
    // the item cannot be seen.
    EXPECT_FALSE(fire->DrawnSphere(centre, radius));
    fire->EnsureFlame();
    EXPECT_FALSE(fire->DrawnSphere(centre, radius));
    // Stands for the lights having been chosen. Together with the existing flame this is what
    // allows a sphere; the call above, with the flame alone, still gave none.
    fire->RefreshLights = 0;
    fire->SetX(1);
    // Of even size: it stands on a cell corner.
    fire->Face = 10;
    ASSERT_TRUE(fire->DrawnSphere(centre, radius));
    // The item is at x 1, and its even size moves the centre by half a cell, 0.05.
    EXPECT_FLOAT_EQ(centre.x, 1.05f);
    // Without a model only the flame is drawn, within a unit of the item.
    EXPECT_GE(radius, 0.7f);
    // The lights themselves are drawn where the frame puts them.
    for (Thing* light : Lights().Items) EXPECT_FALSE(light->DrawnSphere(centre, radius)) << light->ClassName();
}

TEST_F(LightingTest, ItemStatePassesToTheFlameAndTheCameraChoosesAgain) {
    auto* fire = Add<TCampFire>(map);
    TFlame* flame = fire->EnsureFlame();
    // Taken after the flame was made, so the one update expected below comes from the visibility
    // change.
    const int before = camera->FrustumUpdates;
    fire->SetVisible(0);
    EXPECT_EQ(flame->Visible, 0);
    EXPECT_EQ(camera->FrustumUpdates, before + 1);
    // Made visible again before the removal, so that the flame is inactive because of Removed and
    // not because it is hidden.
    fire->SetVisible(1);
    fire->SetRemoved(1);
    EXPECT_EQ(flame->Removed, 1);
    EXPECT_FALSE(flame->IsActive());
    // The flame is never announced itself.
    for (const TGatewayCall& call : gateway.Calls) EXPECT_NE(call.Subject, flame) << call.Method;
}

TEST_F(LightingTest, TickKeepsTheFlameAtTheItemAndTicksIt) {
    auto* fire = Add<TCampFire>(map);
    TFlame* flame = fire->EnsureFlame();
    fire->FallSpeed = 0;
    fire->SetX(0.45f);
    fire->SetZ(-0.25f);
    // Each item tick first asks for an idle animation (999: none), and the
    // flame draws its picture column on its third tick.
    for (int value : {999, 999, 999, 3}) dice.QueueRandom(value);
    // In the third tick the item rolls before its flame does, which is why the 3 is queued last.
    // It gives the flame a U of 0.3.
    for (int i = 0; i < 3; ++i) fire->Tick();
    EXPECT_FLOAT_EQ(flame->Position.x, 0.45f);
    EXPECT_FLOAT_EQ(flame->Position.z, -0.25f);
    EXPECT_FLOAT_EQ(flame->U0, 0.3f);

    // A carried torch's flame goes where the torch goes.
    auto* carrier = Add<TMobile>(map);
    auto* torch = Add<TTorch>(map);
    TFlame* torchFlame = torch->EnsureFlame();
    carrier->AddCarriedItem(torch);
    torch->SetX(1.25f);
    torch->Tick();
    EXPECT_FLOAT_EQ(torchFlame->Position.x, 1.25f);
}

TEST_F(LightingTest, FreeingABurningItemTakesItsFlameOutOfTheLightList) {
    auto* fire = Add<TCampFire>(map);
    TFlame* flame = fire->EnsureFlame();
    auto* kept = Add<TCampFire>(map);
    TFlame* keptFlame = kept->EnsureFlame();
    // The map's own four lights and one flame for each fire.
    ASSERT_EQ(Lights().Count(), 6);
    auto* watcher = Add<TForgetfulCamera>(map);
    // The watcher must be the map's camera before the fire is freed, or it would not be told. From
    // the free on, flame is only an address to compare and must not be followed.
    map->Camera = watcher;
    map->FreeThing(fire);
    EXPECT_EQ(Lights().Count(), 5);
    EXPECT_FALSE(Lights().Contains(flame));
    EXPECT_TRUE(Lights().Contains(keptFlame));
    // The camera, which keeps the flames it chose, forgets the freed one.
    EXPECT_NE(std::find(watcher->Forgotten.begin(), watcher->Forgotten.end(), flame), watcher->Forgotten.end());
    // The map's own destruction frees the rest once (checked by the
    // sanitizer run).
}

TEST_F(LightingTest, FlameWithoutALightListIsNotMade) {
    auto* fire = NewThing<TCampFire>();
    // A world made directly like this has no light list for a flame to join, so the result is null
    // and no flame is left over.
    TWorld* bare = new TWorld();
    bare->AddThing(fire);
    EXPECT_EQ(fire->EnsureFlame(), nullptr);
    // The world owns the fire after AddThing and frees it as well, so the test must not delete it
    // separately.
    delete bare;
}

TEST_F(LightingTest, UnitRegistersTheFlameAndTheBurningItems) {
    for (const char* name : {"TFlame", "TCampFire", "TTorch"}) EXPECT_TRUE(Root->IsRegistered(name)) << name;
    // The lower-case spelling is deliberate: the look-up by name ignores case.
    Thing* fire = Root->CreateByName("tcampfire");
    ASSERT_NE(fire, nullptr);
    EXPECT_NE(dynamic_cast<TBurningLightSource*>(fire), nullptr);
    // The thing was created without a map, so it belongs to the test.
    delete fire;
}

}  // namespace
}  // namespace zarvo::testing
