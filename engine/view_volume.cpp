#include "engine/view_volume.h"

#include <GL/gl.h>

#include <cmath>

namespace vn3d {

namespace {

// How far outside a plane something must lie to be skipped (world units), so
// that rounding in the tests never skips what GL would still draw.
constexpr double kSlack = 1e-3;

}  // namespace

TViewVolume TViewVolume::Current() {
    float projection[16];
    float modelView[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    return FromMatrices(projection, modelView);
}

TViewVolume TViewVolume::FromMatrices(const float* projection, const float* modelView) {
    // The clip matrix P x M; row r of it is clip[c * 4 + r] over the columns.
    double clip[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(projection[k * 4 + r]) * modelView[c * 4 + k];
            clip[c * 4 + r] = sum;
        }
    auto row = [&](int r, int column) { return clip[column * 4 + r]; };
    TViewVolume v;
    // -w <= x, y, z <= w: the row of w plus or minus the rows of x, y, z.
    int p = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0}) {
            std::array<double, 4> plane;
            for (int column = 0; column < 4; ++column) plane[column] = row(3, column) + sign * row(axis, column);
            const double length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            if (!(length > 0) || !std::isfinite(length)) {
                v.planes_[p++] = {0, 0, 0, 0};
                continue;
            }
            for (double& value : plane) value /= length;
            v.planes_[p++] = plane;
        }
    v.culls_ = true;
    return v;
}

bool TViewVolume::BoxOutside(const TVector3& min, const TVector3& max) const {
    if (!culls_) return false;
    for (const auto& q : planes_) {
        // The corner farthest along the plane's normal.
        const double x = q[0] >= 0 ? max.x : min.x;
        const double y = q[1] >= 0 ? max.y : min.y;
        const double z = q[2] >= 0 ? max.z : min.z;
        if (q[0] * x + q[1] * y + q[2] * z + q[3] < -kSlack) return true;
    }
    return false;
}

bool TViewVolume::BoxInside(const TVector3& min, const TVector3& max) const {
    if (!culls_) return true;
    for (const auto& q : planes_) {
        // The corner nearest to the outside of the plane.
        const double x = q[0] >= 0 ? min.x : max.x;
        const double y = q[1] >= 0 ? min.y : max.y;
        const double z = q[2] >= 0 ? min.z : max.z;
        if (q[0] * x + q[1] * y + q[2] * z + q[3] < kSlack) return false;
    }
    return true;
}

bool TViewVolume::SphereOutside(const TVector3& centre, float radius) const {
    if (!culls_) return false;
    for (const auto& q : planes_)
        if (q[0] * centre.x + q[1] * centre.y + q[2] * centre.z + q[3] < -static_cast<double>(radius) - kSlack)
            return true;
    return false;
}

}  // namespace vn3d
