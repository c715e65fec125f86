#pragma once
// Turns in double: an element's turn as drawing composes it (about x, then
// y, then z, as glRotatef applies them) as a matrix, and back from a matrix
// to the angles nearest a given set, so that motion between keys keeps its
// way round.

#include "engine/model_range.h"
#include "engine/vector_math.h"

namespace vn3d {

// A turn in double, row-major: a point p goes to m x p.
struct TTurnMatrix {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    TPlannedVector Times(const TVector3& v) const;
    TTurnMatrix Times(const TTurnMatrix& b) const;
    TTurnMatrix Transposed() const;
};

// A turn by the angle (degrees) about axis a (0 x, 1 y, 2 z), as glRotatef
// turns.
TTurnMatrix AxisTurn(int a, double degrees);
// An element's turn, as drawing composes it: about x first, then y, then z.
TTurnMatrix ElementTurn(const TVector3& degrees);
// Angles about z, y and x that make the turn (ElementTurn of them is m):
// of the two families of angles that do, and their whole turns, those
// nearest near. Where the turn about y is a quarter turn, only the
// difference of the other two counts: the turn about x stays near's.
TVector3 TurnAngles(const TTurnMatrix& m, const TVector3& near);

}  // namespace vn3d
