// The compass: its fade over the frames of a turn and after it, the alpha
// its picture gets from each pixel's colour, the turning read from the
// field that shows the map, and the unit that gives every map one.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "client/field/field.h"
#include "client/field/tests/menus_fixture.h"
#include "client/world/root.h"

namespace zarvo::testing {
namespace {

class CompassTest : public MenusTest {};

TEST_F(CompassTest, EveryMapTheDefaultWorldToo) {
    TWorld* map = NewMenuMap();
    for (TWorld* world : {Root->DefaultWorld, map}) {
        TCompassPanel* compass = nullptr;
        int count = 0;
        for (Thing* thing : world->ActiveSlots()) {
            if (auto* found = dynamic_cast<TCompassPanel*>(thing)) {
                compass = found;
                ++count;
            }
        }
        ASSERT_EQ(count, 1);
        EXPECT_EQ(compass->Visible, 1);
        EXPECT_FLOAT_EQ(compass->ViewWidth, 0.2f);
        EXPECT_FLOAT_EQ(compass->ViewHeight, 0.2f);
        EXPECT_FLOAT_EQ(compass->Position.x, 0.8f);
        EXPECT_FLOAT_EQ(compass->Position.y, 0.8f);
        EXPECT_EQ(compass->Fade, 0);
    }
}

TEST_F(CompassTest, TheFadeRisesDuringATurnHoldsAt205AndIsGone41FramesAfter) {
    std::uint8_t fade = 0;
    std::vector<int> rising;
    for (int frame = 0; frame < 4; ++frame) rising.push_back(fade = TCompassPanel::NextFade(fade, true));
    EXPECT_EQ(rising, (std::vector<int>{15, 25, 35, 45}));
    for (int frame = 0; frame < 100; ++frame) fade = TCompassPanel::NextFade(fade, true);
    EXPECT_EQ(fade, 205);

    int frames = 0;
    while (fade != 0 && frames < 1000) {
        fade = TCompassPanel::NextFade(fade, false);
        ++frames;
    }
    EXPECT_EQ(frames, 41);
    // At rest it stays 0.
    EXPECT_EQ(TCompassPanel::NextFade(0, false), 0);
    // Small levels reach 0 without wrapping.
    for (std::uint8_t level : {1, 3, 5}) EXPECT_EQ(TCompassPanel::NextFade(level, false), 0) << int(level);
    // A level above the held one comes down to it.
    EXPECT_EQ(TCompassPanel::NextFade(255, true), 250);
}

TEST_F(CompassTest, PixelsGetTheirAlphaFromBrightnessAndColour) {
    struct Case {
        std::array<std::uint8_t, 3> rgb;
        std::uint8_t alpha;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, 0},          // black: transparent
        {{5, 5, 5}, 2},          // dark grey: half its brightness
        {{9, 0, 0}, 0},          // dark red (mean 3): transparent
        {{10, 10, 10}, 10},      // dim grey: twice its mean, halved
        {{20, 20, 20}, 20},      // the last dim level
        {{30, 6, 6}, 192},       // a dim colour (mean 14): nearly opaque
        {{21, 21, 21}, 10},      // grey from 21 on: half its mean
        {{200, 200, 200}, 100},  // light grey
        {{255, 255, 255}, 127},  // white
        {{200, 20, 20}, 255},    // a colour: opaque
        {{100, 104, 102}, 51},   // a greyish tint (spread 2): grey
        {{100, 110, 104}, 255},  // spread 6: a colour
    };
    std::vector<std::uint8_t> pixels;
    for (const Case& c : cases) pixels.insert(pixels.end(), {c.rgb[0], c.rgb[1], c.rgb[2], 77});
    TCompassPanel::MakeAlpha(nullptr, pixels.data(), static_cast<std::int32_t>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(int(pixels[i * 4 + 3]), int(cases[i].alpha)) << int(cases[i].rgb[0]) << "," << int(cases[i].rgb[1])
                                                               << "," << int(cases[i].rgb[2]);
        // The colour is kept.
        EXPECT_EQ(pixels[i * 4], cases[i].rgb[0]);
    }
    // No pixels: nothing to do.
    TCompassPanel::MakeAlpha(nullptr, nullptr, 4);
    TCompassPanel::MakeAlpha(nullptr, pixels.data(), 0);
}

TEST_F(CompassTest, TheCameraTurnsWhileAFieldOfTheMapIsInARightDragThatTurned) {
    TWorld* map = NewMenuMap();
    TWorld* other = NewMenuMap();
    auto field = std::make_unique<TField>();
    field->ViewedWorld = map;
    struct Case {
        bool rotating;
        bool rotated;
        bool turning;
    };
    for (auto [rotating, rotated, turning] :
         {Case{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}}) {
        field->Rotating = rotating ? 1 : 0;
        field->Rotated = rotated ? 1 : 0;
        EXPECT_EQ(CameraTurning(map), turning) << rotating << rotated;
        EXPECT_FALSE(CameraTurning(other));
    }
    EXPECT_FALSE(CameraTurning(nullptr));
    field.reset();
    EXPECT_FALSE(CameraTurning(map));
}

}  // namespace
}  // namespace zarvo::testing
