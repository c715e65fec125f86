/*
 * Turns rows and columns of points into lit, textured triangles. LimbRings lays rings along a
 * line, AddLoft sweeps rings into a closed grid, and AddSurface samples a grid, works out its
 * normals and appends vertices and then triangles to the mesh. Texture coordinates leave here
 * spanning the whole picture, so a caller sharing a texture notes the vertex count before adding a
 * part and passes it to MapIntoRect afterwards.
 */
#include "assets/human_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/vector_math.h"

namespace zarvo::assets {

using vn3d::CrossProduct;
using vn3d::Normalize;
using vn3d::ScaleVector;
using vn3d::SubtractVectors;
using vn3d::VectorAdd;
using vn3d::VectorLength;

// t is not clamped, so values outside 0 to 1 run on past a or b; LimbRings needs this for rounded
// ends.
TVector3 Lerp(const TVector3& a, const TVector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float Bump(float x, float centre, float width) {
    const float d = (x - centre) / width;
    return std::exp(-d * d);
}

// A larger edge0 works because both differences change sign: Smooth(1, 0, 0.25) has t = 0.75 and
// gives about 0.84. The edges must differ, or the division is by zero.
float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The v axis is flipped here: with size 256, y 0, height 64 and margin 1.5, V0 is 193.5 / 256 and
// V1 is 254.5 / 256.
TAtlasRect PixelRect(int size, int x, int y, int width, int height, float margin) {
    const float s = static_cast<float>(size);
    // Picture rows run top-down, texture v bottom-up.
    return {(static_cast<float>(x) + margin) / s, (s - static_cast<float>(y + height) + margin) / s,
            (static_cast<float>(x + width) - margin) / s, (s - static_cast<float>(y) - margin) / s};
}

// Reaches to the end of the mesh, so call it before adding the next part, and once per part: a
// second call would squeeze the coordinates again.
void MapIntoRect(TMeshBuilder& mesh, std::size_t first, const TAtlasRect& rect) {
    for (std::size_t i = first; i < mesh.Vertices.size(); ++i) {
        vn3d::TVector3& uv = mesh.Vertices[i].TexCoord;
        uv.x = rect.U0 + (rect.U1 - rect.U0) * std::clamp(uv.x, 0.0f, 1.0f);
        uv.y = rect.V0 + (rect.V1 - rect.V0) * std::clamp(uv.y, 0.0f, 1.0f);
    }
}

void AddSurface(TMeshBuilder& mesh, const TSurfaceGrid& grid) {
    const int rows = grid.Rows, columns = grid.Columns;
    // Both counts less one are divisors further down, so a smaller grid adds nothing.
    if (rows < 2 || columns < 2 || !grid.Point) return;
    std::vector<TVector3> points(static_cast<std::size_t>(rows * columns));
    auto at = [&](int r, int c) -> TVector3& { return points[static_cast<std::size_t>(r * columns + c)]; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) at(r, c) = grid.Point(r, c);

    // This point decides which way a row's normals face, so it must lie inside the surface;
    // without Inside the row's average stands in.
    auto inside = [&](int r) {
        if (grid.Inside) return grid.Inside(r);
        TVector3 sum;
        for (int c = 0; c < columns; ++c) sum = VectorAdd(sum, at(r, c));
        return ScaleVector(sum, 1.0f / static_cast<float>(columns));
    };

    // The mesh may already hold other parts, so triangle indices start from here.
    const std::int32_t first = static_cast<std::int32_t>(mesh.Vertices.size());
    // In a closed ring the last column repeats the first, so its neighbours
    // across the seam are columns 1 and columns - 2.
    const int ring = columns - 1;
    for (int r = 0; r < rows; ++r) {
        const TVector3 centre = inside(r);
        for (int c = 0; c < columns; ++c) {
            const TVector3& p = at(r, c);
            TVector3 across;
            if (grid.Wrap) {
                // With 33 columns, columns 0 and 32 both use neighbours 31 and 1, so the two
                // copies of the seam get equal normals and no crease shows.
                const int before = (c == 0 ? ring : c) - 1;
                const int after = (c == ring ? 0 : c) + 1;
                across = SubtractVectors(at(r, after), at(r, before));
            } else {
                across = SubtractVectors(at(r, std::min(c + 1, ring)), at(r, std::max(c - 1, 0)));
            }
            const TVector3 along = SubtractVectors(at(std::min(r + 1, rows - 1), c), at(std::max(r - 1, 0), c));
            TVector3 normal = CrossProduct(along, across);
            const TVector3 outward = SubtractVectors(p, centre);
            if (VectorLength(normal) < 1e-12f || VectorLength(across) < 1e-9f) {
                // A pole or a pinched edge: the direction away from the
                // neighbouring row's middle.
                const int neighbour = r == 0 ? 1 : (r == rows - 1 ? rows - 2 : r);
                // The row's own centre can coincide with a pole, which would leave no direction;
                // the next row's middle gives one pointing out along the axis.
                normal = SubtractVectors(p, inside(neighbour));
                if (VectorLength(normal) < 1e-12f) normal = outward;
            } else if (Dot(normal, outward) < 0) {
                normal = ScaleVector(normal, -1.0f);
            }
            const float v = r < static_cast<int>(grid.V.size()) ? grid.V[static_cast<std::size_t>(r)]
                                                                : static_cast<float>(r) / static_cast<float>(rows - 1);
            mesh.AddVertex(p, normal, static_cast<float>(c) / static_cast<float>(columns - 1), v);
        }
    }

    auto index = [&](int r, int c) { return first + r * columns + c; };
    // Reads the normals back from the mesh, so every vertex must be added before the first call.
    auto triangle = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        const auto& va = mesh.Vertices[static_cast<std::size_t>(a)];
        const auto& vb = mesh.Vertices[static_cast<std::size_t>(b)];
        const auto& vc = mesh.Vertices[static_cast<std::size_t>(c)];
        const TVector3 n = CrossProduct(SubtractVectors(vb.Position, va.Position), SubtractVectors(vc.Position, va.Position));
        if (VectorLength(n) < 1e-14f) return;
        // Counter-clockwise seen from the side the normals point to.
        const TVector3 facing = VectorAdd(VectorAdd(va.Normal, vb.Normal), vc.Normal);
        if (Dot(n, facing) >= 0)
            mesh.AddTriangle(a, b, c);
        else
            mesh.AddTriangle(a, c, b);
    };
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            triangle(index(r, c), index(r, c + 1), index(r + 1, c + 1));
            triangle(index(r, c), index(r + 1, c + 1), index(r + 1, c));
        }
}

