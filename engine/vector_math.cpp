/*
 * Looks up whole-degree sines and cosines, builds and applies 3 x 3 rotation matrices, and does
 * the vector arithmetic around them. SinDeg and CosDeg read two shared tables that
 * BuildSinCosTables must have filled, while the matrix builders take radians and call the maths
 * library directly. Vector and matrix operations widen floats to double and round once on storing,
 * so chained calls round at each step. ComposePlaces goes through ElementTurn and TurnAngles
 * instead of TMatrix3.
 */
#include "engine/vector_math.h"

#include <cmath>
#include <numbers>

#include "engine/element_turn.h"
#include "engine/model_range.h"

namespace vn3d {

namespace {

// Entry 360 has its own slot because ReduceDegrees can return 360 as well as 0.
std::array<float, 361> sinTable{};
std::array<float, 361> cosTable{};

// Brings an angle into 0..360 the way repeated adding or subtracting of 360
// would (360 stays 360, 720 becomes 360, -360 becomes 0), in constant time.
int ReduceDegrees(std::int32_t degrees) {
    // The remainder keeps the sign of the dividend: -390 gives -30, then 330.
    if (degrees < 0) {
        int r = degrees % 360;
        return r < 0 ? r + 360 : r;
    }
    // Shifting by one makes the result run 1..360 instead of 0..359: 361 gives 1, and 720 gives
    // 719 % 360 + 1 = 360.
    if (degrees > 360) return (degrees - 1) % 360 + 1;
    return degrees;
}

}  // namespace

// The tables are plain globals without a lock, so filling must finish before another thread reads
// them.
void BuildSinCosTables() {
    for (int i = 0; i <= 360; ++i) {
        double a = i * std::numbers::pi / 180.0;
        sinTable[i] = static_cast<float>(std::sin(a));
        cosTable[i] = static_cast<float>(std::cos(a));
    }
}

float SinDeg(std::int32_t degrees) { return sinTable[ReduceDegrees(degrees)]; }
float CosDeg(std::int32_t degrees) { return cosTable[ReduceDegrees(degrees)]; }

TMatrix3 RotationX(float radians) {
    float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    return {{1, 0, 0, 0, c, -s, 0, s, c}};
}

TMatrix3 RotationY(float radians) {
    float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    return {{c, 0, s, 0, 1, 0, -s, 0, c}};
}

TMatrix3 RotationZ(float radians) {
    float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    return {{c, -s, 0, s, c, 0, 0, 0, 1}};
}

// Applied to a point, the product turns it by b first and then by a.
TMatrix3 MultiplyMatrix3(const TMatrix3& a, const TMatrix3& b) {
    TMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += static_cast<double>(a.m[i * 3 + k]) * b.m[k * 3 + j];
            r.m[i * 3 + j] = static_cast<float>(sum);
        }
    return r;
}

void TransformPoint(const TMatrix3& m, float& x, float& y, float& z) {
    // The inputs are copied first because x and y are overwritten while later rows still need
    // them.
    double px = x, py = y, pz = z;
    x = static_cast<float>(m.m[0] * px + m.m[1] * py + m.m[2] * pz);
    y = static_cast<float>(m.m[3] * px + m.m[4] * py + m.m[5] * pz);
    z = static_cast<float>(m.m[6] * px + m.m[7] * py + m.m[8] * pz);
}

void TransformPoint(const TMatrix3& m, TVector3& v) { TransformPoint(m, v.x, v.y, v.z); }

TVector3 CrossProduct(const TVector3& a, const TVector3& b) {
    double ax = a.x, ay = a.y, az = a.z;
    return {static_cast<float>(ay * b.z - az * b.y), static_cast<float>(az * b.x - ax * b.z),
            static_cast<float>(ax * b.y - ay * b.x)};
}

float VectorLength(const TVector3& v) {
    double x = v.x, y = v.y, z = v.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

TVector3 Normalize(const TVector3& v) {
    double x = v.x, y = v.y, z = v.z;
    double len = std::sqrt(x * x + y * y + z * z);
    // Squares of even the smallest floats stay above zero in double, so only a true zero vector
    // stops here.
    if (len == 0) return v;
    return {static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len)};
}

TVector3 ScaleVector(const TVector3& v, float s) {
    return {static_cast<float>(static_cast<double>(v.x) * s), static_cast<float>(static_cast<double>(v.y) * s),
            static_cast<float>(static_cast<double>(v.z) * s)};
}

TVector3 SubtractVectors(const TVector3& a, const TVector3& b) {
    return {static_cast<float>(static_cast<double>(a.x) - b.x), static_cast<float>(static_cast<double>(a.y) - b.y),
            static_cast<float>(static_cast<double>(a.z) - b.z)};
}

TVector3 VectorAdd(const TVector3& a, const TVector3& b) {
    return {static_cast<float>(static_cast<double>(a.x) + b.x), static_cast<float>(static_cast<double>(a.y) + b.y),
            static_cast<float>(static_cast<double>(a.z) + b.z)};
}

// The cross product's length is twice the area of triangle p, a, b, so dividing by the base leaves
// the height. For a = (0,0,0), b = (2,0,0), p = (1,3,0) that is 6 / 2 = 3.
float DistanceToLine(const TVector3& p, const TVector3& a, const TVector3& b) {
    float base = VectorLength(SubtractVectors(a, b));
    if (base == 0) return 0;
    TVector3 c = CrossProduct(SubtractVectors(p, a), SubtractVectors(p, b));
    return static_cast<float>(static_cast<double>(VectorLength(c)) / base);
}

TVector3 MakeVertexNormal(const TVector3& v) {
    double x = v.x, y = v.y, z = v.z;
    double sq = x * x + y * y + z * z;
    if (sq == 0) sq = 1;
    // Near the origin the quotient passes the float range: it stops at its
    // edge, so a finite position always gives a finite normal.
    return {ClampToFloat(x / sq), ClampToFloat(y / sq), ClampToFloat(z / sq)};
}

namespace {

// Compares exactly, so a rotation of 360 still counts as a turn.
bool NoTurn(const TVector3& degrees) { return degrees.x == 0 && degrees.y == 0 && degrees.z == 0; }

}  // namespace

// The child's position is turned by the parent's rotation before the parent's position is added.
// nearTurn matters only when both sides turn; otherwise one side's angles are copied, avoiding a
// trip through a matrix that could return different angles for the same turn.
TPlace ComposePlaces(const TPlace& parent, const TPlace& child, const TVector3& nearTurn) {
    const TTurnMatrix turn = ElementTurn(parent.Rotation);
    TPlace out;
    out.Position = ClampToFloat(Planned(parent.Position) + turn.Times(child.Position));
    if (NoTurn(parent.Rotation))
        out.Rotation = child.Rotation;
    else if (NoTurn(child.Rotation))
        out.Rotation = parent.Rotation;
    else
        out.Rotation = TurnAngles(turn.Times(ElementTurn(child.Rotation)), nearTurn);
    return out;
}

}  // namespace vn3d
