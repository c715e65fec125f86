/*
 * Checks the angle tables, vector arithmetic and rotation matrices against values worked out by
 * hand or recomputed with the standard library. The tests share a fixture that builds the sine and
 * cosine tables before each of them, so none depends on another having run. Composed places are
 * judged mainly by where they put points, because different angle triples can describe the same
 * turn.
 */
#include "engine/vector_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/tests/model_test_support.h"

namespace vn3d {
namespace {

class VectorMath : public ::testing::Test {
protected:
    void SetUp() override { BuildSinCosTables(); }
};

TEST_F(VectorMath, SinCosReduceAnglesIntoTheTable) {
    struct Case {
        std::int32_t degrees;
        int tableEntry;
    };
    // Positive angles land on entries 1 to 360, so 720 gives 719 % 360 + 1 = 360 and 721 gives 1.
    // Zero and negative angles land on 0 to 359, so -1 gives 359 and -360 gives 0.
    for (auto [degrees, entry] : {Case{-90, 270}, {450, 90}, {360, 360}, {720, 360}, {721, 1}, {-360, 0},
                                  {-1, 359}, {0, 0}, {INT_MAX, (INT_MAX - 1) % 360 + 1}, {INT_MIN, 360 + INT_MIN % 360}}) {
        // Exact equality tells entry 360 from entry 0: in double, the sine of 2 pi comes out as a
        // tiny nonzero number, not 0.
        double a = entry * std::numbers::pi / 180.0;
        EXPECT_EQ(SinDeg(degrees), static_cast<float>(std::sin(a))) << degrees;
        EXPECT_EQ(CosDeg(degrees), static_cast<float>(std::cos(a))) << degrees;
    }
    EXPECT_FLOAT_EQ(SinDeg(-90), -1);
    EXPECT_FLOAT_EQ(SinDeg(450), 1);
    EXPECT_EQ(CosDeg(360), 1);
}

TEST_F(VectorMath, MakeVertexNormalDividesBySquaredLength) {
    testing::ExpectNear(MakeVertexNormal({2, 0, 0}), {0.5f, 0, 0});
    testing::ExpectNear(MakeVertexNormal({0, 0, 0}), {0, 0, 0});
    testing::ExpectNear(MakeVertexNormal({0, 3, 4}), {0, 3.0f / 25, 4.0f / 25});
    // Near the origin the quotient stops at the float range.
    constexpr float kMax = std::numeric_limits<float>::max();
    // The squared length is so small that dividing by it passes the largest float. The result
    // keeps each component's sign, and a zero component stays zero instead of turning into NaN.
    const TVector3 tiny = MakeVertexNormal({1e-45f, -1e-45f, 0});
    EXPECT_EQ(tiny.x, kMax);
    EXPECT_EQ(tiny.y, -kMax);
    EXPECT_EQ(tiny.z, 0);
}

TEST_F(VectorMath, DistanceToLine) {
    // The point lies beyond the second end, so a distance of 0 shows that the line runs on past
    // both given points.
    EXPECT_FLOAT_EQ(DistanceToLine({2, 2, 2}, {0, 0, 0}, {1, 1, 1}), 0);
    EXPECT_FLOAT_EQ(DistanceToLine({0, 3, 0}, {0, 0, 0}, {5, 0, 0}), 3);
    // Two equal points give no direction; the answer is then 0, although the point is about 2.45
    // away from them.
    EXPECT_FLOAT_EQ(DistanceToLine({0, 3, 0}, {1, 1, 1}, {1, 1, 1}), 0);
}

TEST_F(VectorMath, VectorOperations) {
    testing::ExpectNear(CrossProduct({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    EXPECT_FLOAT_EQ(VectorLength({3, 4, 12}), 13);
    testing::ExpectNear(Normalize({0, 0, -5}), {0, 0, -1});
    testing::ExpectNear(Normalize({0, 0, 0}), {0, 0, 0});
    testing::ExpectNear(ScaleVector({1, -2, 3}, 2), {2, -4, 6});
    testing::ExpectNear(SubtractVectors({1, 2, 3}, {3, 2, 1}), {-2, 0, 2});
    testing::ExpectNear(VectorAdd({1, 2, 3}, {3, 2, 1}), {4, 4, 4});
}

TEST_F(VectorMath, RotationsFollowGlRotateConventions) {
    const float quarter = static_cast<float>(std::numbers::pi / 2);
    TVector3 p{1, 0, 0};
    TransformPoint(RotationZ(quarter), p);
    testing::ExpectNear(p, {0, 1, 0});
    p = {0, 1, 0};
    TransformPoint(RotationX(quarter), p);
    testing::ExpectNear(p, {0, 0, 1});
    p = {0, 0, 1};
    TransformPoint(RotationY(quarter), p);
    testing::ExpectNear(p, {1, 0, 0});

    // Rz x Ry x Rx turns about x first.
    TMatrix3 m = MultiplyMatrix3(MultiplyMatrix3(RotationZ(quarter), RotationY(quarter)), RotationX(quarter));
    // The turn about x takes this point to (0, 0, 1), y takes it to (1, 0, 0) and z back to (0, 1,
    // 0). The opposite order would end at (0, -1, 0), so the check does depend on the order.
    TVector3 a{0, 1, 0};
    TransformPoint(m, a);
    TVector3 b{0, 1, 0};
    TransformPoint(RotationX(quarter), b);
    TransformPoint(RotationY(quarter), b);
    TransformPoint(RotationZ(quarter), b);
    testing::ExpectNear(a, b);
}

// A point where a place puts it: moved, then turned about z, y and x.
TVector3 Placed(const TPlace& place, TVector3 p) {
    constexpr float k = std::numbers::pi_v<float> / 180;
    const TMatrix3 turn = MultiplyMatrix3(MultiplyMatrix3(RotationZ(place.Rotation.z * k), RotationY(place.Rotation.y * k)),
                                          RotationX(place.Rotation.x * k));
    TransformPoint(turn, p);
    // Position is added after the turn, so the place's own rotation does not swing it around.
    return VectorAdd(p, place.Position);
}

TEST_F(VectorMath, ComposedPlacesPutPointsWhereTheParentAndTheChildDo) {
    struct Case {
        TPlace parent, child;
        TVector3 nearTurn, turn;
    };
    const Case cases[] = {
        // Turns about one axis add up, taken near the sum asked for.
        {{{1, 2, 3}, {0, 0, 170}}, {{0.5f, 0, 0}, {0, 0, 20}}, {0, 0, 190}, {0, 0, 190}},
        {{{1, 2, 3}, {0, 0, 170}}, {{0.5f, 0, 0}, {0, 0, 20}}, {0, 0, -170}, {0, 0, -170}},
        // No turn on one side keeps the other's angles as they are.
        {{{1, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {400, -7, 1}}, {}, {400, -7, 1}},
        {{{1, 0, 0}, {10, 20, 30}}, {{0, 1, 0}, {0, 0, 0}}, {}, {10, 20, 30}},
        // Turns about several axes; y at a quarter turn, where only x - z
        // or x + z is settled.
        {{{0.25f, 1.5f, -0.5f}, {0, 30, 0}}, {{0.5f, 0.25f, 0}, {40, -20, 75}}, {40, 10, 75}, {}},
        {{{0, 0, 0}, {0, 60, 0}}, {{1, 0, 0}, {25, 30, 0}}, {25, 90, 0}, {25, 90, 0}},
        {{{0, 0, 0}, {0, -60, 0}}, {{1, 0, 0}, {10, -30, 0}}, {10, -90, 0}, {10, -90, 0}},
    };
    for (const Case& c : cases) {
        const TPlace both = ComposePlaces(c.parent, c.child, c.nearTurn);
        for (const TVector3& p : {TVector3{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2, 0.7f}})
            testing::ExpectNear(Placed(both, p), Placed(c.parent, Placed(c.child, p)), 2e-5f);
        // An all-zero turn in the table means the angles are not compared, only the points.
        if (VectorLength(c.turn) > 0) testing::ExpectNear(both.Rotation, c.turn, 1e-4f);
    }
}

}  // namespace
}  // namespace vn3d