void AddLoft(TMeshBuilder& mesh, const std::vector<TLoftRing>& rings, int segments, const TLoftShape& shape) {
    if (rings.size() < 2 || segments < 3) return;
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    TSurfaceGrid grid;
    grid.Rows = static_cast<int>(rings.size());
    grid.Columns = segments + 1;
    grid.Wrap = true;
    for (const TLoftRing& ring : rings) grid.V.push_back(ring.V);
    grid.Point = [&](int r, int c) {
        const TLoftRing& ring = rings[static_cast<std::size_t>(r)];
        // The remainder brings the last column back to angle 0, so it matches the first exactly,
        // even after a shape that depends on the angle.
        const float angle = step * static_cast<float>(c % segments);
        const TVector3 p = VectorAdd(ring.Centre, VectorAdd(ScaleVector(ring.AxisA, ring.RadiusA * std::sin(angle)),
                                                            ScaleVector(ring.AxisB, ring.RadiusB * std::cos(angle))));
        return shape ? shape(r, angle, p) : p;
    };
    // The centre is taken before reshaping, so a shape must keep its points around it or normals
    // may turn inward.
    grid.Inside = [&](int r) { return rings[static_cast<std::size_t>(r)].Centre; };
    AddSurface(mesh, grid);
}

std::vector<TLoftRing> LimbRings(const TVector3& a, const TVector3& b, const std::vector<TLimbSection>& sections,
                                 const TVector3& reference) {
    const TVector3 direction = Normalize(SubtractVectors(b, a));
    // The reference must not be parallel to the line, or nothing is left to normalise. For a line
    // straight down and reference (0, 0, 1), AxisB stays (0, 0, 1) and AxisA becomes (1, 0, 0).
    const TVector3 axisB = Normalize(SubtractVectors(reference, ScaleVector(direction, Dot(direction, reference))));
    const TVector3 axisA = Normalize(CrossProduct(axisB, direction));
    std::vector<TLoftRing> rings;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const TLimbSection& s = sections[i];
        TLoftRing ring;
        ring.Centre = Lerp(a, b, s.T);
        ring.RadiusA = s.RadiusA;
        ring.RadiusB = s.RadiusB;
        ring.AxisA = axisA;
        ring.AxisB = axisB;
        // V follows the section's position in the list, not T: the third of seven gets 2 / 6
        // wherever it lies.
        ring.V = sections.size() > 1 ? static_cast<float>(i) / static_cast<float>(sections.size() - 1) : 0.0f;
        rings.push_back(ring);
    }
    return rings;
}

}  // namespace zarvo::assets
