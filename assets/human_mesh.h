#pragma once
// Curved surfaces for the human models, beside the mesh builder's solids: a
// grid of points (rows by columns) whose normals come from the surface
// itself, lofts of elliptic rings (torsos, heads, limbs, skirts), and the
// placing of a part's texture coordinates into a rectangle of a shared
// texture.

#include <cstddef>
#include <functional>
#include <vector>

#include "assets/mesh_builder.h"

namespace zarvo::assets {

// A rectangle of a texture in texture coordinates (v = 0 is the bottom row
// of the picture).
struct TAtlasRect {
    float U0 = 0, V0 = 0, U1 = 1, V1 = 1;
};

// A rectangle of a size x size picture given in pixels from its top left
// corner, shrunk by a margin so that neighbouring parts do not bleed into
// each other.
TAtlasRect PixelRect(int size, int x, int y, int width, int height, float margin = 1.5f);

// Moves the texture coordinates of the vertices from index first on, which
// lie in [0, 1], into the rectangle.
void MapIntoRect(TMeshBuilder& mesh, std::size_t first, const TAtlasRect& rect);

// A surface of rows x columns points. point(row, column) gives each point;
// inside(row) a point on the inner side of that row (normals point away
// from it); u and v of a point are column / (columns - 1) and the row's
// v. When wrap is set the last column repeats the first (a closed ring) and
// normals run smoothly across the seam. Triangles of no area (at poles and
// pinched edges) are left out.
struct TSurfaceGrid {
    int Rows = 0;
    int Columns = 0;
    bool Wrap = true;
    std::function<TVector3(int row, int column)> Point;
    std::function<TVector3(int row)> Inside;
    std::vector<float> V;
};
void AddSurface(TMeshBuilder& mesh, const TSurfaceGrid& grid);

// One ring of a loft: the points Centre + AxisA * RadiusA * sin(t) +
// AxisB * RadiusB * cos(t) for t around the full turn, starting (u = 0) on
// AxisB. A radius of 0 closes the loft there. V is the ring's texture v.
struct TLoftRing {
    TVector3 Centre;
    float RadiusA = 0;
    float RadiusB = 0;
    float V = 0;
    TVector3 AxisA{1, 0, 0};
    TVector3 AxisB{0, 0, 1};
};
// Reshapes a loft's point before normals are made: (ring, angle in radians,
// point) -> new point.
using TLoftShape = std::function<TVector3(int ring, float angle, const TVector3& point)>;
void AddLoft(TMeshBuilder& mesh, const std::vector<TLoftRing>& rings, int segments, const TLoftShape& shape = {});

// A ring of a limb's profile: at t (0 at the start joint, 1 at the end
// joint, beyond either for the rounded ends) with its two radii.
struct TLimbSection {
    float T;
    float RadiusA;
    float RadiusB;
};
// Rings along the line from a to b, their sections across it: AxisB is the
// reference direction made square to the line, AxisA completes the pair.
// V runs from 0 at the first section to 1 at the last.
std::vector<TLoftRing> LimbRings(const TVector3& a, const TVector3& b, const std::vector<TLimbSection>& sections,
                                 const TVector3& reference);

// Vector helpers the engine's vector code does not have.
TVector3 Lerp(const TVector3& a, const TVector3& b, float t);
float Dot(const TVector3& a, const TVector3& b);

// A bell of height 1 at centre, falling to 1/e at centre +- width.
float Bump(float x, float centre, float width);
// 0 at edge0, 1 at edge1, eased in between (either edge may be the larger).
float Smooth(float edge0, float edge1, float x);

}  // namespace zarvo::assets
