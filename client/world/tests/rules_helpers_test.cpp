/*
 * Checks the small text and dice helpers of the rules against tables of inputs and expected
 * answers. Dice tests install a fake service in a local scope and queue the raw draws, so each
 * result can be worked out by hand; the range tests draw without queueing. The parsing tests fix
 * what malformed text gives, which is zero for plain numbers and coins but a default roll for dice
 * text.
 */
#include "client/world/rules_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/system_services.h"

namespace zarvo {
namespace {

TEST(AbilityModifier, FollowsTheTable) {
    struct Case {
        int score, modifier;
    };
    // Halves round down and not towards zero: 7 is 3 below ten and gives -2, 1 is 9 below and
    // gives -5. Scores under zero leave the formula and give 0.
    for (auto [score, modifier] : {Case{10, 0}, {11, 0}, {9, -1}, {8, -1}, {7, -2}, {1, -5}, {0, -5},
                                   {-1, 0}, {-30, 0}, {12, 1}, {18, 4}, {30, 10}})
        EXPECT_EQ(AbilityModifier(score), modifier) << "score " << score;
}

TEST(RollDie, AnswersOneForNoSides) {
    platform::FakeSystemServices fake;
    platform::ScopedServices scoped(fake);
    for (int sides : {-3, 0, 1}) EXPECT_EQ(RollDie(sides), 1) << sides;
    // A draw counts from zero and the die adds one, so 5 comes out as face 6.
    fake.QueueRandom(5);
    EXPECT_EQ(RollDie(6), 6);
}

// The fake answers queued values modulo the number of sides, so a queued 19
// is a 20 on a d20 but would be a 4 on the default d8: the results show
// which dice were rolled.
TEST(RollDiceText, RollsTheDiceTheTextNames) {
    struct Case {
        const char* text;
        std::vector<int> rolls;
        int result;
    };
    // The first row rolls 1 and 6 and adds 3, giving 10. Half of a rolled 5 is 2, and half of a 1
    // is raised to 1, but a negative bonus may take the result below zero, as 4 - 5 = -1. Text
    // without a usable die size falls back to the d8: "3d" with three sevens gives 3 * 8 = 24. An
    // unreadable count rolls one die, and an unreadable bonus adds nothing.
    const Case cases[] = {
        {"2d6+3", {0, 5}, 10},
        {"2D6+3", {0, 5}, 10},
        {"d20", {19}, 20},
        {"1/2d6", {4}, 2},
        {"1/2d6", {0}, 1},
        {"1d4-5", {3}, -1},
        {"1d4-5", {0}, -4},
        {"5", {7}, 8},
        {"abc", {2}, 3},
        {"", {0}, 1},
        {"+2d6+1", {0, 0}, 3},
        {"3d", {7, 7, 7}, 24},
        {"0d6", {}, 1},
        {"-2d6-3", {}, -3},
        {"2d6+x", {0, 0}, 2},
        {"xd6", {5}, 6},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh fake, so draws one row leaves unused cannot reach the next.
        platform::FakeSystemServices fake;
        platform::ScopedServices scoped(fake);
        for (int roll : c.rolls) fake.QueueRandom(roll);
        EXPECT_EQ(RollDiceText(c.text), c.result) << c.text;
    }
}

TEST(RollDiceText, StaysInRangeWithRealDice) {
    platform::FakeSystemServices fake;
    platform::ScopedServices scoped(fake);
    fake.Seed(7);
    for (int i = 0; i < 500; ++i) {
        int r = RollDiceText("2d6+3");
        // Two dice give 2 to 12, so with the bonus the range is 5 to 15.
        EXPECT_TRUE(r >= 5 && r <= 15) << r;
        int half = RollDiceText("1/2d6");
        EXPECT_TRUE(half >= 1 && half <= 3) << half;
    }
}

TEST(RollDiceText, CapsAnEnormousCount) {
    platform::FakeSystemServices fake;
    platform::ScopedServices scoped(fake);
    int r = RollDiceText("1000000000d6");
    // Each die gives 1 to 6, so the sum can only lie between these bounds if the count was cut to
    // kMaxDiceCount.
    EXPECT_GE(r, kMaxDiceCount);
    EXPECT_LE(r, 6 * kMaxDiceCount);
}

TEST(SignedNumberText, PutsPlusBeforeZeroAndPositive) {
    EXPECT_EQ(SignedNumberText(0), "+0");
    EXPECT_EQ(SignedNumberText(-2), "-2");
    EXPECT_EQ(SignedNumberText(15), "+15");
    EXPECT_EQ(SignedNumberText(INT_MIN), "-2147483648");
}

TEST(StrToIntOrZero, ReadsWholeIntegersOnly) {
    struct Case {
        const char* text;
        int value;
    };
    // A leading space is accepted but a trailing one is not, and a value one past either end of
    // the range gives 0 instead of wrapping or stopping at the limit.
    for (auto [text, value] : {Case{"12", 12}, {"+7", 7}, {"-3", -3}, {" 4", 4}, {"4 ", 0}, {"x", 0},
                               {"", 0}, {"+", 0}, {"1.5", 0}, {"2147483647", INT_MAX},
                               {"-2147483648", INT_MIN}, {"2147483648", 0}, {"99999999999999999999", 0}})
        EXPECT_EQ(StrToIntOrZero(text), value) << '"' << text << '"';
}

TEST(StrToFloatOrZero, ReadsNumbersWithAPoint) {
    struct Case {
        const char* text;
        float value;
    };
    for (auto [text, value] : {Case{"1.5", 1.5f}, {"-0.25", -0.25f}, {"+2", 2.0f}, {".5", 0.5f}, {"1e2", 100.0f},
                               {" 3 ", 3.0f}, {"1,5", 0.0f}, {"abc", 0.0f}, {"", 0.0f}, {"inf", 0.0f},
                               {"nan", 0.0f}, {"0x10", 0.0f}, {"1.5x", 0.0f}, {"1e999", 0.0f}})
        EXPECT_FLOAT_EQ(StrToFloatOrZero(text), value) << '"' << text << '"';
}

TEST(CoinValue, ConvertsToGoldPieces) {
    struct Case {
        const char* text;
        float gold;
    };
    // Silver counts a tenth, copper a hundredth and platinum ten gold, in any letter case. A
    // missing or unknown unit counts as gold, so "4 beads" is 4.
    for (auto [text, gold] : {Case{"12 sp", 1.2f}, {"3pp", 30.0f}, {"7", 7.0f}, {"5 gp", 5.0f}, {"250 cp", 2.5f},
                              {"2.5 PP", 25.0f}, {"4 beads", 4.0f}, {"abc", 0.0f}, {"", 0.0f}})
        EXPECT_FLOAT_EQ(CoinValue(text), gold) << '"' << text << '"';
}

TEST(FileNameOf, TakesThePartAfterTheLastBackslash) {
    // Without a backslash the answer is empty, not the whole text, and a forward slash does not
    // count as a separator.
    EXPECT_EQ(FileNameOf("Models\\Terrain\\Terrain_Main.cgm"), "Terrain_Main.cgm");
    EXPECT_EQ(FileNameOf("Models\\"), "");
    EXPECT_EQ(FileNameOf("Human.cgm"), "");
    EXPECT_EQ(FileNameOf("a/b.cgm"), "");
}

}  // namespace
}  // namespace zarvo
