/*
 * Converts between angles in degrees and turn matrices, in double. ElementTurn multiplies three
 * axis turns into one matrix; TurnAngles reads angles back from the matrix entries and picks the
 * set closest to given angles, rounding to float only at the end.
 */
#include "engine/element_turn.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace vn3d {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// The angle plus the whole turns that bring it nearest to near.
double Nearest(double degrees, double near) { return degrees + 360 * std::round((near - degrees) / 360); }

}  // namespace

TPlannedVector TTurnMatrix::Times(const TVector3& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// The product applies b to a point first, then this turn.
TTurnMatrix TTurnMatrix::Times(const TTurnMatrix& b) const {
    TTurnMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    return r;
}

// For a pure turn this is also its inverse, which TurnAngles uses to strip turns off.
TTurnMatrix TTurnMatrix::Transposed() const {
    TTurnMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    return r;
}

TTurnMatrix AxisTurn(int a, double degrees) {
    const double c = std::cos(degrees * kRadiansPerDegree), s = std::sin(degrees * kRadiansPerDegree);
    // The two axes after a, going round: for a = 2 they are x and y, and 90 degrees takes (1,0,0)
    // to (0,1,0). Row and column a stay as in the identity.
    const int i = (a + 1) % 3, j = (a + 2) % 3;
    TTurnMatrix r;
    r.m[i][i] = c;
    r.m[i][j] = -s;
    r.m[j][i] = s;
    r.m[j][j] = c;
    return r;
}

TTurnMatrix ElementTurn(const TVector3& degrees) {
    // The rightmost factor acts first, hence x stands last.
    return AxisTurn(2, degrees.z).Times(AxisTurn(1, degrees.y)).Times(AxisTurn(0, degrees.x));
}

TVector3 TurnAngles(const TTurnMatrix& m, const TVector3& near) {
    const double toDegrees = 1 / kRadiansPerDegree;
    const double cosY = std::hypot(m.m[0][0], m.m[1][0]);
    const double y = std::atan2(-m.m[2][0], cosY) * toDegrees;
    std::vector<std::array<double, 3>> candidates;
    // Nearer a quarter turn about y, the entries that give x and z are almost zero and their
    // angles would be noise.
    if (cosY > 1e-9) {
        const double x = std::atan2(m.m[2][1], m.m[2][2]) * toDegrees;
        const double z = std::atan2(m.m[1][0], m.m[0][0]) * toDegrees;
        // Both sets make the same turn. For (180, 10, 180) with near (0, 170, 0), the second
        // becomes (360, 170, 360), then (0, 170, 0), and wins.
        candidates = {{x, y, z}, {x + 180, 180 - y, z + 180}};
    } else {
        // The matrix is z times y times x, so removing x and then y from the right leaves the turn
        // about z.
        const TTurnMatrix rest = m.Times(AxisTurn(0, near.x).Transposed()).Times(AxisTurn(1, y).Transposed());
        candidates = {{near.x, y, std::atan2(rest.m[1][0], rest.m[0][0]) * toDegrees}};
    }
    TVector3 best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::array<double, 3>& c : candidates) {
        const double a[3] = {Nearest(c[0], near.x), Nearest(c[1], near.y), Nearest(c[2], near.z)};
        const double distance = (a[0] - near.x) * (a[0] - near.x) + (a[1] - near.y) * (a[1] - near.y) +
                                (a[2] - near.z) * (a[2] - near.z);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = ClampToFloat(TPlannedVector{a[0], a[1], a[2]});
        }
    }
    return best;
}

}  // namespace vn3d
