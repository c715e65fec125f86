#pragma once
// Small numeric services of the engine: sine and cosine of whole degrees
// from tables, 3 x 3 rotation matrices and operations on TVector3.
//
// Values are stored as floats; intermediate results are computed in double
// and rounded to float when stored.

#include <array>
#include <cstdint>

namespace vn3d {

struct TVector3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

// Nine floats, row-major: m[0] m[1] m[2] is the first row.
struct TMatrix3 {
    std::array<float, 9> m{};
};

// Fills the two 361-entry tables (index = whole degrees 0..360). Called once
// by engine start-up; SinDeg and CosDeg answer 0 before that.
void BuildSinCosTables();

// Sine and cosine of whole degrees from the tables. The angle is brought
// into 0..360 first; 360 itself (and every positive multiple of it) uses
// entry 360, negative multiples entry 0.
float SinDeg(std::int32_t degrees);
float CosDeg(std::int32_t degrees);

// Rotation matrices for an angle in radians, with the conventions of
// glRotatef about the x, y and z axes.
TMatrix3 RotationX(float radians);
TMatrix3 RotationY(float radians);
TMatrix3 RotationZ(float radians);
// A x B.
TMatrix3 MultiplyMatrix3(const TMatrix3& a, const TMatrix3& b);
// (x, y, z) := M x (x, y, z), in place.
void TransformPoint(const TMatrix3& m, float& x, float& y, float& z);
void TransformPoint(const TMatrix3& m, TVector3& v);

TVector3 CrossProduct(const TVector3& a, const TVector3& b);
float VectorLength(const TVector3& v);
// v / |v|; a zero vector stays zero.
TVector3 Normalize(const TVector3& v);
TVector3 ScaleVector(const TVector3& v, float s);
TVector3 SubtractVectors(const TVector3& a, const TVector3& b);
TVector3 VectorAdd(const TVector3& a, const TVector3& b);
// Distance from p to the line through a and b; 0 when a = b.
float DistanceToLine(const TVector3& p, const TVector3& a, const TVector3& b);
// Each component divided by the squared length (by 1 when that is 0). This
// is not a normalisation: the result has length 1 / |v|. It gives the first
// normal of vertices made from positions.
TVector3 MakeVertexNormal(const TVector3& v);

// Where an element stands in its parent's space, as drawing applies it: a
// move to Position, then turns about z, y and x by Rotation (degrees).
struct TPlace {
    TVector3 Position;
    TVector3 Rotation;
};
// The place of a child (given in its parent's space) in the space the
// parent stands in: the parent's transform followed by the child's. The
// angles are those of the three angles that give the turn (computed in
// double) nearest to nearTurn, each taken whole turns from it; with no turn
// on either side the other's angles are kept exactly.
TPlace ComposePlaces(const TPlace& parent, const TPlace& child, const TVector3& nearTurn);

}  // namespace vn3d
