#pragma once
// The volume that the current OpenGL projection and model-view matrices
// show, as six planes in the model-view's own coordinates (world
// coordinates while the model-view is a camera's view). Drawing asks it
// whether a box or a sphere can reach the view at all and skips what
// cannot: nothing outside the volume can put a pixel on the screen or a
// hit into a selection buffer, so skipping it changes neither.
//
// Made on the thread whose GL context is current; the answers need no GL.
//
// Defined in vn3d_engine_gl.

#include <array>

#include "engine/vector_math.h"

namespace vn3d {

class TViewVolume {
public:
    // A volume that holds everything (nothing is skipped).
    TViewVolume() = default;
    // The volume of the current projection and model-view matrices.
    static TViewVolume Current();
    // The volume of a projection and a model-view matrix (column-major, as
    // GL keeps them).
    static TViewVolume FromMatrices(const float* projection, const float* modelView);

    // Whether the axis-aligned box from min to max lies wholly outside.
    bool BoxOutside(const TVector3& min, const TVector3& max) const;
    // Whether it lies wholly inside (always, for a volume that holds
    // everything).
    bool BoxInside(const TVector3& min, const TVector3& max) const;
    // Whether the sphere lies wholly outside.
    bool SphereOutside(const TVector3& centre, float radius) const;

private:
    // a, b, c, d with (a, b, c) of length 1: a point p is inside a plane
    // when a px + b py + c pz + d >= 0. Unused planes are all 0.
    std::array<std::array<double, 4>, 6> planes_{};
    bool culls_ = false;
};

}  // namespace vn3d
