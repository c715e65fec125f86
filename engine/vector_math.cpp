#include "engine/vector_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/model_range.h"

namespace vn3d {

namespace {

std::array<float, 361> sinTable{};
std::array<float, 361> cosTable{};

// Brings an angle into 0..360 the way repeated adding or subtracting of 360
// would (360 stays 360, 720 becomes 360, -360 becomes 0), in constant time.
int ReduceDegrees(std::int32_t degrees) {
    if (degrees < 0) {
        int r = degrees % 360;
        return r < 0 ? r + 360 : r;
    }
    if (degrees > 360) return (degrees - 1) % 360 + 1;
    return degrees;
}

}  // namespace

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

// A turn matrix in double, row-major.
using TTurnMatrix = std::array<double, 9>;

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

bool NoTurn(const TVector3& degrees) { return degrees.x == 0 && degrees.y == 0 && degrees.z == 0; }

// Rz(z) Ry(y) Rx(x), the order glRotatef applies them in drawing.
TTurnMatrix TurnMatrix(const TVector3& degrees) {
    const double a = degrees.z * kRadiansPerDegree, b = degrees.y * kRadiansPerDegree,
                 c = degrees.x * kRadiansPerDegree;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    return {ca * cb, ca * sb * sc - sa * cc, ca * sb * cc + sa * sc,
            sa * cb, sa * sb * sc + ca * cc, sa * sb * cc - ca * sc,
            -sb,     cb * sc,                cb * cc};
}

TTurnMatrix MultiplyTurns(const TTurnMatrix& a, const TTurnMatrix& b) {
    TTurnMatrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return out;
}

// The angle whole turns away from degrees that lies nearest to near.
double NearestWholeTurns(double degrees, double near) {
    return degrees + 360.0 * std::round((near - degrees) / 360.0);
}

// The angles (x, y, z in degrees) of the turn matrix nearest to nearTurn.
// A turn has two sets of angles (the second turns y to 180 - y and x and z
// by a half turn); at y = +-90 degrees only x -+ z is settled, and x keeps
// nearTurn's.
TVector3 TurnAngles(const TTurnMatrix& m, const TVector3& nearTurn) {
    const double sinY = std::clamp(-m[6], -1.0, 1.0);
    const double y = std::asin(sinY) / kRadiansPerDegree;
    std::array<std::array<double, 3>, 2> candidates;
    if (std::sqrt(m[7] * m[7] + m[8] * m[8]) > 1e-9) {
        const double x = std::atan2(m[7], m[8]) / kRadiansPerDegree;
        const double z = std::atan2(m[3], m[0]) / kRadiansPerDegree;
        candidates = {{{x, y, z}, {x + 180, 180 - y, z + 180}}};
    } else {
        const double x = nearTurn.x;
        const double xr = x * kRadiansPerDegree;
        // sin y = 1: m[1], m[2] are sin and cos of x - z; sin y = -1: minus
        // sin and cos of x + z.
        const double z = sinY > 0 ? xr - std::atan2(m[1], m[2]) : std::atan2(-m[1], -m[2]) - xr;
        candidates = {{{x, sinY > 0 ? 90.0 : -90.0, z / kRadiansPerDegree}}};
        candidates[1] = candidates[0];
    }
    const std::array<double, 3> near{nearTurn.x, nearTurn.y, nearTurn.z};
    std::array<double, 3> best{};
    double bestDistance = -1;
    for (std::array<double, 3>& c : candidates) {
        double distance = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            c[i] = NearestWholeTurns(c[i], near[i]);
            distance += std::fabs(c[i] - near[i]);
        }
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return {static_cast<float>(best[0]), static_cast<float>(best[1]), static_cast<float>(best[2])};
}

}  // namespace

TPlace ComposePlaces(const TPlace& parent, const TPlace& child, const TVector3& nearTurn) {
    const TTurnMatrix turn = TurnMatrix(parent.Rotation);
    const double p[3] = {child.Position.x, child.Position.y, child.Position.z};
    const double at[3] = {parent.Position.x, parent.Position.y, parent.Position.z};
    double moved[3];
    for (int i = 0; i < 3; ++i) moved[i] = at[i] + turn[3 * i] * p[0] + turn[3 * i + 1] * p[1] + turn[3 * i + 2] * p[2];
    TPlace out;
    out.Position = {static_cast<float>(moved[0]), static_cast<float>(moved[1]), static_cast<float>(moved[2])};
    if (NoTurn(parent.Rotation))
        out.Rotation = child.Rotation;
    else if (NoTurn(child.Rotation))
        out.Rotation = parent.Rotation;
    else
        out.Rotation = TurnAngles(MultiplyTurns(turn, TurnMatrix(child.Rotation)), nearTurn);
    return out;
}

}  // namespace vn3d
