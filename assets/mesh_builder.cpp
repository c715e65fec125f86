/*
 * Gathers vertices and triangles in two growing lists and copies them into a model element at the
 * end. The solids all go through AddVertex and AddTriangle, appending to whatever is already
 * there, so one builder can hold many parts. To change only the newest part, note Vertices.size()
 * and Faces.size() before adding it and pass them as first and firstFace: the editing methods work
 * from there to the end of the list. Displace leaves the normals as they were, so SmoothNormals
 * belongs after it when the lighting is to follow the new shape. Build comes last, since later
 * edits do not reach an element already made.
 */
#include "assets/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "engine/model_editing.h"

namespace zarvo::assets {

namespace {

// A vector of length zero has no direction, so it comes back as straight up instead of being
// divided by zero. Zero-area faces and normals that cancel out end up here.
TVector3 Normalised(const TVector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 0.0f) return {0, 1, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// Right-handed: x cross y gives z. The winding of every solid below relies on this sign, because
// counter-clockwise corners must give a normal toward the viewer.
TVector3 Cross(const TVector3& a, const TVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

TVector3 Minus(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVector3 Plus(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 Times(const TVector3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Vertices at exactly the same place share one key.
using TPlaceKey = std::tuple<float, float, float>;
// The comparison is exact, with no tolerance: two positions that differ by a rounding error are
// two places, while 0.0 and -0.0 count as equal.
TPlaceKey PlaceOf(const TVector3& p) { return {p.x, p.y, p.z}; }

// Turns about x, then y, then z, as the engine draws an element's rotation.
TVector3 Rotate(const TVector3& v, const TVector3& degrees) {
    const float k = std::numbers::pi_v<float> / 180.0f;
    TVector3 r = v;
    const float cx = std::cos(degrees.x * k), sx = std::sin(degrees.x * k);
    // Each step reads the result of the one before, so the order of the three turns matters. A
    // positive turn about y takes +z toward +x: (0, 0, 1) turned by 90 degrees becomes (1, 0, 0).
    r = {r.x, r.y * cx - r.z * sx, r.y * sx + r.z * cx};
    const float cy = std::cos(degrees.y * k), sy = std::sin(degrees.y * k);
    r = {r.x * cy + r.z * sy, r.y, -r.x * sy + r.z * cy};
    const float cz = std::cos(degrees.z * k), sz = std::sin(degrees.z * k);
    r = {r.x * cz - r.y * sz, r.x * sz + r.y * cz, r.z};
    return r;
}

}  // namespace

std::int32_t TMeshBuilder::AddVertex(const TVector3& position, const TVector3& normal, float u, float v) {
    vn3d::TVertexRecord vertex;
    vertex.Position = position;
    // BasePosition starts equal to Position, and every method here that moves a vertex sets both
    // again, so the two never part inside the builder.
    vertex.BasePosition = position;
    vertex.Normal = Normalised(normal);
    vertex.TexCoord = {u, v, 0};
    Vertices.push_back(vertex);
    return static_cast<std::int32_t>(Vertices.size() - 1);
}

// The indices are not checked; they must be ones that AddVertex returned or that were worked out
// from Vertices.size().
void TMeshBuilder::AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) {
    vn3d::TFaceRecord face;
    face.Index[0] = a;
    face.Index[1] = b;
    face.Index[2] = c;
    face.Extra = -1;
    Faces.push_back(face);
}

void TMeshBuilder::AddQuad(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

void TMeshBuilder::Quad(const TVector3& a, const TVector3& b, const TVector3& c, const TVector3& d, float uvScale) {
    // With a = (0, 0, 0), b = (1, 0, 0) and c = (1, 1, 0) this is (0, 0, 1), toward a viewer who
    // sees the corners run counter-clockwise. The corner d does not count, so it has to lie in the
    // plane of the other three.
    const TVector3 normal = Cross(Minus(b, a), Minus(c, a));
    // Each index is the one its own AddVertex returned, so the faces are right whatever order the
    // arguments are evaluated in.
    AddQuad(AddVertex(a, normal, 0, 0), AddVertex(b, normal, uvScale, 0), AddVertex(c, normal, uvScale, uvScale),
            AddVertex(d, normal, 0, uvScale));
}

// Each side gets four vertices of its own, 24 in all with 12 triangles, which keeps the edges
// hard. lo must be below hi on every axis: swapping a single axis would turn the windings, and the
// normals taken from them, inward.
void TMeshBuilder::Box(const TVector3& lo, const TVector3& hi, float uvScale) {
    // Front (+z), back, right (+x), left, top, bottom.
    Quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, uvScale);
    Quad({hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, uvScale);
    Quad({hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, uvScale);
    Quad({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, uvScale);
    Quad({lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, uvScale);
    Quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, uvScale);
}

void TMeshBuilder::Lathe(const TVector3& base, const std::vector<std::pair<float, float>>& profile, int segments) {
    // A surface needs two rows and a ring needs three sides; with less, nothing is added.
    if (profile.size() < 2 || segments < 3) return;
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    const std::int32_t first = static_cast<std::int32_t>(Vertices.size());
    const std::size_t rows = profile.size();
    for (std::size_t row = 0; row < rows; ++row) {
        // The profile's slope at this row tilts the normal up or down.
        const auto& below = profile[row == 0 ? 0 : row - 1];
        // The end rows have a neighbour on one side only and use themselves for the other, so the
        // slope there is that of the single adjoining piece.
        const auto& above = profile[row + 1 == rows ? row : row + 1];
        const float dr = above.first - below.first;
        const float dy = above.second - below.second;
        // The ring has segments + 1 vertices: the last lies where the first does but carries u = 1
        // instead of 0, so the texture does not run backwards across the final segment.
        for (int s = 0; s <= segments; ++s) {
            const float angle = step * static_cast<float>(s);
            const float cx = std::sin(angle), cz = std::cos(angle);
            const TVector3 position{base.x + cx * profile[row].first, base.y + profile[row].second,
                                    base.z + cz * profile[row].first};
            // This is the profile's direction (dr, dy) turned by a right angle to point outward. A
            // straight wall has dr = 0 and a level normal; a cone going from radius 1 to 0 over
            // height 1 has dr = -1 and dy = 1, so its normal leans up by 45 degrees. A profile
            // listed from top to bottom would make dy negative and point the normals inward.
            const TVector3 normal{cx * dy, -dr, cz * dy};
            AddVertex(position, normal, static_cast<float>(s) / static_cast<float>(segments),
                      static_cast<float>(row) / static_cast<float>(rows - 1));
        }
    }
    const std::int32_t stride = segments + 1;
    for (std::size_t row = 0; row + 1 < rows; ++row) {
        for (int s = 0; s < segments; ++s) {
            // Vertices lie row by row, stride apart. With 8 segments the stride is 9, so the first
            // quad joins first + 0, 1, 10 and 9.
            const std::int32_t a = first + static_cast<std::int32_t>(row) * stride + s;
            const std::int32_t b = a + 1;
            const std::int32_t c = b + stride;
            const std::int32_t d = a + stride;
            AddQuad(a, b, c, d);
        }
    }
}

void TMeshBuilder::Cylinder(const TVector3& base, float bottomRadius, float topRadius, float height, int segments,
                            bool capBottom, bool capTop) {
    Lathe(base, {{bottomRadius, 0.0f}, {topRadius, height}}, segments);
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    // A cap has its own centre and ring instead of sharing the wall's, because its normals point
    // straight up or down while the wall's point outward.
    auto cap = [&](float radius, float y, float ny) {
        // An end of radius 0 is already closed by the wall, as at the tip of a cone.
        if (radius <= 0.0f) return;
        const std::int32_t centre = AddVertex({base.x, base.y + y, base.z}, {0, ny, 0}, 0.5f, 0.5f);
        const std::int32_t ring = static_cast<std::int32_t>(Vertices.size());
        // No doubled vertex is needed here, unlike in Lathe: the texture is laid flat as a disc
        // around (0.5, 0.5), so the last triangle can wrap to the first ring vertex through the
        // modulo.
        for (int s = 0; s < segments; ++s) {
            const float angle = step * static_cast<float>(s);
            AddVertex({base.x + std::sin(angle) * radius, base.y + y, base.z + std::cos(angle) * radius}, {0, ny, 0},
                      0.5f + 0.5f * std::sin(angle), 0.5f + 0.5f * std::cos(angle));
        }
        for (int s = 0; s < segments; ++s) {
            const std::int32_t a = ring + s;
            const std::int32_t b = ring + (s + 1) % segments;
            // The ring runs from +z toward +x, which is counter-clockwise seen from above; the
            // bottom cap swaps two corners to face down.
            if (ny > 0) AddTriangle(centre, a, b);
            else AddTriangle(centre, b, a);
        }
    };
    if (capBottom) cap(bottomRadius, 0.0f, -1.0f);
    if (capTop) cap(topRadius, height, 1.0f);
}

void TMeshBuilder::Ellipsoid(const TVector3& centre, const TVector3& radii, int slices, int stacks) {
    if (slices < 3 || stacks < 2) return;
    const float pi = std::numbers::pi_v<float>;
    const std::int32_t first = static_cast<std::int32_t>(Vertices.size());
    for (int i = 0; i <= stacks; ++i) {
        const float phi = pi * static_cast<float>(i) / static_cast<float>(stacks);
        // phi runs from the bottom pole (y = -1) to the top one, so rows go upward as in Lathe and
        // the same quad order faces outward.
        const float y = -std::cos(phi), ring = std::sin(phi);
        for (int s = 0; s <= slices; ++s) {
            const float theta = 2.0f * pi * static_cast<float>(s) / static_cast<float>(slices);
            const TVector3 unit{ring * std::sin(theta), y, ring * std::cos(theta)};
            const TVector3 position{centre.x + unit.x * radii.x, centre.y + unit.y * radii.y,
                                    centre.z + unit.z * radii.z};
            // Dividing by the radii gives the true normal of a stretched sphere, which tilts
            // toward the short axis. All three radii must therefore be other than zero.
            const TVector3 normal{unit.x / radii.x, unit.y / radii.y, unit.z / radii.z};
            AddVertex(position, normal, static_cast<float>(s) / static_cast<float>(slices),
                      static_cast<float>(i) / static_cast<float>(stacks));
        }
    }
    const std::int32_t stride = slices + 1;
    for (int i = 0; i < stacks; ++i) {
        for (int s = 0; s < slices; ++s) {
            const std::int32_t a = first + i * stride + s;
            AddQuad(a, a + 1, a + 1 + stride, a + stride);
        }
    }
}

// Faces are not touched, so the scale should be positive on each axis: a zero would divide the
// normals by zero, and mirroring one axis would leave the corner order opposite to the normals.
void TMeshBuilder::Transform(std::size_t first, const TVector3& offset, const TVector3& rotationDegrees,
                             const TVector3& scale) {
    for (std::size_t i = first; i < Vertices.size(); ++i) {
        vn3d::TVertexRecord& v = Vertices[i];
        const TVector3 scaled{v.Position.x * scale.x, v.Position.y * scale.y, v.Position.z * scale.z};
        const TVector3 turned = Rotate(scaled, rotationDegrees);
        v.Position = {turned.x + offset.x, turned.y + offset.y, turned.z + offset.z};
        v.BasePosition = v.Position;
        // Normals follow the inverse transpose of the scale.
        const TVector3 n{v.Normal.x / scale.x, v.Normal.y / scale.y, v.Normal.z / scale.z};
        v.Normal = Normalised(Rotate(n, rotationDegrees));
    }
}

void TMeshBuilder::Polygon(const std::vector<TVector3>& corners, const std::vector<std::pair<float, float>>& uv) {
    if (corners.size() < 3) return;
    // Newell's normal: right for any planar polygon, whatever its first corners.
    TVector3 normal{0, 0, 0};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const TVector3& a = corners[i];
        const TVector3& b = corners[(i + 1) % corners.size()];
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    const std::int32_t first = static_cast<std::int32_t>(Vertices.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // The fallback is chosen corner by corner, so a list of uv shorter than the corners covers
        // only the first ones.
        const auto [u, v] = i < uv.size() ? uv[i] : std::pair<float, float>{corners[i].x, corners[i].y};
        AddVertex(corners[i], normal, u, v);
    }
    // A polygon of n corners gives n - 2 triangles; five corners give (0, 1, 2), (0, 2, 3) and (0,
    // 3, 4).
    for (std::int32_t i = 1; i + 1 < static_cast<std::int32_t>(corners.size()); ++i)
        AddTriangle(first, first + i, first + i + 1);
}

void TMeshBuilder::Tube(const std::vector<TVector3>& path, const std::vector<float>& radii, int segments) {
    if (path.size() < 2 || radii.size() < path.size() || segments < 3) return;
    const std::size_t rows = path.size();
    // A frame carried along the path (each step turns it as little as the
    // path turns), so the rings do not twist.
    auto tangentAt = [&](std::size_t i) {
        const TVector3& a = path[i == 0 ? 0 : i - 1];
        const TVector3& b = path[i + 1 == rows ? i : i + 1];
        return Normalised(Minus(b, a));
    };
    TVector3 tangent = tangentAt(0);
    // The first side vector is square to the path and to a helper axis. Where the path starts out
    // nearly vertical, the y axis would give a cross product close to zero, so x is used instead.
    TVector3 side = std::fabs(tangent.y) < 0.9f ? Normalised(Cross({0, 1, 0}, tangent)) : Normalised(Cross({1, 0, 0}, tangent));
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    const std::int32_t first = static_cast<std::int32_t>(Vertices.size());
    for (std::size_t row = 0; row < rows; ++row) {
        const TVector3 t = tangentAt(row);
        // Take out of the side what now lies along the path.
        side = Normalised(Minus(side, Times(t, Dot(side, t))));
        tangent = t;
        const TVector3 up = Cross(tangent, side);
        for (int k = 0; k <= segments; ++k) {
            const float angle = step * static_cast<float>(k);
            // The normal is purely radial: unlike in Lathe, a change of radius along the path does
            // not tilt it. For a path going straight up, side is +z and up is +x, so the ring runs
            // the same way round as the lathe's.
            const TVector3 out = Plus(Times(side, std::cos(angle)), Times(up, std::sin(angle)));
            AddVertex(Plus(path[row], Times(out, radii[row])), out, static_cast<float>(k) / static_cast<float>(segments),
                      static_cast<float>(row) / static_cast<float>(rows - 1));
        }
    }
    const std::int32_t stride = segments + 1;
    for (std::size_t row = 0; row + 1 < rows; ++row) {
        for (int k = 0; k < segments; ++k) {
            const std::int32_t a = first + static_cast<std::int32_t>(row) * stride + k;
            // Counter-clockwise seen from outside, as the lathe's.
            AddQuad(a, a + 1, a + 1 + stride, a + stride);
        }
    }
}

void TMeshBuilder::AddBackFaces(std::size_t firstFace, float offset) {
    // The count is taken before the loop because AddTriangle appends to Faces; otherwise the new
    // backs would be given backs too.
    const std::size_t end = Faces.size();
    for (std::size_t f = firstFace; f < end; ++f) {
        std::int32_t copy[3];
        for (int k = 0; k < 3; ++k) {
            // A copy, not a reference, since push_back may move the vertices in memory. Every face
            // gets three new vertices, so a quad's back adds six.
            vn3d::TVertexRecord v = Vertices[static_cast<std::size_t>(Faces[f].Index[k])];
            v.Normal = {-v.Normal.x, -v.Normal.y, -v.Normal.z};
            v.Position = Plus(v.Position, Times(v.Normal, offset));
            v.BasePosition = v.Position;
            Vertices.push_back(v);
            copy[k] = static_cast<std::int32_t>(Vertices.size() - 1);
        }
        AddTriangle(copy[0], copy[2], copy[1]);
    }
}

void TMeshBuilder::Displace(std::size_t first, const std::function<float(const TVector3&)>& amount) {
    // Two passes: the normals of all vertices at one place are summed first, then each place gets
    // a single new position. Moving vertices one by one along their own normals would tear a box
    // open at its edges.
    std::map<TPlaceKey, TVector3> directions;
    for (std::size_t i = first; i < Vertices.size(); ++i) {
        TVector3& d = directions[PlaceOf(Vertices[i].Position)];
        d = Plus(d, Vertices[i].Normal);
    }
    std::map<TPlaceKey, TVector3> moved;
    for (auto& [place, direction] : directions) {
        const TVector3 p{std::get<0>(place), std::get<1>(place), std::get<2>(place)};
        // Where the summed normals cancel out, Normalised makes the direction straight up.
        moved[place] = Plus(p, Times(Normalised(direction), amount(p)));
    }
    for (std::size_t i = first; i < Vertices.size(); ++i) {
        Vertices[i].Position = moved[PlaceOf(Vertices[i].Position)];
        Vertices[i].BasePosition = Vertices[i].Position;
    }
}

void TMeshBuilder::SmoothNormals(std::size_t first, std::size_t firstFace) {
    std::map<TPlaceKey, TVector3> sums;
    for (std::size_t f = firstFace; f < Faces.size(); ++f) {
        const TVector3& a = Vertices[static_cast<std::size_t>(Faces[f].Index[0])].Position;
        const TVector3& b = Vertices[static_cast<std::size_t>(Faces[f].Index[1])].Position;
        const TVector3& c = Vertices[static_cast<std::size_t>(Faces[f].Index[2])].Position;
        // The product's length is twice the triangle's area, so large faces weigh more and
        // collapsed ones add nothing.
        const TVector3 n = Cross(Minus(b, a), Minus(c, a));
        for (const TVector3* p : {&a, &b, &c}) {
            TVector3& sum = sums[PlaceOf(*p)];
            sum = Plus(sum, n);
        }
    }
    for (std::size_t i = first; i < Vertices.size(); ++i) {
        auto found = sums.find(PlaceOf(Vertices[i].Position));
        // Vertices at places that no counted face touches, or where the sum is zero, keep the
        // normal they had.
        if (found != sums.end() && Dot(found->second, found->second) > 0) Vertices[i].Normal = Normalised(found->second);
    }
}

void TMeshBuilder::MapTexture(std::size_t first,
                              const std::function<std::pair<float, float>(const TVector3&)>& uv) {
    // The positions are read as they are now, so moving the vertices afterwards does not change
    // the mapping.
    for (std::size_t i = first; i < Vertices.size(); ++i) {
        const auto [u, v] = uv(Vertices[i].Position);
        Vertices[i].TexCoord = {u, v, 0};
    }
}

void TMeshBuilder::Append(const TMeshBuilder& other) {
    // Taken before the insert, as the appended faces must point past the old vertices: with 24
    // here, the other's index 5 becomes 29. The other builder must not be this one, since both of
    // its lists are read while these grow.
    const std::int32_t offset = static_cast<std::int32_t>(Vertices.size());
    Vertices.insert(Vertices.end(), other.Vertices.begin(), other.Vertices.end());
    for (vn3d::TFaceRecord face : other.Faces) {
        for (std::int32_t& index : face.Index) index += offset;
        Faces.push_back(face);
    }
}

std::pair<TVector3, TVector3> TMeshBuilder::Bounds() const {
    if (Vertices.empty()) return {{0, 0, 0}, {0, 0, 0}};
    // Starting from a real vertex rather than from zero keeps the origin out of the box when the
    // shape lies away from it.
    TVector3 lo = Vertices.front().Position;
    TVector3 hi = lo;
    for (const vn3d::TVertexRecord& v : Vertices) {
        lo = {std::min(lo.x, v.Position.x), std::min(lo.y, v.Position.y), std::min(lo.z, v.Position.z)};
        hi = {std::max(hi.x, v.Position.x), std::max(hi.y, v.Position.y), std::max(hi.z, v.Position.z)};
    }
    return {lo, hi};
}

// Returns nullptr when no element could be made. The capacities equal the current counts, and an
// empty name leaves the element's name as NewElement set it.
vn3d::TElementRecord* TMeshBuilder::Build(vn3d::TModelRecord* model, const std::u16string& name,
                                          vn3d::TBaseTextureClass* texture) const {
    vn3d::TElementRecord* element = vn3d::NewElement(model, {});
    if (!element) return nullptr;
    element->Buffers[0] = Vertices;
    element->Buffers[1] = Vertices;
    element->Faces = Faces;
    element->VertexCapacity = static_cast<std::int32_t>(Vertices.size());
    element->FaceCapacity = static_cast<std::int32_t>(Faces.size());
    element->Texture = texture;
    if (!name.empty()) vn3d::SetElementName(element, name);
    return element;
}

}  // namespace zarvo::assets
